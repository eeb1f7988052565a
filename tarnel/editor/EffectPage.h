#pragma once

#include "tarnel/editor/TarnelKnob.h"

#include "common/concurrency/MessageThreadRequests.h"
#include "common/controls/ValueText.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class TarnelAudioProcessorEditor;

// What the effect pages of the right panel share: a grid of 70 x 75 knobs made from a table and
// placed by resized, menu boxes (transparent buttons over a painted shaded box with the current
// choice), and the parameters a page follows. A change of one of those runs the page's refresh
// on the message thread.
//
// Message thread only, apart from parameterChanged (any thread), which only raises a request
// that a timer takes.
class EffectPage : public juce::Component,
                   public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr juce::uint32 boxArgb = 0xff101010;
    static constexpr juce::uint32 captionArgb = 0xff666666;
    static constexpr float fontHeight = 16.0f;

    // A knob: its parameter, label, value text, whether it rests in the middle, and its
    // top-left corner in the page.
    struct KnobPlace
    {
        const char* parameterID;
        const char* label;
        ValueFormat format;
        bool bipolar;
        int x, y;
    };

    ~EffectPage() override;

    void resized() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // The page's knob of parameterID (the first, where two share it), or nullptr.
    TarnelKnob* findKnob (const juce::String& parameterID) const;

protected:
    EffectPage (TarnelAudioProcessorEditor& window, std::vector<KnobPlace> places,
                std::vector<const char*> followedParameters);

    // What a change of a followed parameter brings about; message thread.
    virtual void refresh() {}

    void addMenuBox (juce::TextButton& box, juce::Rectangle<int> bounds, std::function<void()> onClick);
    void paintMenuBox (juce::Graphics&, const juce::TextButton& box, const juce::String& text) const;
    // Shows menu below the box; onResult gets the chosen id (0 when dismissed) while the page lives.
    void showMenuBelow (juce::PopupMenu menu, const juce::TextButton& box, std::function<void (int)> onResult);
    // The caption colour and font, for the page's own texts.
    void setCaptionStyle (juce::Graphics&) const;

    int choiceOf (const char* parameterID) const;
    juce::AudioProcessorValueTreeState& parameters() const;

    TarnelAudioProcessorEditor& window;
    std::vector<std::unique_ptr<TarnelKnob>> knobs;

private:
    const std::vector<KnobPlace> places;
    const std::vector<const char*> followed;
    MessageThreadRequests requests;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPage)
};
