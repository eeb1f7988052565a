/*
 * Turns a value in a parameter's units into display text. formatValueText picks one case per
 * format and builds it from small helpers that share roundTo, so every format rounds halves away
 * from zero and never writes "-0". formatShortest also trims trailing zeros.
 */
#include "common/controls/ValueText.h"

#include <cmath>

namespace
{
constexpr double kiloHertz = 1000.0;
constexpr double millisecondsPerSecond = 1000.0;
constexpr double lowestCutHertz = 20.0;
constexpr double highestCutHertz = 20000.0;
constexpr double decibelsPerDecade = 20.0;
constexpr double offBelow = 0.000001;
constexpr double panCentreWidth = 0.01;

// value rounded to decimals places, halves away from zero; a negative zero becomes zero.
double roundTo (double value, int decimals)
{
    const auto scale = std::pow (10.0, decimals);
    const auto rounded = std::round (value * scale) / scale;
    // -0.04 at one decimal rounds to -0.0, which compares equal to 0.0 and is replaced by a plain
    // zero.
    return rounded == 0.0 ? 0.0 : rounded;
}

juce::String integerText (double integralValue)
{
    // Infinity and NaN keep the double's own text, since casting them to an integer is undefined.
    if (! std::isfinite (integralValue))
        return juce::String (integralValue);
    return juce::String ((juce::int64) integralValue);
}

juce::String fixed (double value, int decimals)
{
    const auto rounded = roundTo (value, decimals);
    // Zero decimals go through an integer, so the text carries no decimal point.
    return decimals == 0 ? integerText (rounded) : juce::String (rounded, decimals);
}

juce::String truncated (double value)
{
    // Truncation is toward zero: 440.9 gives "440" and -2.7 gives "-2".
    return integerText (std::trunc (value));
}

juce::String decibelsOfGain (double gain)
{
    // A gain of 1 reads "0.0 dB" and 0.5 reads "-6.0 dB"; a gain at or below zero has no
    // logarithm.
    return gain > 0.0 ? fixed (decibelsPerDecade * std::log10 (gain), 1) + " dB" : juce::String ("-Inf");
}

// Hertz below 1000 as belowKiloHertz writes them; from 1000 on kilohertz with one decimal.
template <typename Format>
juce::String frequency (double hertz, Format belowKiloHertz)
{
    // The test comes before rounding, so 999.6 Hz with whole hertz reads "1000 Hz", not kilohertz.
    return hertz < kiloHertz ? belowKiloHertz (hertz) + " Hz" : fixed (hertz / kiloHertz, 1) + " kHz";
}

// An envelope time in milliseconds: seconds above one second, two decimals below a millisecond.
juce::String envelopeTime (double milliseconds)
{
    // Exactly 1000 ms stays "1000 ms"; 1500 reads "1.5 s" and 0.5 reads "0.50 ms".
    if (milliseconds > millisecondsPerSecond)
        return fixed (milliseconds / millisecondsPerSecond, 1) + " s";
    return fixed (milliseconds, milliseconds < 1.0 ? 2 : 0) + " ms";
}
} // namespace

juce::String formatShortest (double value, int decimals)
{
    if (decimals <= 0)
        return fixed (value, 0);
    auto text = fixed (value, decimals);
    // Trimmed only when there is a point, so "100" keeps its zeros; "2.50" becomes "2.5" and
    // "3.00" becomes "3".
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text;
}

