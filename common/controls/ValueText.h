#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// How a knob writes its parameter's value while it is dragged. Velmor's knobs use the first
// twenty formats; Tarnel's add the ones after dryWet. "n decimals" rounds halves away from
// zero; "whole" rounds to an integer, "truncated" drops the fraction; u is the value in the
// parameter's own units.
enum class ValueFormat
{
    hertz,              // u < 1000: "440 Hz"; else kHz with 1 decimal: "1.6 kHz"
    highCutHertz,       // u >= 20000: "Off"; u < 1000: truncated "440 Hz"; else "1.6 kHz"
    lowCutHertz,        // u <= 20: "Off"; u < 1000: truncated "440 Hz"; else "1.6 kHz"
    gainDecibels,       // 20 log10 u with 1 decimal + " dB"; "-Inf" at or below 0
    decibels,           // u with 1 decimal + " dB"
    preciseHertz,       // u < 1000: 1 decimal + " Hz"; else kHz with 1 decimal
    percentOf24,        // u / 24 x 100 whole + " %"
    percent,            // u x 100 whole + " %"
    attackTime,         // t = u x 199.99 + 0.01 ms, as a time
    releaseTime,        // t = u x 9990 + 10 ms, as a time
    holdTime,           // t = u x 500 ms: above 100 whole, else 1 decimal, + " ms"
    hundredths,         // u x 100 whole, no unit
    oneDecimal,         // u with 1 decimal
    twoDecimals,        // u with 2 decimals
    hundredthsTwoDecimals, // u x 100 with 2 decimals
    offsetMilliseconds, // u x 4 with 1 decimal + " ms"
    delayTime,          // u <= 1000: whole + " ms"; else seconds, 1 decimal, no trailing zeros
    stretchPercent,     // 2^u x 100 truncated + " %"
    dryWet,             // "dry:wet", each 100 x min (1, 2 x share) whole
    parameterText,      // the parameter's own text for its value
    duckDecibels,       // w = 1 - u: 20 log10 w with 1 decimal + " dB"; "-Inf" at or below 0
    pan,                // "C" within 0.005 of the centre, else "40L" or "100R"
    duckTime,           // u < 1000: whole + " ms"; else seconds, 2 decimals, no trailing zeros
    haasMilliseconds,   // u x 25 with 1 decimal + " ms"
    semitoneSteps,      // u with 2 decimals, no trailing zeros, + " Sem"; knobs move in whole semitones
    semitones,          // as semitoneSteps, moving continuously
    crushRate,          // "Off" below 1e-6; else sample rate / (round (31 u) + 1) truncated + " Hz"
    crushBits           // "Off" below 1e-6; else 24 - 23 u whole + " Bit"
};

// The text of format for the value u of parameter; sampleRate is the processor's current rate.
// The arithmetic runs in double precision, so 1550 reads "1.6 kHz" as written.
juce::String formatValueText (ValueFormat format, double u, const juce::RangedAudioParameter& parameter,
                              double sampleRate);

// value rounded to decimals places, halves away from zero, written without trailing zeros
// ("2.5", "440", "0.25"); never "-0".
juce::String formatShortest (double value, int decimals);
