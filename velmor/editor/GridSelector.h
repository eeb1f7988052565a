#pragma once

#include "common/concurrency/MessageThreadRequests.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

class EditorLink;

// The text control that shows and picks a grid size: the cells per cycle of "grid" (the
// pattern editor's grid) or of "seqstep" (the sequencer's step). A click opens a menu of the
// nine sizes. While the sequencer step follows the grid, each selector copies a change of its
// own parameter into the other one; the copy finds the other selector's parameter equal and
// goes no further, so the host sees one edit per parameter.
//
// Threads: everything runs on the message thread except parameterChanged, which the host's
// automation calls on the audio thread. There it only compares plain values (the tree's raw
// ones, as the callback's value is) and raises a request that a message-thread timer picks up:
// the copy and the repaint. The audio thread posts and allocates nothing.
class GridSelector : public juce::SettableTooltipClient,
                     public juce::Component,
                     public juce::AudioProcessorValueTreeState::Listener
{
public:
    // Indexes 0..4 are the straight divisions, 5..8 the triplet ones; menu item ID = index + 1.
    static constexpr int sizeCount = 9;
    static constexpr int firstTripletIndex = 5;
    static constexpr float fontHeight = 16.0f;

    GridSelector (EditorLink& link, juce::AudioProcessorValueTreeState& parameters, bool forSequencerStep);
    ~GridSelector() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // The size menu: "Straight" 4 to 64, "Triplet" 6 to 48, nothing ticked.
    static juce::PopupMenu buildMenu();
    // A menu item's ID sets this selector's parameter to index ID - 1; 0 (dismissed) does nothing.
    void handleMenuResult (int result);
    // "Grid 16" or "Step 16".
    juce::String getText() const;

    bool isForSequencerStep() const noexcept { return forSequencerStep; }

private:
    enum Request : uint32_t
    {
        requestRepaint = 1u << 0,
        requestLinkCopy = 1u << 1
    };

    void handleRequests (uint32_t requests);

    EditorLink& link;
    juce::AudioProcessorValueTreeState& parameters;
    const bool forSequencerStep;
    juce::RangedAudioParameter* const own;
    juce::RangedAudioParameter* const other;
    const std::atomic<float>* const otherValue; // plain, safe to read on any thread

    // Last: its timer starts when everything it handles exists.
    MessageThreadRequests requests { [this] (uint32_t raised) { handleRequests (raised); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GridSelector)
};

// Sets a "grid" or "seqstep" parameter to a size index, notifying the host and the listeners,
// without a change gesture. Nothing is sent when the parameter holds that index already.
void setGridIndex (juce::RangedAudioParameter& parameter, float index);
