/*
 * Implements the four host parameter types on top of RangedAudioParameter. Each keeps its plain
 * value in a relaxed atomic float, which setValue writes and the getters read. Host values pass
 * through sanitiseNormalised. Typed text passes through parseNumber or the caller's parser, and
 * input that fails gives the current value. Normalised values become plain ones through
 * RangedAudioParameter's conversions, which snap to the range, so the int and choice types store
 * whole numbers and the bool type stores only 0 or 1. The anonymous helpers build whole-number
 * ranges and the default text precision.
 */
#include "common/plugin/HostParameters.h"

#include <cmath>

namespace hostparameters
{

bool sanitiseNormalised (float hostValue, float& normalised) noexcept
{
    if (! std::isfinite (hostValue))
        return false;
    normalised = juce::jlimit (0.0f, 1.0f, hostValue);
    return true;
}

bool parseNumber (const juce::String& text, double& result)
{
    // readDoubleValue is given the text from the sign on, so leading white space is skipped here
    // and the first-character checks decide what may be read.
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;

    auto start = p;
    if (*p == '+' || *p == '-')
        ++p;
    // Accepted starts include "12", "-3" and "+.5"; "abc", "." and "-.e2" are refused before any
    // reading.
    const bool digitFirst = p.isDigit();
    const bool fractionFirst = *p == '.' && (p + 1).isDigit();
    if (! digitFirst && ! fractionFirst)
        return false;

    const auto value = juce::CharacterFunctions::readDoubleValue (start);
    // An overflowing value such as "1e999" reads as an infinity and is refused; `result` is
    // written only on success.
    if (! std::isfinite (value))
        return false;
    result = value;
    return true;
}

} // namespace hostparameters

namespace
{

using hostparameters::parseNumber;
using hostparameters::sanitiseNormalised;

// The framework's discrete ranges: a normalised value maps to the nearest whole number.
juce::NormalisableRange<float> wholeNumberRange (float minimum, float maximum)
{
    // The first lambda maps 0..1 linearly onto minimum..maximum and the second maps back, both
    // clamped; the third rounds to the nearest whole number, so for 0..4 a normalised 0.6 gives
    // 2.4 and then 2.
    juce::NormalisableRange<float> range {
        minimum, maximum,
        [] (float start, float end, float v) { return juce::jlimit (start, end, v * (end - start) + start); },
        [] (float start, float end, float v) { return juce::jlimit (0.0f, 1.0f, (v - start) / (end - start)); },
        [] (float start, float end, float v) { return (float) juce::roundToInt (juce::jlimit (start, end, v)); }
    };
    // Records the whole-number step for readers of the interval; the rounding itself comes from
    // the third lambda.
    range.interval = 1.0f;
    return range;
}

// The framework's default number of decimals for a float parameter's text.
int decimalPlacesFor (float interval)
{
    // A continuous range (interval 0) gets seven places and a whole-number interval gets none.
    int places = 7;
    if (interval != 0.0f)
    {
        if (juce::approximatelyEqual (std::abs (interval - std::floor (interval)), 0.0f))
            return 0;
        // Otherwise the interval is scaled by ten million and trailing zeros are stripped: 0.25
        // gives 2500000, loses five zeros and leaves 2 places.
        auto v = std::abs (juce::roundToInt (interval * std::pow (10, places)));
        while ((v % 10) == 0 && places > 0)
        {
            --places;
            v /= 10;
        }
    }
    return places;
}

} // namespace

FloatParameter::FloatParameter (const juce::ParameterID& parameterID, const juce::String& parameterName,
                                juce::NormalisableRange<float> floatRange, float defaultValue,
                                const juce::AudioParameterFloatAttributes& attributes)
    : juce::RangedAudioParameter (parameterID, parameterName, attributes.getAudioProcessorParameterWithIDAttributes()),
      range (std::move (floatRange)),
      value (defaultValue),
      plainDefault (defaultValue),
      valueToText (attributes.getStringFromValueFunction()),
      textToValue (attributes.getValueFromStringFunction())
{
    // Without a caller's formatter, text uses the places derived from the range's step and is cut
    // to `length` characters when the host gives a positive limit.
    if (valueToText == nullptr)
    {
        const auto places = decimalPlacesFor (range.interval);
        valueToText = [places] (float v, int length)
        {
            juce::String text (v, places);
            return length > 0 ? text.substring (0, length) : text;
        };
    }
}

