#pragma once

#include "tarnel/editor/TimePicker.h"

#include "common/controls/ParameterFollower.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class TarnelAudioProcessorEditor;

// The delay-time panel: per channel a time picker (free seconds or a tempo division, whichever
// "sync_l" / "sync_r" chooses) with the channel's sync icon, which opens the sync menu; a link
// toggle between the rows; a box with the delay mode, which opens the mode menu. The buttons
// are transparent and only take clicks: the panel paints what lies under them.
//
// Message thread only; "mode", "link", "sync_l" and "sync_r" are followed from any thread.
class DelayWidget : public juce::Component
{
public:
    static constexpr juce::uint32 captionArgb = 0xff666666;
    static constexpr juce::uint32 linkOnArgb = 0xffff8080;
    static constexpr juce::uint32 boxArgb = 0xff101010;

    explicit DelayWidget (TarnelAudioProcessorEditor& window);

    void resized() override;
    void paint (juce::Graphics&) override;

    void showSyncMenu (bool left);
    void showModeMenu();
    juce::PopupMenu buildSyncMenu (bool left) const;
    juce::PopupMenu buildModeMenu() const;
    // A menu's choice: id - 1 is the new choice; 0 (dismissed) does nothing.
    void handleSyncMenuResult (bool left, int menuID);
    void handleModeMenuResult (int menuID);

    // Shows each channel's seconds or division picker as its sync mode says, and tells the
    // division picker its kind.
    void updateTimePickers();

    // The text of the mode box for a "mode" value.
    static juce::String getModeText (int mode);

    TimePicker leftSecondsPicker, leftDivisionPicker, rightSecondsPicker, rightDivisionPicker;
    juce::TextButton leftSyncButton, rightSyncButton, linkButton, modeButton;

private:
    juce::AudioProcessorValueTreeState& parameters() const;
    int choiceOf (const char* parameterID) const;
    void paintSyncIcon (juce::Graphics&, const juce::TextButton&, int sync);

    TarnelAudioProcessorEditor& window;
    ParameterFollower follower;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayWidget)
};

// The link icon: two arches of radius 4 joined by a bar, in a 9 x 20 box scaled by scale with its
// top-left corner at origin, stroked 2 pixels wide.
void drawLinkIcon (juce::Graphics&, juce::Point<float> origin, juce::Colour colour, float scale);
