#include "velmor/engine/processor/SendPath.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// 15 bpm is the slowest host tempo taken: one beat at 48 kHz is 60 / 15 * 48000 samples.
constexpr int slowestBeatAt48k = 192000;

TEST (SendPath, PrepareSizesTheHistoryAndPreDelayRings)
{
    SendPath path;
    // A quarter second of history: 48000 / 4. The pre-delay ring holds the longest delay
    // (250 ms = 12000 samples, or one slowest beat) and one block.
    path.prepare (48000.0, 512, 144000);
    EXPECT_EQ (path.history().getNumSamples(), 12000);
    EXPECT_EQ (path.preDelayLength(), 144000 + 512);

    path.prepare (48000.0, 512, 0);
    EXPECT_EQ (path.preDelayLength(), 12000 + 512);
}

TEST (SendPath, PreDelaySamples)
{
    SendPath path;
    path.prepare (48000.0, 512, slowestBeatAt48k);

    struct Case
    {
        bool useSync;
        float ms;
        int choice, samplesPerBeat;
        int expected;
    };
    // 10 ms at 48 kHz: 480. Choice 5 (1/8T = a third of a beat) at 120 bpm: 24000 / 3. A whole
    // beat at 15 bpm still fits the ring. Out-of-range choices give no delay.
    for (const auto& c : { Case { false, 10.0f, 0, 24000, 480 }, Case { true, 0.0f, 5, 24000, 8000 },
                           Case { true, 0.0f, 7, slowestBeatAt48k, slowestBeatAt48k }, Case { true, 0.0f, 0, 24000, 0 },
                           Case { true, 0.0f, 8, 24000, 0 }, Case { true, 0.0f, -1, 24000, 0 } })
    {
        EXPECT_EQ (path.preDelaySamples (c.useSync, c.ms, c.choice, c.samplesPerBeat, 48000.0, 512), c.expected)
            << c.useSync << " " << c.ms << " " << c.choice;
        EXPECT_EQ (SendPath::preDelayAsked (c.useSync, c.ms, c.choice, c.samplesPerBeat, 48000.0), c.expected)
            << c.useSync << " " << c.ms << " " << c.choice;
    }

    // The bound keeps a delay beyond the ring inside it: ring length minus the block. The delay
    // asked for is not bound.
    EXPECT_EQ (path.preDelaySamples (true, 0.0f, 7, 10 * slowestBeatAt48k, 48000.0, 512), slowestBeatAt48k);
    EXPECT_EQ (SendPath::preDelayAsked (true, 0.0f, 7, 10 * slowestBeatAt48k, 48000.0), 10 * slowestBeatAt48k);
    EXPECT_EQ (SendPath::syncedPreDelaySamples (24000, 5), 8000);
}

// At 8000 Hz the slowest beat (20 bpm) is 24000 samples: the ring holds it beside a block of 256,
// and keeps that length whatever delay a block asks for (a tempo of 0.001 bpm would ask for 480
// million samples): the delay is bounded to the ring, which never grows.
TEST (SendPath, TheRingStaysAsPreparedWhateverTheDelayAsked)
{
    SendPath path;
    path.prepare (8000.0, 256, 24000);
    EXPECT_EQ (path.preDelayLength(), 24000 + 256);
    std::vector<float> in (256, 0.0f), levels (256, 1.0f);
    for (const auto samplesPerBeat : { 4000, 24000, 480000000 })
    {
        const auto delay = path.preDelaySamples (true, 0.0f, 7, samplesPerBeat, 8000.0, 256);
        EXPECT_LE (delay, 24000) << samplesPerBeat;
        path.feed (in.data(), in.data(), levels.data(), 20.0f, 20000.0f, 256);
        path.applyPreDelay (delay, 256);
        EXPECT_EQ (path.preDelayLength(), 24000 + 256) << samplesPerBeat;
    }
}

// An impulse at sample 3 of the first block, delayed by 10 samples, leaves at sample 13 at
// the send level (0.5) with the cuts off; the history then holds it at the same place.
TEST (SendPath, ImpulseLeavesThePreDelayAtItsSample)
{
    SendPath path;
    path.prepare (48000.0, 64, slowestBeatAt48k);
    std::vector<float> in (64, 0.0f), levels (64, 0.5f);
    in[3] = 1.0f;
    path.feed (in.data(), in.data(), levels.data(), 20.0f, 20000.0f, 64);
    path.applyPreDelay (10, 64);
    path.writeHistory (64);
    for (int k = 0; k < 64; ++k)
    {
        EXPECT_EQ (path.preDelayed().getSample (0, k), k == 13 ? 0.5f : 0.0f) << k;
        EXPECT_EQ (path.history().getSample (1, k), k == 13 ? 0.5f : 0.0f) << k;
    }
    EXPECT_EQ (path.preDelayWritePosition(), 64);
    EXPECT_EQ (path.historyWritePosition(), 64);
}

TEST (SendPath, EmptyBlockMovesNoWritePosition)
{
    SendPath path;
    path.prepare (48000.0, 64, slowestBeatAt48k);
    path.feed (nullptr, nullptr, nullptr, 20.0f, 20000.0f, 0);
    path.applyPreDelay (0, 0);
    path.writeHistory (0);
    EXPECT_EQ (path.preDelayWritePosition(), 0);
    EXPECT_EQ (path.historyWritePosition(), 0);
}

TEST (SendPath, ResetForPlaybackSilencesThePreDelayRing)
{
    SendPath path;
    path.prepare (48000.0, 64, slowestBeatAt48k);
    std::vector<float> in (64, 1.0f), levels (64, 1.0f), silence (64, 0.0f);
    path.feed (in.data(), in.data(), levels.data(), 20.0f, 20000.0f, 64);
    path.applyPreDelay (0, 64);
    path.resetForPlayback();
    EXPECT_EQ (path.preDelayWritePosition(), 0);
    path.feed (silence.data(), silence.data(), levels.data(), 20.0f, 20000.0f, 64);
    path.applyPreDelay (32, 64);
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ (path.preDelayed().getSample (0, k), 0.0f) << k;
}

} // namespace
