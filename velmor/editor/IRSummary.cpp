/*
 * Builds the one-line summary from the response's file count, processed length, file and host
 * rates and channel count, with every number going through the same hundredths rounding.
 */
#include "velmor/editor/IRSummary.h"

#include <cmath>

juce::String formatTrimmedDecimal (double value, int decimals)
{
    // Rounding is always to hundredths whatever decimals says, since decimals only sets the digits
    // printed, so 44.1 with one decimal prints "44.1".
    const auto rounded = std::round (value * 100.0) / 100.0;
    // An infinite or NaN value, or a product too large for a double, gives "0".
    if (! std::isfinite (rounded))
        return "0";
    if (std::fmod (rounded, 1.0) == 0.0)
        return juce::String ((juce::int64) rounded);
    return juce::String (rounded, decimals);
}

juce::String summariseImpulseResponse (const ImpulseResponse::Processed& response)
{
    juce::String text;
    if (response.fileCount > 1)
        text << response.fileCount << " files";

    // A response never built for a host rate has no length yet.
    const auto lengthSeconds = response.hostSampleRate > 0.0
                                   ? (double) response.processedL.size() / response.hostSampleRate
                                   : 0.0;
    // The comma appears only when a file count came first.
    if (text.isNotEmpty())
        text << ", ";
    text << formatTrimmedDecimal (lengthSeconds, 2) << "s";

    text << ", " << formatTrimmedDecimal (response.fileSampleRate / 1000.0, 1) << "k";
    if (response.fileSampleRate != response.hostSampleRate)
        text << "->" << formatTrimmedDecimal (response.hostSampleRate / 1000.0, 1) << "k";

    text << ", " << response.channelCount << "ch";
    return text;
}
