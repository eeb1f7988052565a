#include "velmor/editor/IRSummary.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

TEST (IRSummary, TrimmedDecimalsRoundToHundredthsThenDropAWholePoint)
{
    struct Case { double value; int decimals; const char* text; };
    const Case cases[] = {
        { 48.0, 1, "48" },
        { 2.0, 2, "2" },
        { 2.3, 2, "2.30" },
        { 44.1, 1, "44.1" },
        { 88.2, 1, "88.2" },
        { 1.995, 2, "2" },      // 199.5 hundredths round away from zero to 200
        { 1.994, 2, "1.99" },
        { 44.12, 1, "44.1" },   // two decimals kept by the rounding, one shown
        { 0.004, 2, "0" },
        { -1.125, 2, "-1.13" }, // halves away from zero on the negative side too
        { 0.0, 1, "0" },
        { std::numeric_limits<double>::quiet_NaN(), 1, "0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatTrimmedDecimal (c.value, c.decimals), c.text) << c.value;
}

ImpulseResponse::Processed response (int files, int channels, size_t samples, double fileRate, double hostRate)
{
    ImpulseResponse::Processed r;
    r.fileCount = files;
    r.channelCount = channels;
    r.processedL.assign (samples, 0.0f);
    r.fileSampleRate = fileRate;
    r.hostSampleRate = hostRate;
    return r;
}

TEST (IRSummary, SummaryNamesFilesLengthRatesAndChannels)
{
    struct Case { ImpulseResponse::Processed r; const char* text; };
    const Case cases[] = {
        // 202860 / 88200 = 2.3 s; resampled from 44.1 kHz
        { response (1, 4, 202860, 44100, 88200), "2.30s, 44.1k->88.2k, 4ch" },
        // 60000 / 48000 = 1.25 s; a left/right pair of stereo files at the host's rate
        { response (2, 4, 60000, 48000, 48000), "2 files, 1.25s, 48k, 4ch" },
        { response (1, 2, 96000, 48000, 48000), "2s, 48k, 2ch" },
        { response (1, 1, 0, 44100, 44100), "0s, 44.1k, 1ch" },
        { response (1, 2, 100, 44100, 0), "0s, 44.1k->0k, 2ch" }, // never built for a host rate
    };
    for (const auto& c : cases)
        EXPECT_EQ (summariseImpulseResponse (c.r), c.text);
}

} // namespace
