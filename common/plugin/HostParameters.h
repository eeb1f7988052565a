#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

// The parameter classes every plug-in of ours builds its tree from. They behave as the
// framework's own float, int, bool and choice parameters (same ranges, snapping, texts and
// host IDs), except that host input is sanitised once, here:
//  - a value that is not finite is ignored: the parameter keeps its last value;
//  - a normalised value outside 0..1 is clamped;
//  - an int, bool or choice parameter stores and reports a legal value (a toggle set to 0.44
//    reads back 0), so a saved state restores it exactly;
//  - getValueForText never returns NaN: text that is not a value of the parameter gives
//    its current value.
// Listeners still receive the value the host sent; read the parameter, not that value.

class FloatParameter : public juce::RangedAudioParameter
{
public:
    FloatParameter (const juce::ParameterID& parameterID, const juce::String& name,
                    juce::NormalisableRange<float> range, float defaultValue,
                    const juce::AudioParameterFloatAttributes& attributes = {});

    // The plain value.
    float get() const noexcept { return value.load (std::memory_order_relaxed); }
    operator float() const noexcept { return get(); }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;

private:
    const juce::NormalisableRange<float> range;
    std::atomic<float> value;
    const float plainDefault;
    std::function<juce::String (float, int)> valueToText;
    std::function<float (const juce::String&)> textToValue;
};

class IntParameter : public juce::RangedAudioParameter
{
public:
    IntParameter (const juce::ParameterID& parameterID, const juce::String& name, int minimum, int maximum,
                  int defaultValue, const juce::AudioParameterIntAttributes& attributes = {});

    int get() const noexcept { return (int) value.load (std::memory_order_relaxed); }
    operator int() const noexcept { return get(); }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;

private:
    const juce::NormalisableRange<float> range;
    std::atomic<float> value;
    const float normalisedDefault;
    std::function<juce::String (int, int)> valueToText;
    std::function<int (const juce::String&)> textToValue;
};

class BoolParameter : public juce::RangedAudioParameter
{
public:
    BoolParameter (const juce::ParameterID& parameterID, const juce::String& name, bool defaultValue,
                   const juce::AudioParameterBoolAttributes& attributes = {});

    bool get() const noexcept { return value.load (std::memory_order_relaxed) >= 0.5f; }
    operator bool() const noexcept { return get(); }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;

private:
    const juce::NormalisableRange<float> range { 0.0f, 1.0f, 1.0f };
    std::atomic<float> value;
    const float normalisedDefault;
    std::function<juce::String (bool, int)> valueToText;
    std::function<bool (const juce::String&)> textToValue;
};

class ChoiceParameter : public juce::RangedAudioParameter
{
public:
    ChoiceParameter (const juce::ParameterID& parameterID, const juce::String& name, const juce::StringArray& choices,
                     int defaultIndex, const juce::AudioParameterChoiceAttributes& attributes = {});

    int getIndex() const noexcept { return (int) value.load (std::memory_order_relaxed); }
    operator int() const noexcept { return getIndex(); }
    juce::String getCurrentChoiceName() const { return choices[getIndex()]; }

    const juce::StringArray choices;

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override { return choices.size(); }
    bool isDiscrete() const override { return true; }
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    juce::StringArray getAllValueStrings() const override { return choices; }

private:
    const juce::NormalisableRange<float> range;
    std::atomic<float> value;
    const float normalisedDefault;
    std::function<juce::String (int, int)> valueToText;
    std::function<int (const juce::String&)> textToValue;
};

namespace hostparameters
{
// A normalised value a host may send, made safe: nullopt-like `false` when it is not finite
// (keep the current value), else clamped to 0..1 into `normalised`.
bool sanitiseNormalised (float hostValue, float& normalised) noexcept;

// A typed number: optional sign, digits with an optional fraction and exponent, surrounded
// by white space and optionally followed by a unit ("12.5 ms"). Anything else, and any
// text whose value is not finite ("nan", "inf", "1e999"), is not a number.
bool parseNumber (const juce::String& text, double& result);
} // namespace hostparameters
