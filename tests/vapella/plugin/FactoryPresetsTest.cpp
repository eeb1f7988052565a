#include "vapella/AudioPluginAudioProcessor.h"
#include "vapella/FactoryPresets.h"
#include "vapella/ParameterLayout.h"

#include "common/plugin/HostParameters.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <iterator>

namespace
{

juce::RangedAudioParameter& parameterAt (AudioPluginAudioProcessor& processor, int index)
{
    return *processor.getValueTreeState().getParameter (vapella::parameterIds[(size_t) index]);
}

float plainValue (AudioPluginAudioProcessor& processor, const char* id)
{
    return processor.getValueTreeState().getRawParameterValue (id)->load();
}

// The value the parameter object itself holds.
float ownValue (juce::RangedAudioParameter& parameter)
{
    if (auto* f = dynamic_cast<FloatParameter*> (&parameter))
        return f->get();
    if (auto* i = dynamic_cast<IntParameter*> (&parameter))
        return (float) i->get();
    return dynamic_cast<BoolParameter&> (parameter).get() ? 1.0f : 0.0f;
}

// Every parameter holds the plain value its range gives the row's single-precision value.
void expectHoldsRow (AudioPluginAudioProcessor& processor, const vapella::PresetValues& row)
{
    for (int index = 0; index < vapella::parameterCount; ++index)
    {
        auto& parameter = parameterAt (processor, index);
        EXPECT_EQ (ownValue (parameter), parameter.convertFrom0to1 ((float) row[(size_t) index]))
            << parameter.getParameterID();
    }
}

TEST (FactoryPresets, NineNamedPresetsOfNormalisedValues)
{
    EXPECT_STREQ (vapella::factoryPresetNames[0], "Chorus Delay");
    EXPECT_STREQ (vapella::factoryPresetNames[6], "Small Room");
    EXPECT_STREQ (vapella::factoryPresetNames[8], "Through the Looking Glass");
    for (const auto& row : vapella::factoryPresets)
        for (const auto value : row)
        {
            EXPECT_GE (value, 0.0);
            EXPECT_LE (value, 1.0);
        }
}

TEST (FactoryPresets, AFreshInstanceHoldsPresetOne)
{
    AudioPluginAudioProcessor processor;
    expectHoldsRow (processor, vapella::factoryPresets[0]);

    // Through the ranges: 0.07 of 0..1000 ms, 0.3469388 of 1..50 taps (1 + 17.0000 rounds
    // to 18), 1 of 1..12 lines, 0.684854 on the base-100 skew of 20..1000 ms.
    EXPECT_EQ (plainValue (processor, "PreDelay"), 70.0f);
    EXPECT_EQ (plainValue (processor, "TapCount"), 18.0f);
    EXPECT_EQ (plainValue (processor, "LineCount"), 12.0f);
    EXPECT_NEAR (plainValue (processor, "LineDelay"), 242.0f, 0.05f);
    EXPECT_EQ (plainValue (processor, "DiffusionEnabled"), 1.0f);
}

TEST (FactoryPresets, EachPresetLoadsExactlyItsRow)
{
    AudioPluginAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    for (size_t preset = 0; preset < vapella::factoryPresets.size(); ++preset)
    {
        SCOPED_TRACE (vapella::factoryPresetNames[preset]);
        processor.loadPreset (vapella::factoryPresets[preset]);
        expectHoldsRow (processor, vapella::factoryPresets[preset]);

        buffer.clear();
        processor.processBlock (buffer, midi);
        for (int index = 0; index < vapella::parameterCount; ++index)
        {
            auto& parameter = parameterAt (processor, index);
            const auto plain = plainValue (processor, vapella::parameterIds[(size_t) index]);
            EXPECT_EQ (processor.getReverb().normalisedValues[(size_t) index], (double) parameter.convertTo0to1 (plain))
                << parameter.getParameterID();
        }
    }
}

TEST (FactoryPresets, PresetsHoldThePublishedValues)
{
    // Entries copied from the published preset table (preset number, parameter, value),
    // one or more per preset, floats, ints and switches: the constant table and a loaded
    // preset both carry them.
    struct Entry { int preset; const char* id; double value; };
    const Entry published[] = {
        { 1, "LowPass", 0.29000008 },
        { 2, "TapCount", 0.346939 },
        { 2, "LateDiffusionEnabled", 0 },
        { 2, "LateStageTap", 0 },
        { 3, "InputMix", 0.15499999 },
        { 3, "CrossSeed", 0.8 },
        { 3, "HiPassEnabled", 1 },
        { 4, "TapLength", 0.26499993 },
        { 4, "Interpolation", 1 },
        { 5, "LineCount", 0.6363636 },
        { 5, "TapSeed", 0.000113 },
        { 6, "LineDecay", 0.82999974 },
        { 6, "EarlyOut", 0 },
        { 7, "PostHighShelfGain", 0.875 },
        { 8, "DiffusionDelay", 0.7 },
        { 8, "EarlyDiffusionModAmount", 0.825 },
        { 9, "DiffusionStages", 1 },
        { 9, "LineDelay", 0.90996 },
        { 9, "MainOut", 0.918997 },
    };

    AudioPluginAudioProcessor processor;

    for (const auto& entry : published)
    {
        SCOPED_TRACE (juce::String (entry.id) + " of preset " + juce::String (entry.preset));
        const auto index = (size_t) std::distance (std::begin (vapella::parameterIds),
                                                   std::find_if (std::begin (vapella::parameterIds), std::end (vapella::parameterIds),
                                                                 [&entry] (const char* id) { return juce::String (id) == entry.id; }));
        ASSERT_LT (index, vapella::parameterIds.size());
        EXPECT_EQ (vapella::factoryPresets[(size_t) (entry.preset - 1)][index], entry.value);

        processor.loadPreset (vapella::factoryPresets[(size_t) (entry.preset - 1)]);
        auto& parameter = parameterAt (processor, (int) index);
        EXPECT_EQ (ownValue (parameter), parameter.convertFrom0to1 ((float) entry.value));
    }
}

TEST (FactoryPresets, LoadingAPresetLeavesThePresetNumberAlone)
{
    AudioPluginAudioProcessor processor;
    processor.setUiPresetId (4);
    processor.loadPreset (vapella::factoryPresets[6]);
    EXPECT_EQ (processor.getUiState().presetId, 4);
}

} // namespace
