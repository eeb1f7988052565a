#pragma once

#include "vapella/AudioPluginAudioProcessor.h"
#include "vapella/DelayBlock.h"
#include "vapella/DiffusionBlock.h"
#include "vapella/EqBlock.h"
#include "vapella/Header.h"
#include "vapella/InputBlock.h"
#include "vapella/LateDiffusionBlock.h"
#include "vapella/Mixer.h"
#include "vapella/MyLookAndFeel.h"
#include "vapella/RouteBlock.h"
#include "vapella/TapBlock.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Vapella's window: a resizable, aspect-locked grid of the reverb's stage panels under a
// header with the preset box. Its size and the preset shown are kept in the processor, so
// they survive closing the window and travel with the plug-in state. Message thread only.
class AudioPluginAudioProcessorEditor : public juce::AudioProcessorEditor,
                                        private juce::ComboBox::Listener
{
public:
    // The panels' design canvas is 1418 x 782; the window opens at 0.9 of it on a 1080p display.
    static constexpr float baseWidth = 1276.2f;
    static constexpr float baseHeight = 703.8f;
    static constexpr float minimumSizeFactor = 0.4f;
    static constexpr float aspectRatio = 1418.0f / 782.0f;
    static constexpr int referenceDisplayWidth = 1920;
    static constexpr int referenceDisplayHeight = 1080;

    explicit AudioPluginAudioProcessorEditor (AudioPluginAudioProcessor&);
    ~AudioPluginAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Shows a restored state: selects the preset number without loading that preset, and
    // takes the size when one was stored.
    void showUiState (int width, int height, int presetId);

    // Sets every parameter to a fixed patch; the preset box keeps what it shows.
    void resetParameters();

    // Scale of the first display flagged main against 1920 x 1080 (1 when none is).
    static float getDisplayScale (const juce::Displays&);
    static float getDisplayScale (juce::Rectangle<int> mainDisplayArea);
    // Window size without a stored one, and the smallest size, for a display scale.
    static juce::Point<int> getDefaultSize (float displayScale);
    static juce::Point<int> getMinimumSize (float displayScale);
    // The largest size: the whole desktop (1920 x 1080 when no display is known).
    static juce::Point<int> getMaximumSize (const juce::Displays&);

    AudioPluginAudioProcessor& processor;
    MyLookAndFeel lookAndFeel;
    juce::TextButton resetButton { "R" };
    InputBlock inputBlock;
    TapBlock tapBlock;
    DelayBlock delayBlock;
    Mixer mixer;
    EqBlock eqBlock;
    DiffusionBlock diffusionBlock;
    LateDiffusionBlock lateDiffusionBlock;
    Header header;
    RouteBlock routeBlock;
    std::unique_ptr<juce::ComponentBoundsConstrainer> constrainer;

private:
    void comboBoxChanged (juce::ComboBox*) override;
    void setStoredSize (int width, int height);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessorEditor)
};
