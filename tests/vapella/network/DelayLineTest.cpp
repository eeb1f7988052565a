#include "vapella/DelayLine.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <cmath>
#include <vector>

namespace
{

using vapella::DelayLine;
using vapella::StartPhaseGenerator;

constexpr int preparedBlock = 512;

// A line with pure-delay late stages (g = 0), no filters and no modulation, so every
// path is a plain delay whose length the test knows.
void configure (DelayLine& line, int delay, double feedback)
{
    line.prepare (20000, 4800, preparedBlock);
    line.setSampleRate (48000);
    line.setDelay (delay);
    line.setFeedback (feedback);
    line.getLateDiffuser().setBaseDelay (480);
    line.getLateDiffuser().updateDelays();
    line.getLateDiffuser().setGain (0.0);
    line.getLateDiffuser().setStageCount (1);
}

struct Line
{
    StartPhaseGenerator phases;
    DelayLine line { phases };

    Line (int delay, double feedback) { configure (line, delay, feedback); }

    int stageDelay() { return line.getLateDiffuser().getStage (0).getDelay(); }

    // Sends the input in calls of the given lengths, repeated, and collects tap().
    std::vector<double> run (const std::vector<double>& input, const std::vector<int>& callLengths)
    {
        std::vector<double> taps;
        size_t start = 0;

        for (size_t call = 0; start < input.size(); ++call)
        {
            const auto n = (int) std::min ((size_t) callLengths[call % callLengths.size()], input.size() - start);
            line.process (input.data() + start, n);
            taps.insert (taps.end(), line.tap(), line.tap() + n);
            start += (size_t) n;
        }

        return taps;
    }
};

std::vector<double> impulse (size_t length)
{
    std::vector<double> values (length, 0.0);
    values[0] = 1.0;
    return values;
}

std::vector<double> sparse (size_t length, std::initializer_list<std::pair<size_t, double>> peaks)
{
    std::vector<double> values (length, 0.0);
    for (const auto& [position, value] : peaks)
        values[position] = value;
    return values;
}

void expectSamples (const std::vector<double>& actual, const std::vector<double>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < actual.size(); ++i)
        ASSERT_NEAR (actual[i], expected[i], 1e-15) << "sample " << i;
}

TEST (DelayLine, LoopPeriodIsTheDelayPlusThePreparedBlock)
{
    // Heard: the delay output at D; it returns after D + 512 at the loop gain.
    constexpr int d = 960;
    Line l (d, 0.5);
    const auto period = d + preparedBlock;

    expectSamples (l.run (impulse (6000), { preparedBlock }),
                   sparse (6000, { { d, 1.0 }, { d + period, 0.5 }, { d + 2 * period, 0.25 }, { d + 3 * period, 0.125 } }));
}

TEST (DelayLine, ShorterCallsGiveTheSameOutputAsFullBlocks)
{
    std::vector<double> noise (20000);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = std::sin (0.001 * (double) (i * i % 100003));

    Line full (700, 0.7), split (700, 0.7);

    for (auto* l : { &full, &split })
    {
        l->line.setLateDiffusionEnabled (true);
        l->line.getLateDiffuser().setGain (0.5);
        l->line.getLateDiffuser().setStageCount (3);
        l->line.setModDepth (3.0);
        l->line.setModRate (1e-4);
        l->line.setCutoffEnabled (true);
        l->line.setCutoffFrequency (3000.0);
    }

    EXPECT_EQ (full.run (noise, { preparedBlock }), split.run (noise, { 512, 100, 412, 7, 1, 300, 205 }));
}

struct LongCallCase
{
    const char* what;
    bool stageTap;
    int delay;
    double depth;
};