juce::String formatValueText (ValueFormat format, double u, const juce::RangedAudioParameter& parameter,
                              double sampleRate)
{
    const auto wholeHertz = [] (double hertz) { return fixed (hertz, 0); };
    const auto truncatedHertz = [] (double hertz) { return truncated (hertz); };

    switch (format)
    {
        case ValueFormat::hertz:
            return frequency (u, wholeHertz);
        case ValueFormat::highCutHertz:
            return u >= highestCutHertz ? juce::String ("Off") : frequency (u, truncatedHertz);
        case ValueFormat::lowCutHertz:
            return u <= lowestCutHertz ? juce::String ("Off") : frequency (u, truncatedHertz);
        case ValueFormat::gainDecibels:
            return decibelsOfGain (u);
        case ValueFormat::decibels:
            return fixed (u, 1) + " dB";
        case ValueFormat::preciseHertz:
            return frequency (u, [] (double hertz) { return fixed (hertz, 1); });
        case ValueFormat::percentOf24:
            return fixed (u / 24.0 * 100.0, 0) + " %";
        case ValueFormat::percent:
            return fixed (u * 100.0, 0) + " %";
        case ValueFormat::attackTime:
            // u = 0 reads "0.01 ms" and u = 1 reads "200 ms".
            return envelopeTime (u * 199.99 + 0.01);
        case ValueFormat::releaseTime:
            // u = 1 gives 10000 ms, which reads "10.0 s".
            return envelopeTime (u * 9990.0 + 10.0);
        case ValueFormat::holdTime:
        {
            const auto milliseconds = u * 500.0;
            // Exactly 100 ms keeps a decimal: "100.0 ms".
            return fixed (milliseconds, milliseconds > 100.0 ? 0 : 1) + " ms";
        }
        case ValueFormat::hundredths:
            return fixed (u * 100.0, 0);
        case ValueFormat::oneDecimal:
            return fixed (u, 1);
        case ValueFormat::twoDecimals:
            return fixed (u, 2);
        case ValueFormat::hundredthsTwoDecimals:
            return fixed (u * 100.0, 2);
        case ValueFormat::offsetMilliseconds:
            return fixed (u * 4.0, 1) + " ms";
        case ValueFormat::delayTime:
            // 1000 reads "1000 ms"; 1500 reads "1.5 s" and 2000 reads "2 s".
            return u <= millisecondsPerSecond ? fixed (u, 0) + " ms"
                                              : formatShortest (u / millisecondsPerSecond, 1) + " s";
        case ValueFormat::stretchPercent:
            // u = 1 reads "200 %" and u = -1 reads "50 %".
            return truncated (std::pow (2.0, u) * 100.0) + " %";
        case ValueFormat::dryWet:
        {
            // Each side stays full up to the middle: u = 0.5 reads "100:100" and u = 0.25 reads
            // "100:50".
            const auto wet = fixed (100.0 * std::min (1.0, 2.0 * u), 0);
            const auto dry = fixed (100.0 * std::min (1.0, 2.0 * (1.0 - u)), 0);
            return dry + ":" + wet;
        }
        case ValueFormat::parameterText:
            return parameter.getCurrentValueAsText();
        case ValueFormat::duckDecibels:
            // u = 0.5 reads "-6.0 dB"; u = 1 leaves no gain and reads "-Inf".
            return decibelsOfGain (1.0 - u);
        case ValueFormat::pan:
        {
            const auto position = 2.0 * u - 1.0;
            // u = 0.2 gives position -0.6 and reads "60L"; u = 1 reads "100R".
            if (std::abs (position) < panCentreWidth)
                return "C";
            return position > 0.0 ? fixed (100.0 * position, 0) + "R" : fixed (-100.0 * position, 0) + "L";
        }
        case ValueFormat::duckTime:
            // Unlike delayTime, exactly 1000 already reads as seconds: "1 s".
            return u < millisecondsPerSecond ? fixed (u, 0) + " ms"
                                             : formatShortest (u / millisecondsPerSecond, 2) + " s";
        case ValueFormat::haasMilliseconds:
            return fixed (u * 25.0, 1) + " ms";
        case ValueFormat::semitoneSteps:
        case ValueFormat::semitones:
            return formatShortest (u, 2) + " Sem";
        case ValueFormat::crushRate:
            return u < offBelow ? juce::String ("Off")
                                : truncated (sampleRate / (std::round (31.0 * u) + 1.0)) + " Hz";
        case ValueFormat::crushBits:
            // u = 1 reads "1 Bit"; u = 0.5 gives 12.5, which rounds to "13 Bit".
            return u < offBelow ? juce::String ("Off") : fixed (24.0 - 23.0 * u, 0) + " Bit";
    }
    // Reached only for a value outside the enumerators, which yields empty text.
    return {};
}
