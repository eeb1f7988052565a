/*
 * Checks the factory preset table and how the processor takes it up. Every row must hold
 * normalised values in 0..1, and a new processor starts on the first row. Loading any row must set
 * each parameter to that row's value mapped through its range, and after one processed block the
 * reverb must hold the same normalised values. The helpers read a parameter both through the value
 * tree's raw value and through the parameter object itself, so the two paths are compared against
 * each other. Loading a preset must leave the UI preset number as it was.
 */
#include "vapella/AudioPluginAudioProcessor.h"
#include "vapella/FactoryPresets.h"
#include "vapella/ParameterLayout.h"

#include "common/plugin/HostParameters.h"

#include <gtest/gtest.h>

namespace
{

// The index follows the order of vapella::parameterIds, so a preset row's position and the
// parameter it sets must line up.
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
    // Tries the float type, then the int type; anything else goes through a reference cast to the
    // bool type, which throws std::bad_cast if it is none of the three, and a bool reads as 1 or
    // 0.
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
        // The row's double is narrowed to float before mapping, so the expected value is the
        // range's mapping of the single-precision value, and the comparison is exact.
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
    // The skewed mapping does not land on a whole number, so this value gets a 0.05 ms tolerance
    // rather than an exact match.
    EXPECT_NEAR (plainValue (processor, "LineDelay"), 242.0f, 0.05f);
    EXPECT_EQ (plainValue (processor, "DiffusionEnabled"), 1.0f);
}

TEST (FactoryPresets, EachPresetLoadsExactlyItsRow)
{
    AudioPluginAudioProcessor processor;
    // Prepared at 48 kHz with 64-sample blocks so processBlock can run and hand the current
    // parameter values to the reverb.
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
            // Each value the reverb holds must equal the plain value mapped back to 0..1 and
            // widened to double, compared exactly, so no extra rounding may happen on the way.
            EXPECT_EQ (processor.getReverb().normalisedValues[(size_t) index], (double) parameter.convertTo0to1 (plain))
                << parameter.getParameterID();
        }
    }
}

TEST (FactoryPresets, LoadingAPresetLeavesThePresetNumberAlone)
{
    AudioPluginAudioProcessor processor;
    // The preset id is set to 4 before row 6 is loaded, so any write of the id by loadPreset would
    // show as a change.
    processor.setUiPresetId (4);
    processor.loadPreset (vapella::factoryPresets[6]);
    EXPECT_EQ (processor.getUiState().presetId, 4);
}

} // namespace