TEST (DelayLine, CallsOfUpToTwoBlocksGiveTheBitsOfBlockCalls)
{
    // A call of more than one block feeds the results of its first samples back within the
    // call. Where the delay comes after the late stages and reads far enough back, those
    // results are read before the call's input goes in: all of them (delay beyond two
    // blocks), those fed back (beyond the extra samples), or none (the line takes the call a
    // block at a time). Every way gives the samples of calls of one block, swept, filtered,
    // and across a clear (stale samples keep the line on block calls until zeroed).
    const LongCallCase cases[] = {
        { "diffused, then a delay beyond two blocks", true, 1100, 0.0 },
        { "diffused, then a swept delay between one and two blocks", true, 700, 30.5 },
        { "diffused, then a delay shorter than the extra samples", true, 300, 0.0 },
        { "delayed, then diffused", false, 1100, 0.0 },
    };

    std::vector<double> noise (24000);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = std::sin (0.001 * (double) (i * i % 100003));

    for (const auto& c : cases)
    {
        Line blocks (c.delay, 0.7), longCalls (c.delay, 0.7);

        for (auto* l : { &blocks, &longCalls })
        {
            l->line.setLateStageTap (c.stageTap);
            l->line.setLateDiffusionEnabled (true);
            l->line.getLateDiffuser().setGain (0.5);
            l->line.getLateDiffuser().setStageCount (3);
            l->line.setModDepth (c.depth);
            l->line.setModRate (1e-4);
            l->line.setCutoffEnabled (true);
            l->line.setCutoffFrequency (3000.0);
        }

        const auto first = std::vector<double> (noise.begin(), noise.begin() + 12000);
        const auto second = std::vector<double> (noise.begin() + 12000, noise.end());
        const auto pattern = std::vector<int> { 1024, 700, 1024, 333, 2 * preparedBlock };

        auto expected = blocks.run (first, { preparedBlock });
        auto actual = longCalls.run (first, pattern);

        for (auto* l : { &blocks, &longCalls })
            l->line.clear();

        for (auto* run : { &expected, &actual })
            run->reserve (noise.size());

        const auto afterClear = blocks.run (second, { preparedBlock });
        expected.insert (expected.end(), afterClear.begin(), afterClear.end());
        const auto longAfterClear = longCalls.run (second, pattern);
        actual.insert (actual.end(), longAfterClear.begin(), longAfterClear.end());

        for (auto* l : { &blocks, &longCalls })
            l->line.zeroStale (1 << 30);

        const auto zeroed = blocks.run (second, { preparedBlock });
        expected.insert (expected.end(), zeroed.begin(), zeroed.end());
        const auto longZeroed = longCalls.run (second, pattern);
        actual.insert (actual.end(), longZeroed.begin(), longZeroed.end());

        ASSERT_EQ (actual.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ (actual[i], expected[i]) << c.what << ", sample " << i;
    }
}

TEST (DelayLine, StageTapOnHearsTheDiffuserBeforeTheDelay)
{
    constexpr int d = 1000;
    Line l (d, 0.5);
    l.line.setLateStageTap (true);
    l.line.setLateDiffusionEnabled (true);
    const auto s = l.stageDelay();

    // Heard at the stage delay; the line result at s + d recirculates after 512 more and
    // is diffused again before it is heard.
    expectSamples (l.run (impulse (3000), { preparedBlock }),
                   sparse (3000, { { (size_t) s, 1.0 }, { (size_t) (2 * s + d + preparedBlock), 0.5 } }));
}

TEST (DelayLine, StageTapOnWithoutDiffusionHearsTheLineInput)
{
    constexpr int d = 1000;
    Line l (d, 0.5);
    l.line.setLateStageTap (true);

    expectSamples (l.run (impulse (4000), { preparedBlock }),
                   sparse (4000, { { 0, 1.0 }, { (size_t) (d + preparedBlock), 0.5 }, { (size_t) (2 * (d + preparedBlock)), 0.25 } }));
}

TEST (DelayLine, StageTapOffDiffusesOnlyTheRecirculation)
{
    constexpr int d = 1000;
    Line l (d, 0.5);
    l.line.setLateDiffusionEnabled (true);
    const auto s = l.stageDelay();

    // Heard: the delay output at d; the diffused result at d + s comes back after 512.
    expectSamples (l.run (impulse (4100), { preparedBlock }),
                   sparse (4100, { { (size_t) d, 1.0 }, { (size_t) (2 * d + s + preparedBlock), 0.5 } }));
}

TEST (DelayLine, FiltersShapeOnlyTheRecirculation)
{
    constexpr int d = 800;
    Line plain (d, 0.9), shaped (d, 0.9);
    shaped.line.setLowShelfEnabled (true);
    shaped.line.setLowShelfGain (0.2);
    shaped.line.setLowShelfFrequency (500.0);
    shaped.line.setHighShelfEnabled (true);
    shaped.line.setHighShelfGain (0.5);
    shaped.line.setHighShelfFrequency (8000.0);
    shaped.line.setCutoffEnabled (true);
    shaped.line.setCutoffFrequency (2000.0);

    const auto a = plain.run (impulse (4000), { preparedBlock });
    const auto b = shaped.run (impulse (4000), { preparedBlock });

    // The first pass is heard unfiltered; the first return differs.
    for (size_t i = 0; i < (size_t) (2 * d + preparedBlock); ++i)
        ASSERT_EQ (a[i], b[i]) << i;

    EXPECT_NE (a[(size_t) (2 * d + preparedBlock)], b[(size_t) (2 * d + preparedBlock)]);
}

TEST (DelayLine, ClearSilencesTheLoop)
{
    Line l (500, 0.95);
    l.line.setLateDiffusionEnabled (true);
    l.run (std::vector<double> (3000, 0.3), { preparedBlock });
    l.line.clear();

    for (auto y : l.run (std::vector<double> (5000, 0.0), { preparedBlock }))
        ASSERT_EQ (y, 0.0);
}

TEST (DelayLine, SwitchingLateDiffusionClearsTheDiffuser)
{
    constexpr int d = 1000;
    Line l (d, 0.0);
    l.line.setLateStageTap (true);
    l.line.setLateDiffusionEnabled (true);
    const auto s = l.stageDelay();

    // The impulse sits inside the diffuser when it is switched off and on again.
    l.run (impulse ((size_t) s / 2), { preparedBlock });
    l.line.setLateDiffusionEnabled (false);
    l.line.setLateDiffusionEnabled (true);

    for (auto y : l.run (std::vector<double> (2000, 0.0), { preparedBlock }))
        ASSERT_EQ (y, 0.0);
}

TEST (DelayLine, LinesRunTogetherSoundAsEachAlone)
{
    // Six lines with their own delays, feedback and cut-offs, every filter on, run as one
    // group and one by one; with the fifth line's cut-off switched apart that line takes
    // its own way through the filters.
    constexpr int count = 6;
    auto input = impulse (6000);
    input[100] = -0.5;

    for (bool switchedApart : { false, true })
    {
        StartPhaseGenerator phasesTogether, phasesAlone;
        std::vector<DelayLine> together, alone;
        together.reserve (count);
        alone.reserve (count);

        for (auto [lines, phases] : { std::pair { &together, &phasesTogether }, std::pair { &alone, &phasesAlone } })
        {
            for (int j = 0; j < count; ++j)
            {
                auto& line = lines->emplace_back (*phases);
                configure (line, 300 + 170 * j, 0.8 - 0.05 * j);
                line.setLowShelfEnabled (true);
                line.setLowShelfGain (0.4);
                line.setLowShelfFrequency (300.0);
                line.setHighShelfEnabled (true);
                line.setHighShelfGain (0.6);
                line.setHighShelfFrequency (6000.0);
                line.setCutoffEnabled (! (switchedApart && j == 4));
                line.setCutoffFrequency (3000.0 + 500.0 * j);
            }
        }

        for (size_t start = 0; start < input.size(); start += preparedBlock)
        {
            const auto n = (int) std::min ((size_t) preparedBlock, input.size() - start);
            DelayLine::processLines (together.data(), count, input.data() + start, n);

            for (auto& line : alone)
                line.process (input.data() + start, n);

            for (int j = 0; j < count; ++j)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (together[(size_t) j].tap()[i], alone[(size_t) j].tap()[i])
                        << "line " << j << ", sample " << start + (size_t) i << ", apart " << switchedApart;
        }
    }
}

TEST (DelayLine, ClearedLineSoundsLikeAFreshOne)
{
    // Without modulation a fresh line and a cleared one differ only in what they hold; the
    // cleared one reads its old delay, diffuser and feedback samples as silence.
    Line used (700, 0.9), fresh (700, 0.9);

    for (auto* l : { &used, &fresh })
    {
        l->line.setLateDiffusionEnabled (true);
        l->line.getLateDiffuser().setGain (0.6);
        l->line.setCutoffEnabled (true);
    }

    used.run (std::vector<double> (3000, 0.3), { preparedBlock });
    used.line.clear();
    fresh.run (std::vector<double> (3000, 0.0), { preparedBlock });

    const auto after = impulse (8000);
    EXPECT_EQ (used.run (after, { preparedBlock }), fresh.run (after, { preparedBlock }));
}

} // namespace

