/*
 * Checks formatValueText against a table of every ValueFormat at the values where its text changes
 * form, at a 48 kHz rate. It then checks that parameterText returns the parameter's own text for a
 * value. Finally it checks TextDial::formatFrequency against its own table. The two frequency
 * formatters differ at 1000 Hz: formatValueText's hertz already gives "1.0 kHz" there, while
 * formatFrequency keeps "1000 Hz" and switches only above it.
 */
#include "common/controls/TextDial.h"
#include "common/controls/ValueText.h"

#include <gtest/gtest.h>

namespace
{

// One row holds the format, the value handed to it and the exact text expected. The rows pin down
// both rounding and where units switch. For example, releaseTime goes from "999 ms" at 0.099 to
// "1.0 s" at 0.1, and pan still reads "C" at 0.504 but "40L" at 0.3.
struct Case
{
    ValueFormat format;
    // Given in whatever unit the format reads: hertz, decibels or milliseconds for some rows, a 0
    // to 1 position for attackTime, releaseTime, crushRate and the like.
    double u;
    const char* expected;
};

// Each format at the edges where its text changes form. Derivations: "with n decimals" rounds
// halves away from zero on the value in double precision; 1550 / 1000 = 1.55 -> 15.5 tenths
// -> 16 -> "1.6"; 20 log10 0.5 = -6.02; t = u x 199.99 + 0.01 and u x 9990 + 10 for the
// envelope times; 2^0.5 x 100 = 141.4; 48000 / (round (31 x 0.5) + 1) = 48000 / 17 = 2823.5.
const Case cases[] = {
    { ValueFormat::hertz, 999.4, "999 Hz" },
    { ValueFormat::hertz, 1000.0, "1.0 kHz" },
    { ValueFormat::hertz, 1550.0, "1.6 kHz" },
    { ValueFormat::hertz, 1450.0, "1.5 kHz" },
    { ValueFormat::hertz, 20000.0, "20.0 kHz" },
    { ValueFormat::highCutHertz, 999.9, "999 Hz" },
    { ValueFormat::highCutHertz, 19999.0, "20.0 kHz" },
    { ValueFormat::highCutHertz, 20000.0, "Off" },
    { ValueFormat::lowCutHertz, 20.0, "Off" },
    { ValueFormat::lowCutHertz, 20.9, "20 Hz" },
    { ValueFormat::lowCutHertz, 1000.0, "1.0 kHz" },
    { ValueFormat::gainDecibels, 1.0, "0.0 dB" },
    { ValueFormat::gainDecibels, 0.5, "-6.0 dB" },
    { ValueFormat::gainDecibels, 0.0, "-Inf" },
    { ValueFormat::decibels, -24.0, "-24.0 dB" },
    { ValueFormat::decibels, 0.05, "0.1 dB" },
    { ValueFormat::decibels, -0.04, "0.0 dB" },
    { ValueFormat::preciseHertz, 440.25, "440.3 Hz" },
    { ValueFormat::preciseHertz, 1000.0, "1.0 kHz" },
    { ValueFormat::percentOf24, 12.0, "50 %" },
    { ValueFormat::percentOf24, -24.0, "-100 %" },
    { ValueFormat::percent, 0.125, "13 %" },
    { ValueFormat::percent, 2.0, "200 %" },
    { ValueFormat::attackTime, 0.0, "0.01 ms" },
    { ValueFormat::attackTime, 0.004, "0.81 ms" },
    { ValueFormat::attackTime, 1.0, "200 ms" },
    { ValueFormat::releaseTime, 0.0, "10 ms" },
    { ValueFormat::releaseTime, 0.099, "999 ms" },
    { ValueFormat::releaseTime, 0.1, "1.0 s" },
    { ValueFormat::releaseTime, 1.0, "10.0 s" },
    { ValueFormat::holdTime, 0.2, "100.0 ms" },
    { ValueFormat::holdTime, 0.2002, "100 ms" },
    { ValueFormat::holdTime, 1.0, "500 ms" },
    { ValueFormat::hundredths, 0.5, "50" },
    { ValueFormat::oneDecimal, 0.707, "0.7" },
    { ValueFormat::twoDecimals, 0.707, "0.71" },
    { ValueFormat::hundredthsTwoDecimals, 0.5, "50.00" },
    { ValueFormat::offsetMilliseconds, -1.0, "-4.0 ms" },
    { ValueFormat::offsetMilliseconds, 0.5, "2.0 ms" },
    { ValueFormat::delayTime, 250.0, "250 ms" },
    { ValueFormat::delayTime, 1000.0, "1000 ms" },
    { ValueFormat::delayTime, 1500.0, "1.5 s" },
    { ValueFormat::delayTime, 2000.0, "2 s" },
    { ValueFormat::stretchPercent, -1.0, "50 %" },
    { ValueFormat::stretchPercent, 0.0, "100 %" },
    { ValueFormat::stretchPercent, 0.5, "141 %" },
    { ValueFormat::stretchPercent, 1.0, "200 %" },
    { ValueFormat::dryWet, 0.0, "100:0" },
    { ValueFormat::dryWet, 0.25, "100:50" },
    { ValueFormat::dryWet, 0.5, "100:100" },
    { ValueFormat::dryWet, 1.0, "0:100" },
    { ValueFormat::duckDecibels, 0.0, "0.0 dB" },
    { ValueFormat::duckDecibels, 0.5, "-6.0 dB" },
    { ValueFormat::duckDecibels, 1.0, "-Inf" },
    { ValueFormat::pan, 0.5, "C" },
    { ValueFormat::pan, 0.504, "C" },
    { ValueFormat::pan, 0.3, "40L" },
    { ValueFormat::pan, 0.0, "100L" },
    { ValueFormat::pan, 1.0, "100R" },
    { ValueFormat::duckTime, 999.4, "999 ms" },
    { ValueFormat::duckTime, 1000.0, "1 s" },
    { ValueFormat::duckTime, 1234.0, "1.23 s" },
    { ValueFormat::haasMilliseconds, 1.0, "25.0 ms" },
    { ValueFormat::haasMilliseconds, -0.5, "-12.5 ms" },
    { ValueFormat::semitoneSteps, 12.0, "12 Sem" },
    { ValueFormat::semitoneSteps, -3.5, "-3.5 Sem" },
    { ValueFormat::semitones, -0.004, "0 Sem" },
    { ValueFormat::crushRate, 0.0, "Off" },
    { ValueFormat::crushRate, 0.5, "2823 Hz" },
    { ValueFormat::crushRate, 1.0, "1500 Hz" },
    { ValueFormat::crushBits, 0.0, "Off" },
    { ValueFormat::crushBits, 0.000002, "24 Bit" },
    { ValueFormat::crushBits, 1.0, "1 Bit" },
};

TEST (ValueText, EveryFormatAtItsBoundaries)
{
    const juce::AudioParameterFloat parameter (juce::ParameterID { "value", 1 }, "Value", -50000.0f, 50000.0f, 0.0f);
    // crushRate depends on it: at 1.0 it gives 48000 / (31 + 1) = 1500 Hz, and at 0.5 it gives
    // 48000 / 17 = 2823 Hz.
    constexpr double sampleRate = 48000.0;
    // Printing the format as a number together with the value identifies the failing row.
    for (const auto& c : cases)
        EXPECT_EQ (formatValueText (c.format, c.u, parameter, sampleRate), juce::String (c.expected))
            << "format " << (int) c.format << " at " << c.u;
}

TEST (ValueText, ParameterTextIsTheParametersOwn)
{
    // A three-option choice parameter; the test reads its third option.
    const juce::AudioParameterChoice sync (juce::ParameterID { "predelaysync", 1 }, "Pre-Delay Sync",
                                           { "Off", "1/64", "1/32" }, 2);
    // The value is read as a choice index, so 2.0 gives the third option's name "1/32" rather than
    // any text computed from the number.
    EXPECT_EQ (formatValueText (ValueFormat::parameterText, 2.0, sync, 44100.0), "1/32");
}

TEST (TextDial, FrequencyText)
{
    // Below 10 Hz two decimals, above 1000 Hz kilohertz with one, whole hertz between; the
    // framework's shortest form drops trailing zeros (9.999 -> 10.00 -> "10").
    const std::pair<double, const char*> table[] = {
        { 0.25, "0.25 Hz" }, { 2.5, "2.5 Hz" },     { 9.999, "10 Hz" },   { 440.4, "440 Hz" },
        { 1000.0, "1000 Hz" }, { 1550.0, "1.6 kHz" }, { 5000.0, "5 kHz" },
    };
    // 1550 Hz is 1.55 kHz, rounded to one decimal as "1.6 kHz". 5000 Hz is 5.0 kHz, shortened to
    // "5 kHz". 0.25 Hz keeps both decimals because it is below 10 Hz.
    for (const auto& [hertz, expected] : table)
        EXPECT_EQ (TextDial::formatFrequency (hertz), juce::String (expected)) << hertz;
}

} // namespace