float FloatParameter::getValue() const
{
    return convertTo0to1 (get());
}

void FloatParameter::setValue (float newValue)
{
    float normalised = 0.0f;
    // Input that is not finite returns without a store, so the parameter keeps its last value;
    // otherwise the clamped position is turned into a snapped plain value before it is stored.
    if (sanitiseNormalised (newValue, normalised))
        value.store (convertFrom0to1 (normalised), std::memory_order_relaxed);
}

float FloatParameter::getDefaultValue() const
{
    // The default is kept as a plain value and normalised on each call, while the other types
    // compute it once.
    return convertTo0to1 (plainDefault);
}

int FloatParameter::getNumSteps() const
{
    // The qualified call skips RangedAudioParameter's interval-based count and reports the base
    // class's default.
    return juce::AudioProcessorParameterWithID::getNumSteps();
}

juce::String FloatParameter::getText (float normalisedValue, int maximumLength) const
{
    // Preset to the current position, so a NaN or infinite argument yields the text of the present
    // value.
    float normalised = getValue();
    sanitiseNormalised (normalisedValue, normalised);
    return valueToText (convertFrom0to1 (normalised), maximumLength);
}

float FloatParameter::getValueForText (const juce::String& text) const
{
    double number = 0.0;
    // A caller's parser that returns NaN or an infinity also yields the current position.
    if (textToValue != nullptr)
    {
        const auto plain = textToValue (text);
        if (! std::isfinite (plain))
            return getValue();
        number = plain;
    }
    else if (! parseNumber (text, number))
    {
        return getValue();
    }
    // A number past a float's range would turn into an infinity on the way.
    return convertTo0to1 ((float) juce::jlimit ((double) range.start, (double) range.end, number));
}

// normalisedDefault is computed in the initialiser list through convertTo0to1, which reads
// `range`; this works because `range` is declared before it in the class, so that member order
// must stay.
IntParameter::IntParameter (const juce::ParameterID& parameterID, const juce::String& parameterName, int minimum, int maximum,
                            int defaultValue, const juce::AudioParameterIntAttributes& attributes)
    : juce::RangedAudioParameter (parameterID, parameterName, attributes.getAudioProcessorParameterWithIDAttributes()),
      range (wholeNumberRange ((float) minimum, (float) maximum)),
      value ((float) defaultValue),
      normalisedDefault (convertTo0to1 ((float) defaultValue)),
      valueToText (attributes.getStringFromValueFunction()),
      textToValue (attributes.getValueFromStringFunction())
{
    // The default text is the plain whole number, and the length limit is ignored.
    if (valueToText == nullptr)
        valueToText = [] (int v, int) { return juce::String (v); };
}

float IntParameter::getValue() const
{
    return convertTo0to1 (value.load (std::memory_order_relaxed));
}

void IntParameter::setValue (float newValue)
{
    float normalised = 0.0f;
    if (sanitiseNormalised (newValue, normalised))
        value.store (convertFrom0to1 (normalised), std::memory_order_relaxed);
}

float IntParameter::getDefaultValue() const
{
    return normalisedDefault;
}

int IntParameter::getNumSteps() const
{
    // This counts the whole values with both ends included: 0..10 gives 11.
    return (int) range.getRange().getLength() + 1;
}

juce::String IntParameter::getText (float normalisedValue, int maximumLength) const
{
    float normalised = getValue();
    sanitiseNormalised (normalisedValue, normalised);
    return valueToText ((int) convertFrom0to1 (normalised), maximumLength);
}

float IntParameter::getValueForText (const juce::String& text) const
{
    // The parser's result goes straight to convertTo0to1, whose snapping clamps it, so 50 for a
    // 0..10 parameter gives 1.
    if (textToValue != nullptr)
        return convertTo0to1 ((float) textToValue (text));

    double number = 0.0;
    if (! parseNumber (text, number))
        return getValue();
    // Clamping in double keeps a huge typed number from becoming a float infinity; "12.7" then
    // snaps to 13.
    return convertTo0to1 ((float) juce::jlimit ((double) range.start, (double) range.end, number));
}