namespace
{

// The level of signal over 5 s, in dB, held up at -250 dB.
double windowDb (double sumOfSquares, long samples)
{
    return std::max (-250.0, 10.0 * std::log10 (sumOfSquares / (double) samples + 1.0e-300));
}

TEST (DelayLine, AStronglySweptLoopOnlyDiesAway)
{
    // Eight late stages of 68 ms at gain 0.95 swept 2.5 ms at 5 Hz, the deepest and fastest
    // sweep the parameters set, before a delay of 50.6 ms whose feedback decays by 60 dB in
    // 60 s: a loop that loses some 0.05 dB a round (its stages and block are not counted in
    // its feedback), less than its stages' sweep used to add, so that after a second of noise
    // it fell quiet and swelled back up by tens of dB a minute. Its level, averaged over
    // 5 s, must never climb more than 10 dB above the lowest it reached (a modulated tail
    // beats by a few dB as it dies away), interpolated or not.
    constexpr int rate = 48000, block = 128;
    constexpr long window = 5L * rate;
    constexpr double seconds = 100.0, stageGain = 0.95, depthMs = 2.5, rateHz = 5.0, decaySeconds = 60.0;

    for (const auto interpolate : { true, false })
    {
        StartPhaseGenerator phases;
        DelayLine line (phases);
        line.prepare (rate, rate / 10, block);
        line.setSampleRate (rate);
        const auto delay = (int) (0.0506 * rate);
        line.setDelay (delay);
        line.setFeedback (std::pow (10.0, -3.0 * delay / (decaySeconds * rate)));
        line.setLateDiffusionEnabled (true);
        line.setLateStageTap (true);

        auto& late = line.getLateDiffuser();
        late.setSeed (43);
        late.reseed();
        late.setBaseDelay ((int) (0.068 * rate));
        late.updateDelays();
        late.setGain (stageGain);
        late.setStageCount (8);
        late.setInterpolate (interpolate);
        late.setModulated (true);
        late.setModAmount (depthMs / 1000.0 * rate);
        late.setModRate (rateHz);

        std::uint32_t noise = 1;
        std::vector<double> input (block);
        auto sum = 0.0, lowest = 0.0, climb = 0.0;

        for (long n = 0; n < (long) (seconds * rate); n += block)
        {
            for (auto& x : input)
            {
                noise = noise * 1664525u + 1013904223u;
                x = n < rate ? (double) (noise >> 8) / 8388608.0 - 1.0 : 0.0;
            }

            line.process (input.data(), block);

            for (int i = 0; i < block; ++i)
                sum += line.tap()[i] * line.tap()[i];

            if ((n + block) % window == 0)
            {
                const auto level = windowDb (sum, window);
                lowest = std::min (lowest, level);
                climb = std::max (climb, level - lowest);
                sum = 0.0;
            }
        }

        EXPECT_LE (climb, 10.0) << (interpolate ? "interpolated" : "whole samples");
    }
}

} // namespace
