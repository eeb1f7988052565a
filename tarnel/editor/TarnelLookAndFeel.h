#pragma once

#include "common/controls/CustomLookAndFeel.h"

// Tarnel's look: the shared look and feel with Tarnel's accent, square styled buttons and
// three more slider styles. "out_gain" draws a bar from 0 dB to the value in a shaded box;
// "pitch_mix" and "freq_mix" are flat bars with a caption that shows the value while the mouse
// is pressed on them (drawn as "symmetric" in styles other than the linear bar). The shared
// "vertical", "symmetric" and "symmetric_vertical" styles are the same flat bar, without a
// caption, when the slider is a linear bar, and the shared drawing otherwise.
class TarnelLookAndFeel : public CustomLookAndFeel
{
public:
    static constexpr juce::uint32 accentArgb = 0xffff8080;

    static constexpr const char* outGainStyle = "out_gain";
    static constexpr const char* pitchMixStyle = "pitch_mix";
    static constexpr const char* freqMixStyle = "freq_mix";

    TarnelLookAndFeel();

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    // The caption of a "pitch_mix" or "freq_mix" bar: the value as a percentage while pressed.
    static juce::String mixCaption (const juce::Slider&);

private:
    void drawOutputGain (juce::Graphics&, juce::Rectangle<int> track, juce::Slider&);
    void drawFlatBar (juce::Graphics&, juce::Rectangle<int> track, float sliderPos);
    void drawMixCaption (juce::Graphics&, juce::Rectangle<int> track, juce::Slider&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnelLookAndFeel)
};