BoolParameter::BoolParameter (const juce::ParameterID& parameterID, const juce::String& parameterName, bool defaultValue,
                              const juce::AudioParameterBoolAttributes& attributes)
    : juce::RangedAudioParameter (parameterID, parameterName, attributes.getAudioProcessorParameterWithIDAttributes()),
      value (defaultValue ? 1.0f : 0.0f),
      normalisedDefault (defaultValue ? 1.0f : 0.0f),
      valueToText (attributes.getStringFromValueFunction()),
      textToValue (attributes.getValueFromStringFunction())
{
    if (valueToText == nullptr)
        valueToText = [] (bool v, int) { return v ? TRANS ("On") : TRANS ("Off"); };
}

float BoolParameter::getValue() const
{
    return get() ? 1.0f : 0.0f;
}

void BoolParameter::setValue (float newValue)
{
    float normalised = 0.0f;
    // The threshold is one half: 0.44 stores 0 and 0.5 stores 1.
    if (sanitiseNormalised (newValue, normalised))
        value.store (normalised >= 0.5f ? 1.0f : 0.0f, std::memory_order_relaxed);
}

float BoolParameter::getDefaultValue() const
{
    return normalisedDefault;
}

juce::String BoolParameter::getText (float normalisedValue, int maximumLength) const
{
    float normalised = getValue();
    sanitiseNormalised (normalisedValue, normalised);
    return valueToText (normalised >= 0.5f, maximumLength);
}

float BoolParameter::getValueForText (const juce::String& text) const
{
    if (textToValue != nullptr)
        return textToValue (text) ? 1.0f : 0.0f;

    // Words are trimmed and lower-cased, then matched against the translations of on/yes/true and
    // off/no/false before any number is tried.
    const auto word = text.trim().toLowerCase();
    for (const auto* on : { "on", "yes", "true" })
        if (word == TRANS (on))
            return 1.0f;
    for (const auto* off : { "off", "no", "false" })
        if (word == TRANS (off))
            return 0.0f;

    double number = 0.0;
    if (! parseNumber (text, number))
        return getValue();
    // A number is clamped to -1..1 and truncated toward zero, so "0.9" gives off while "1" and
    // "-2" give on.
    return (int) juce::jlimit (-1.0, 1.0, number) != 0 ? 1.0f : 0.0f;
}

ChoiceParameter::ChoiceParameter (const juce::ParameterID& parameterID, const juce::String& parameterName,
                                  const juce::StringArray& choiceNames, int defaultIndex,
                                  const juce::AudioParameterChoiceAttributes& attributes)
    : juce::RangedAudioParameter (parameterID, parameterName, attributes.getAudioProcessorParameterWithIDAttributes()),
      choices (choiceNames),
      range (wholeNumberRange (0.0f, (float) choiceNames.size() - 1.0f)),
      value ((float) defaultIndex),
      normalisedDefault (convertTo0to1 ((float) defaultIndex)),
      valueToText (attributes.getStringFromValueFunction()),
      textToValue (attributes.getValueFromStringFunction())
{
    // With one choice the range would have zero length, and normalising would divide by it.
    jassert (choices.size() > 1);
    if (valueToText == nullptr)
        valueToText = [this] (int index, int) { return choices[index]; };
}

float ChoiceParameter::getValue() const
{
    return convertTo0to1 (value.load (std::memory_order_relaxed));
}

void ChoiceParameter::setValue (float newValue)
{
    float normalised = 0.0f;
    if (sanitiseNormalised (newValue, normalised))
        value.store (convertFrom0to1 (normalised), std::memory_order_relaxed);
}

float ChoiceParameter::getDefaultValue() const
{
    return normalisedDefault;
}

juce::String ChoiceParameter::getText (float normalisedValue, int maximumLength) const
{
    float normalised = getValue();
    sanitiseNormalised (normalisedValue, normalised);
    return valueToText ((int) convertFrom0to1 (normalised), maximumLength);
}

float ChoiceParameter::getValueForText (const juce::String& text) const
{
    // Without a parser only an exact, case-sensitive name counts; a number, an unknown name or an
    // index outside the list keeps the current position.
    const auto index = textToValue != nullptr ? textToValue (text) : choices.indexOf (text);
    if (index < 0 || index >= choices.size())
        return getValue();
    return convertTo0to1 ((float) index);
}
