#include "tarnel/engine/Delay.h"

#include "common/dsp/Random15.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr double rate = 48000.0;

DelayTime freeTime (float seconds)
{
    return { DelaySync::rateHz, seconds, 3 };
}

DelayTime syncedTime (int division, DelaySync sync = DelaySync::straight)
{
    return { sync, 0.5f, division };
}

// 0.25 s on both sides (12000 samples at 48 kHz), feedback 0.5, 120 bpm.
DelaySettings quarterSecond()
{
    DelaySettings s;
    s.left = s.right = freeTime (0.25f);
    s.feedback = 0.5f;
    s.secondsPerBeat = 0.5;
    return s;
}

struct Stereo
{
    std::vector<float> left, right;
};

Stereo impulseResponse (const DelaySettings& settings, int length, int blockSize, float inLeft, float inRight)
{
    Delay delay;
    delay.setSettings (settings);
    delay.prepare (rate);
    Stereo out { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
    out.left[0] = inLeft;
    out.right[0] = inRight;
    for (int start = 0; start < length; start += blockSize)
        delay.process (out.left.data() + start, out.right.data() + start, std::min (blockSize, length - start));
    return out;
}

struct Echo
{
    int index;
    float value;
};

std::vector<Echo> echoesOf (const std::vector<float>& signal)
{
    std::vector<Echo> echoes;
    for (size_t i = 0; i < signal.size(); ++i)
        if (std::abs (signal[i]) > 1e-6f)
            echoes.push_back ({ (int) i, signal[i] });
    return echoes;
}

std::string describe (const std::vector<Echo>& echoes)
{
    std::ostringstream text;
    for (const auto& e : echoes)
        text << " " << e.index << ":" << e.value;
    return text.str();
}

void expectEchoes (const std::vector<float>& signal, const std::vector<Echo>& expected, const std::string& what)
{
    const auto found = echoesOf (signal);
    ASSERT_EQ (found.size(), expected.size()) << what << " found" << describe (found);
    for (size_t i = 0; i < found.size(); ++i)
    {
        EXPECT_EQ (found[i].index, expected[i].index) << what;
        EXPECT_NEAR (found[i].value, expected[i].value, 1e-6f) << what << " at " << found[i].index;
    }
}

struct EchoCase
{
    const char* name;
    DelaySettings settings;
    float inLeft, inRight;
    int length;
    std::vector<Echo> left, right;
};

// At 48 kHz: 0.25 s = 12000 samples, 0.125 s = 6000, a beat at 120 bpm = 24000.
// Ping-pong inputs enter as mono (left + right) * 0.70710677.
std::vector<EchoCase> echoCases()
{
    std::vector<EchoCase> cases;
    const float r = 0.70710677f;

    // Each repeat passes the B or A line once more, times the feedback.
    cases.push_back ({ "normal 0.25 s, feedback 0.5", quarterSecond(), 1, 1, 50000,
                       { { 12000, 1 }, { 24000, 0.5f }, { 36000, 0.25f }, { 48000, 0.125f } },
                       { { 12000, 1 }, { 24000, 0.5f }, { 36000, 0.25f }, { 48000, 0.125f } } });
    {
        // Left 12000, right 24000: the left gain is |fb|^(12000/24000) = 0.7071, the right 0.5,
        // both negative: each side falls by 0.5 per 0.5 s with alternating signs.
        auto s = quarterSecond();
        s.right = freeTime (0.5f);
        s.feedback = -0.5f;
        cases.push_back ({ "independent 0.25/0.5 s, feedback -0.5", s, 1, 1, 50000,
                           { { 12000, 1 }, { 24000, -r }, { 36000, 0.5f }, { 48000, -0.5f * r } },
                           { { 24000, 1 }, { 48000, -0.5f } } });
    }
    {
        auto s = quarterSecond();
        s.feedback = 0.0f;
        cases.push_back ({ "feedback 0 stops after the first repeat", s, 1, 0, 50000, { { 12000, 1 } }, {} });
    }
    {
        // Width -1 feeds only the loop that starts on the left: A left -> B right -> A left.
        auto s = quarterSecond();
        s.mode = DelayMode::pingPong;
        s.pipoWidth = -1.0f;
        cases.push_back ({ "ping-pong from the left", s, 1, 0, 50000,
                           { { 12000, r }, { 36000, 0.25f * r } }, { { 24000, 0.5f * r }, { 48000, 0.125f * r } } });
        // Width 1 (the default) feeds only the loop that starts on the right.
        s.pipoWidth = 1.0f;
        cases.push_back ({ "ping-pong from the right", s, 1, 0, 50000,
                           { { 24000, 0.5f * r }, { 48000, 0.125f * r } }, { { 12000, r }, { 36000, 0.25f * r } } });
        // The Haas lines are bypassed in the ping-pong modes.
        s.haasWidth = -1.0f;
        cases.push_back ({ "ping-pong ignores the Haas offset", s, 1, 0, 50000,
                           { { 24000, 0.5f * r }, { 48000, 0.125f * r } }, { { 12000, r }, { 36000, 0.25f * r } } });
    }
    {
        // Classic, width 0.3: the left gain is 1, the right 0.5; the left loop gets 0.7 of the
        // input, the right loop all of it. Left loop: left 0.7r, right 0.35r, left 0.35r,
        // right 0.175r. Right loop: right r, left r, right 0.5r, left 0.5r.
        auto s = quarterSecond();
        s.mode = DelayMode::classicPingPong;
        s.pipoWidth = 0.3f;
        cases.push_back ({ "classic ping-pong, width 0.3", s, 1, 0, 50000,
                           { { 12000, 0.7f * r }, { 24000, r }, { 36000, 0.35f * r }, { 48000, 0.5f * r } },
                           { { 12000, r }, { 24000, 0.35f * r }, { 36000, 0.5f * r }, { 48000, 0.175f * r } } });
        // Width -0.3 mirrors it: the right gain is 1 and the right loop gets 0.7.
        s.pipoWidth = -0.3f;
        cases.push_back ({ "classic ping-pong, width -0.3", s, 1, 0, 50000,
                           { { 12000, r }, { 24000, 0.35f * r }, { 36000, 0.5f * r }, { 48000, 0.175f * r } },
                           { { 12000, 0.7f * r }, { 24000, r }, { 36000, 0.35f * r }, { 48000, 0.5f * r } } });
    }
    {
        // The input enters the loops after the left time (6000), then repeats every right
        // time (12000), both sides with gain |fb|.
        auto s = quarterSecond();
        s.mode = DelayMode::tap;
        s.left = freeTime (0.125f);
        cases.push_back ({ "tap 0.125 s then 0.25 s", s, 1, 1, 50000,
                           { { 18000, 1 }, { 30000, 0.5f }, { 42000, 0.25f } },
                           { { 18000, 1 }, { 30000, 0.5f }, { 42000, 0.25f } } });
    }
    {
        // A quarter note is one beat: 0.5 s at 120 bpm, 0.625 s at 96 bpm.
        auto s = quarterSecond();
        s.left = s.right = syncedTime (4);
        cases.push_back ({ "synced 1/4 at 120 bpm", s, 1, 0, 50000, { { 24000, 1 }, { 48000, 0.5f } }, {} });
        s.secondsPerBeat = 60.0 / 96.0;
        cases.push_back ({ "synced 1/4 at 96 bpm", s, 1, 0, 62000, { { 30000, 1 }, { 60000, 0.5f } }, {} });
        // A dotted eighth is 0.75 beat: 18000 samples at 120 bpm.
        s.left = s.right = syncedTime (3, DelaySync::dotted);
        s.secondsPerBeat = 0.5;
        cases.push_back ({ "synced dotted 1/8 at 120 bpm", s, 1, 0, 40000, { { 18000, 1 }, { 36000, 0.5f } }, {} });
    }
    {
        // A sixteenth at 120 bpm is 6000 samples; swing 0.5 makes the A lines 1.25 times and
        // the B lines 0.75 times as long: repeats 7500 and 4500 apart in turn.
        auto s = quarterSecond();
        s.left = s.right = syncedTime (2);
        s.swing = 0.5f;
        cases.push_back ({ "swing 0.5", s, 1, 0, 25000,
                           { { 7500, 1 }, { 12000, 0.5f }, { 19500, 0.25f }, { 24000, 0.125f } }, {} });
    }
    {
        // 25 ms at 48 kHz is a 1200-slot Haas line, which delays by 1198 samples.
        auto s = quarterSecond();
        s.haasWidth = -1.0f;
        cases.push_back ({ "Haas -1 delays the left", s, 1, 1, 50000,
                           { { 13198, 1 }, { 25198, 0.5f }, { 37198, 0.25f }, { 49198, 0.125f } },
                           { { 12000, 1 }, { 24000, 0.5f }, { 36000, 0.25f }, { 48000, 0.125f } } });
        s.haasWidth = 1.0f;
        cases.push_back ({ "Haas 1 delays the right", s, 1, 1, 50000,
                           { { 12000, 1 }, { 24000, 0.5f }, { 36000, 0.25f }, { 48000, 0.125f } },
                           { { 13198, 1 }, { 25198, 0.5f }, { 37198, 0.25f }, { 49198, 0.125f } } });
    }
    {
        // Feel 0.5 at 120 bpm: 0.5 * 0.25 beat * 24000 = 3000 samples, written ahead of (or,
        // negative, behind) the write position: the whole train moves by 3000.
        auto s = quarterSecond();
        s.feel = 0.5f;
        cases.push_back ({ "feel 0.5", s, 1, 0, 50000, { { 15000, 1 }, { 27000, 0.5f }, { 39000, 0.25f } }, {} });
        s.feel = -0.5f;
        cases.push_back ({ "feel -0.5", s, 1, 0, 50000,
                           { { 9000, 1 }, { 21000, 0.5f }, { 33000, 0.25f }, { 45000, 0.125f } }, {} });
    }
    {
        // Accent 1 halves the B (even) repeats, -1 the A (odd) ones.
        auto s = quarterSecond();
        s.accent = 1.0f;
        cases.push_back ({ "accent 1", s, 1, 0, 50000,
                           { { 12000, 1 }, { 24000, 0.25f }, { 36000, 0.25f }, { 48000, 0.0625f } }, {} });
        s.accent = -1.0f;
        cases.push_back ({ "accent -1", s, 1, 0, 50000,
                           { { 12000, 0.5f }, { 24000, 0.5f }, { 36000, 0.125f }, { 48000, 0.125f } }, {} });
    }
    {
        // An input of 4 is clamped to 1 at the first line output unless clipping is off.
        auto s = quarterSecond();
        cases.push_back ({ "clipping", s, 4, 0, 50000,
                           { { 12000, 1 }, { 24000, 0.5f }, { 36000, 0.25f }, { 48000, 0.125f } }, {} });
        s.disableClipping = true;
        cases.push_back ({ "clipping off", s, 4, 0, 50000,
                           { { 12000, 4 }, { 24000, 2 }, { 36000, 1 }, { 48000, 0.5f } }, {} });
    }
    return cases;
}

TEST (Delay, ImpulseEchoesLandWhereTheTimesPutThem)
{
    for (const auto& c : echoCases())
    {
        const auto out = impulseResponse (c.settings, c.length, 512, c.inLeft, c.inRight);
        expectEchoes (out.left, c.left, std::string (c.name) + ", left");
        expectEchoes (out.right, c.right, std::string (c.name) + ", right");
    }
}

std::vector<float> randomSignal (size_t length, uint32_t seed)
{
    Random15 random (seed);
    std::vector<float> out (length);
    for (auto& x : out)
        x = (float) (random.nextUnit() - 0.5);
    return out;
}

TEST (Delay, BlockSizeDoesNotChangeTheOutput)
{
    // Everything that moves (glides, modulation, reverse grains, Haas and loop filters) runs
    // per sample; per-block work only recomputes the same plan.
    auto busy = quarterSecond();
    busy.left = freeTime (0.1f);
    busy.right = syncedTime (3, DelaySync::triplet);
    busy.feedback = -0.7f;
    busy.swing = 0.3f;
    busy.feel = 0.2f;
    busy.haasWidth = 0.4f;
    busy.modDepth = 0.6f;
    busy.modRate = 3.0f;
    busy.accent = 0.5f;
    auto reversedTap = busy;
    reversedTap.mode = DelayMode::tap;
    reversedTap.reverse = true;
    auto classic = busy;
    classic.mode = DelayMode::classicPingPong;
    classic.pipoWidth = -0.4f;

    const std::array<EQBand, 4> bands { EQBand { SVF::HighPass, 100.0f, 0.707f, 1.0f }, EQBand { SVF::Peak, 900.0f, 2.0f, 3.0f },
                                        EQBand { SVF::Peak, 3000.0f, 1.0f, 0.3f }, EQBand { SVF::OnePoleLowPass, 6000.0f, 0.707f, 1.0f } };
    const auto input = randomSignal (2 * 48000, 5);

    for (const auto& settings : { busy, reversedTap, classic })
    {
        const auto run = [&] (int blockSize)
        {
            Delay delay;
            delay.setSettings (settings);
            delay.updateDecayEq (bands);
            delay.prepare (rate);
            Stereo out { input, input };
            std::reverse (out.right.begin(), out.right.end());
            for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
                delay.process (out.left.data() + start, out.right.data() + start,
                               (int) std::min ((size_t) blockSize, input.size() - start));
            return out;
        };
        const auto reference = run (512);
        for (const int blockSize : { 64, 2048 })
        {
            const auto out = run (blockSize);
            ASSERT_EQ (out.left, reference.left) << blockSize << " mode " << (int) settings.mode;
            ASSERT_EQ (out.right, reference.right) << blockSize << " mode " << (int) settings.mode;
        }
    }
}

TEST (Delay, SyncedTimesFollowTheDivisionAndAreCapped)
{
    Delay delay;
    auto s = quarterSecond();
    const struct
    {
        int division;
        DelaySync sync;
        double secondsPerBeat;
        int samples;
    } cases[] {
        { 0, DelaySync::straight, 0.5, 1500 },   // 1/64: a sixteenth of a beat
        { 4, DelaySync::straight, 0.5, 24000 },
        { 4, DelaySync::straight, 0.625, 30000 },
        { 6, DelaySync::straight, 0.5, 96000 },  // 1/1: four beats
        { 3, DelaySync::dotted, 0.5, 18000 },
        // The triplet factor 0.6666667 is a hair above 2/3: 16000.0008 rounds up.
        { 4, DelaySync::triplet, 0.5, 16001 },
        { 9, DelaySync::straight, 0.5, 24000 },  // an unknown division counts one beat
        { 4, DelaySync::straight, 0.0, 12000 },  // no tempo: 0.25 s per beat
        // Six beats at 20 bpm are 18 s; the cap at 48 kHz is
        // floor((12 s * 48000 - ceil(0.75 s * 48000) - 96 - 4) / 1.5) = 359933 samples.
        { 6, DelaySync::dotted, 3.0, 359933 },
        // Past the slowest tempo the feel room assumes, the tempo counts as 20 bpm.
        { 2, DelaySync::straight, 100.0, 36000 },
    };
    for (const auto& c : cases)
    {
        s.secondsPerBeat = c.secondsPerBeat;
        delay.setSettings (s);
        delay.prepare (rate);
        EXPECT_EQ (delay.syncedTimeInSamples (c.division, c.sync), c.samples)
            << c.division << " " << (int) c.sync << " " << c.secondsPerBeat;
    }
    EXPECT_EQ (delay.getMaxTimeSamples(), 359933);
}

TEST (Delay, SyncedTimesAreRecordedForTheLinkMirroring)
{
    Delay delay;
    auto s = quarterSecond();
    s.left = syncedTime (4);
    s.right = freeTime (0.1f);
    delay.setSettings (s);
    delay.prepare (rate);
    EXPECT_EQ (delay.getSyncedLeft(), 24000);
    EXPECT_EQ (delay.getSyncedRight(), 0); // never synced
    EXPECT_EQ (delay.getSampleRate(), 48000.0f);
    const auto times = delay.getDelayTimes();
    EXPECT_EQ (times.left, 24000);
    EXPECT_EQ (times.right, 4800);
}

TEST (Delay, FeelOffsetIsLimitedByTheShorterSwungTime)
{
    // Feel 1 at 120 bpm and 48 kHz: 0.5 s * 0.25 * 48000 = 6000 samples. The limit is the
    // shorter time plus half its swing share, minus one sample.
    Delay delay;
    auto s = quarterSecond();
    const struct
    {
        DelayMode mode;
        float feel;
        int left, right;
        float swing;
        int offset;
    } cases[] {
        { DelayMode::normal, 1.0f, 12000, 24000, 0.0f, 6000 },
        { DelayMode::normal, 1.0f, 4800, 24000, 0.0f, 4799 },
        { DelayMode::normal, -1.0f, 24000, 4800, 0.0f, -4799 },
        { DelayMode::normal, 1.0f, 4800, 4800, 0.5f, 5999 },  // 4800 + 1200 - 1
        { DelayMode::normal, 1.0f, 4800, 4800, -0.5f, 3599 }, // 4800 - 1200 - 1
        { DelayMode::tap, 1.0f, 1000, 24000, 0.0f, 6000 },    // tap limits by the right time
        { DelayMode::tap, 1.0f, 24000, 1000, 0.0f, 999 },
        { DelayMode::normal, 0.25f, 12000, 12000, 0.0f, 1500 },
    };
    for (const auto& c : cases)
    {
        s.mode = c.mode;
        s.feel = c.feel;
        delay.setSettings (s);
        delay.prepare (rate);
        EXPECT_EQ (delay.getSwingOffset (c.left, c.right, c.swing), c.offset) << c.left << " " << c.right << " " << c.swing;
    }
}

TEST (Delay, DecayEqBoostsActAtAQuarterInsideTheLoop)
{
    // A low shelf passes DC at its gain (the low output alone carries it). A constant 0.5
    // through one pass of the A line (feedback 0) leaves at 0.5 * gain once settled: a boost
    // of 4 acts as (4 - 1) * 0.25 + 1 = 1.75, a cut of 0.25 unchanged.
    for (const auto& [gain, expected] : { std::pair { 4.0f, 0.875f }, std::pair { 0.25f, 0.125f } })
    {
        auto s = quarterSecond();
        s.left = s.right = freeTime (0.0625f);
        s.feedback = 0.0f;
        Delay delay;
        delay.setSettings (s);
        delay.prepare (rate);
        delay.updateDecayEq ({ EQBand { SVF::LowShelf, 1000.0f, 0.707f, gain }, EQBand {}, EQBand {}, EQBand {} });
        std::vector<float> left (20000, 0.5f), right (20000, 0.0f);
        delay.process (left.data(), right.data(), 20000);
        EXPECT_NEAR (left.back(), expected, 1e-4f) << gain;
    }
}

TEST (Delay, RunawayLoopsAreBounded)
{
    // A +24 dB low shelf in the loop (4.71 at DC after the quarter-size boost) with feedback 1
    // makes the loop gain 4.71: each line output saturates at the clip level, 1, or with
    // clipping off at the safety bound 64, so the output (A plus B) settles at twice that.
    for (const auto& [disableClipping, level] : { std::pair { false, 2.0f }, std::pair { true, 128.0f } })
    {
        auto s = quarterSecond();
        s.left = s.right = freeTime (0.001f);
        s.feedback = 1.0f;
        s.disableClipping = disableClipping;
        Delay delay;
        delay.setSettings (s);
        delay.prepare (rate);
        delay.updateDecayEq ({ EQBand { SVF::LowShelf, 1000.0f, 0.707f, 15.848932f }, EQBand {}, EQBand {}, EQBand {} });
        std::vector<float> left (48000, 0.5f), right (48000, 0.5f);
        delay.process (left.data(), right.data(), 48000);
        for (const float y : left)
            ASSERT_LE (std::abs (y), level) << disableClipping;
        EXPECT_FLOAT_EQ (left.back(), level) << disableClipping;
    }
}

TEST (Delay, ReversePlaysGrainsWithFadesAndSwitchingItClears)
{
    // 3000-sample times: reverse buffers of 6000 with half 3000 and fade 300. The grains'
    // half length is taken off the first repeat (offset 1 - 3000 against a 3000-sample line),
    // so the output is the reverse buffer's output one sample later. A constant 1 in makes
    // that output the fade gain at the read index j = 6000 - (t - 1 - 6000) in the second
    // cycle: 1 mid-grain, 0 at the middle, 0.5 half-way into the top fade.
    auto s = quarterSecond();
    s.left = s.right = freeTime (0.0625f);
    s.feedback = 0.0f;
    s.reverse = true;
    Delay delay;
    delay.setSettings (s);
    delay.prepare (rate);
    std::vector<float> left (12000, 1.0f), right (12000, 1.0f);
    delay.process (left.data(), right.data(), 12000);
    EXPECT_FLOAT_EQ (left[7501], 1.0f);  // j = 4500
    EXPECT_FLOAT_EQ (left[9001], 0.0f);  // j = 3000, the middle
    EXPECT_FLOAT_EQ (left[6151], 0.5f);  // j = 5850: (6000 - 5850) / 300
    EXPECT_FLOAT_EQ (right[7501], 1.0f);

    // Switching reverse off empties every line: silence in gives silence out.
    s.reverse = false;
    s.feedback = 0.9f;
    delay.setSettings (s);
    std::fill (left.begin(), left.end(), 0.0f);
    std::fill (right.begin(), right.end(), 0.0f);
    delay.process (left.data(), right.data(), 12000);
    EXPECT_TRUE (echoesOf (left).empty());
    EXPECT_TRUE (echoesOf (right).empty());
}

TEST (Delay, ModulationSwingsTheTimeByUpToTwoMilliseconds)
{
    // 100 ms (4800 samples), depth 1 at 1 Hz: the depth glides to min(0.5 * 4800, 48000 / 500)
    // = 96 samples, so after two seconds the repeats of an impulse train land 4800 +- 96
    // samples after their impulses as the sine turns.
    auto s = quarterSecond();
    s.left = s.right = freeTime (0.1f);
    s.feedback = 0.0f;
    s.modDepth = 1.0f;
    s.modRate = 1.0f;
    Delay delay;
    delay.setSettings (s);
    delay.prepare (rate);
    const int settle = 2 * 48000, length = settle + 48000 + 6000;
    std::vector<float> left ((size_t) length, 0.0f), right ((size_t) length, 0.0f);
    for (int t = settle; t < settle + 48000; t += 1000)
        left[(size_t) t] = 1.0f;
    delay.process (left.data(), right.data(), length);

    int shortest = 1 << 30, longest = 0;
    for (int t = settle; t < settle + 48000; t += 1000)
    {
        const auto window = left.begin() + t + 4600;
        const auto peak = std::max_element (window, window + 400, [] (float a, float b) { return std::abs (a) < std::abs (b); });
        const int delayed = (int) (peak - left.begin()) - t;
        shortest = std::min (shortest, delayed);
        longest = std::max (longest, delayed);
    }
    EXPECT_GE (shortest, 4800 - 97);
    EXPECT_LE (shortest, 4800 - 90);
    EXPECT_GE (longest, 4800 + 90);
    EXPECT_LE (longest, 4800 + 97);
}

TEST (Delay, TimeChangesGlideAndThenLandExactly)
{
    // The glide closes 1/7201 of the distance per sample (1 / (0.15 * 48000 + 1)) and snaps
    // within 0.1 sample: from 12000 samples away that takes ln(120000) * 7201 = 84,200 samples.
    auto s = quarterSecond();
    s.feedback = 0.0f;
    Delay delay;
    delay.setSettings (s);
    delay.prepare (rate);
    std::vector<float> left (150000, 0.0f), right (150000, 0.0f);
    delay.process (left.data(), right.data(), 1000);
    s.left = s.right = freeTime (0.5f);
    delay.setSettings (s);
    left[1000] = 1.0f; // echoes while the time is still moving: somewhere between the two
    left[100000] = 1.0f;
    delay.process (left.data() + 1000, right.data() + 1000, 149000);
    const auto echoes = echoesOf (left);
    ASSERT_FALSE (echoes.empty());
    EXPECT_GT (echoes.front().index, 1000 + 12000);
    EXPECT_LT (echoes.front().index, 1000 + 24000);
    EXPECT_EQ (left[100000 + 24000], 1.0f);
}

TEST (Delay, TailLengthFollowsTheFeedbackMagnitude)
{
    // A repeat period of 0.5 s counts 1.5 times (room for swing): 0.75 s. Repeats until 80 dB
    // down: n = ln 1e-4 / ln g (13.2877 for g = 0.5); the tail is n * 0.75 * 1.25 s, at most
    // 60 s.
    const struct
    {
        DelayMode mode;
        float left, right, feedback, pipoWidth;
        double seconds;
    } cases[] {
        { DelayMode::normal, 0.5f, 0.5f, 0.5f, 1.0f, 13.2877 * 0.75 * 1.25 },  // 12.46 s
        { DelayMode::normal, 0.5f, 0.5f, -0.5f, 1.0f, 13.2877 * 0.75 * 1.25 }, // negative decays alike
        { DelayMode::normal, 0.5f, 0.5f, 0.0f, 1.0f, 0.75 },
        { DelayMode::normal, 0.5f, 0.5f, 1.0f, 1.0f, 60.0 },                   // sustains: the cap
        { DelayMode::normal, 0.5f, 0.5f, -1.0f, 1.0f, 60.0 },
        { DelayMode::normal, 0.5f, 0.5f, 0.95f, 1.0f, 60.0 },                  // 179.6 repeats: past the cap
        // Either side longer: the longer time with |fb| (the shorter side, 0.5^0.25 every
        // 0.125 s, falls as fast per second).
        { DelayMode::normal, 0.125f, 0.5f, 0.5f, 1.0f, 13.2877 * 0.75 * 1.25 },
        { DelayMode::normal, 0.5f, 0.125f, 0.5f, 1.0f, 13.2877 * 0.75 * 1.25 },
        // Classic ping-pong fixes one gain at 1: a loop crosses both sides in 1 s (1.5 s with
        // swing room) and passes 1 * 0.5.
        { DelayMode::classicPingPong, 0.5f, 0.5f, 0.5f, 0.3f, 13.2877 * 1.5 * 1.25 },
        // Tap repeats at the right time and adds its input tap (1.5 times the left time) once.
        { DelayMode::tap, 0.5f, 0.5f, 0.5f, 1.0f, 13.2877 * 0.75 * 1.25 + 0.75 },
        { DelayMode::tap, 0.125f, 0.5f, 0.5f, 1.0f, 13.2877 * 0.75 * 1.25 + 0.1875 },
    };
    for (const auto& c : cases)
    {
        auto s = quarterSecond();
        s.left = freeTime (c.left);
        s.right = freeTime (c.right);
        s.mode = c.mode;
        s.feedback = c.feedback;
        s.pipoWidth = c.pipoWidth;
        Delay delay;
        delay.setSettings (s);
        delay.prepare (rate);
        EXPECT_EQ (delay.getTailLengthSeconds(), 0.0); // before the first block
        std::vector<float> left (64), right (64);
        delay.process (left.data(), right.data(), 64);
        EXPECT_NEAR (delay.getTailLengthSeconds(), c.seconds, 1e-3) << (int) c.mode << " " << c.left << "/" << c.right << " " << c.feedback;
    }
}

DelaySettings randomSettings (Random15& random)
{
    const auto unit = [&] { return (float) random.nextUnit(); };
    const auto signedUnit = [&] { return 2.0f * unit() - 1.0f; };
    const auto time = [&]
    {
        DelayTime t;
        t.sync = (DelaySync) (random.next() % 4);
        t.freeSeconds = 5.0f * unit();
        t.division = random.next() % 7;
        return t;
    };
    DelaySettings s;
    s.mode = (DelayMode) (random.next() % 4);
    s.reverse = random.next() % 3 == 0;
    s.disableClipping = random.next() % 4 == 0;
    s.left = time();
    s.right = time();
    s.feedback = signedUnit();
    s.pipoWidth = signedUnit();
    s.haasWidth = signedUnit();
    s.swing = signedUnit();
    s.feel = signedUnit();
    s.accent = signedUnit();
    s.modDepth = unit();
    s.modRate = 0.01f + 9.99f * unit();
    // Extremes of the accepted tempo range now and then: 20 bpm stretches the synced times
    // to the cap.
    s.secondsPerBeat = random.next() % 4 == 0 ? 3.0 : 60.0 / (20.0 + 979.0 * unit());
    return s;
}

std::array<EQBand, 4> randomBands (Random15& random)
{
    std::array<EQBand, 4> bands;
    for (auto& band : bands)
        band = { (SVF::EQType) (random.next() % 10), 20.0f + 19980.0f * (float) random.nextUnit(),
                 0.2f + 7.8f * (float) random.nextUnit(), std::exp (0.115129255f * (48.0f * (float) random.nextUnit() - 24.0f)) };
    return bands;
}

TEST (Delay, RandomSettingsStayFiniteAndNeverAllocate)
{
    // A minute at 48 kHz with every setting redrawn each quarter second, the loop moving
    // between the host rate and twice it now and then, as the oversampled feedback path does.
    // Everything was reserved for twice the rate up front.
    Random15 random (17);
    Delay delay;
    delay.setSettings (randomSettings (random));
    delay.reserve (2 * rate);
    delay.prepare (rate);
    const int blockSize = 512;
    const auto noise = randomSignal (blockSize * 2, 3);
    std::vector<float> left (blockSize), right (blockSize);
    size_t allocations = 0;
    float peak = 0.0f;
    for (int block = 0; block < 60 * 48000 / blockSize; ++block)
    {
        std::copy (noise.begin(), noise.begin() + blockSize, left.begin());
        std::copy (noise.begin() + blockSize, noise.end(), right.begin());
        allocation_test::ScopedAllocationCounter counter;
        if (block % 23 == 0)
        {
            delay.setSettings (randomSettings (random));
            delay.updateDecayEq (randomBands (random));
        }
        if (block % 500 == 499)
            delay.prepare (block % 1000 == 999 ? rate : 2 * rate);
        delay.process (left.data(), right.data(), blockSize);
        allocations += counter.count();
        for (int i = 0; i < blockSize; ++i)
        {
            ASSERT_TRUE (std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i])) << "block " << block;
            peak = std::max ({ peak, std::abs (left[(size_t) i]), std::abs (right[(size_t) i]) });
        }
        ASSERT_TRUE (std::isfinite (delay.getTailLengthSeconds()));
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_GT (peak, 0.0f);
}

TEST (Delay, UnpreparedDelayIsSilent)
{
    Delay delay;
    std::vector<float> left (32, 1.0f), right (32, -1.0f);
    delay.process (left.data(), right.data(), 32);
    EXPECT_TRUE (echoesOf (left).empty());
    EXPECT_TRUE (echoesOf (right).empty());
    EXPECT_EQ (delay.getTailLengthSeconds(), 0.0);
}

} // namespace
