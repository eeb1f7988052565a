#pragma once

#include "tarnel/editor/ChoiceMenus.h"
#include "tarnel/editor/TarnelKnob.h"

#include "common/controls/ParameterFollower.h"
#include "common/controls/ValueText.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class TarnelAudioProcessorEditor;

// What the effect pages of the right panel share: a grid of 70 x 75 knobs made from a table and
// placed by resized, menu boxes that show and choose a choice parameter, and the parameters a
// page follows: a change of one of them runs the page's refresh on the message thread.
//
// Message thread only; the followed parameters may change on any thread.
class EffectPage : public juce::Component
{
public:
    static constexpr juce::uint32 boxArgb = 0xff101010;
    static constexpr juce::uint32 captionArgb = 0xff666666;
    static constexpr float fontHeight = 16.0f;

    // A box over which a transparent button takes the clicks: the page paints a shaded box with
    // the current choice, the click opens the menu of the parameter's choices (id = choice + 1).
    struct MenuBox
    {
        const char* parameterID;
        std::vector<ChoiceItem> items;
        // Whether the page repaints at once after a choice, for a parameter it does not follow.
        bool repaintAfterChoice;
        juce::TextButton button {};
    };

    void resized() override;

    // The page's knob of parameterID (the first, where two share it), or nullptr.
    TarnelKnob* findKnob (const juce::String& parameterID) const;

    juce::PopupMenu buildMenu (const MenuBox&) const;
    void showMenu (MenuBox&);
    // Sets the box's parameter to the choice menuID - 1; 0 (dismissed) does nothing.
    void handleMenuResult (MenuBox&, int menuID);

protected:
    EffectPage (TarnelAudioProcessorEditor& window, std::vector<TarnelKnob::Place> places,
                std::vector<const char*> followedParameters);

    // What a change of a followed parameter brings about. It runs from the message loop only,
    // never while the page is being built or destroyed.
    virtual void refresh() {}

    void addMenuBox (MenuBox&, juce::Rectangle<int> bounds);
    void paintMenuBox (juce::Graphics&, const MenuBox&, const juce::String& text) const;
    // The caption colour and font, for the page's own texts.
    void setCaptionStyle (juce::Graphics&) const;

    int choiceOf (const char* parameterID) const;
    juce::AudioProcessorValueTreeState& parameters() const;

    TarnelAudioProcessorEditor& window;
    std::vector<std::unique_ptr<TarnelKnob>> knobs;

private:
    const std::vector<TarnelKnob::Place> places;
    ParameterFollower follower;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPage)
};
