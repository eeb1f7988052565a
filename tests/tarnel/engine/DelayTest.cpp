#include "tarnel/engine/Delay.h"

#include "common/dsp/Random15.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <thread>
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

TEST (Delay, SyncedTimesFollowTheDivisionAtEveryTempo)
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
        // Six beats at 20 bpm, the longest the parameters reach: 18 s.
        { 6, DelaySync::dotted, 3.0, 864000 },
        // Past the slowest tempo the host filter takes, the tempo counts as 20 bpm.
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
    // The line holds a quarter second: the first block asks for more, the worker delivers.
    delay.process (left.data() + 1000, right.data() + 1000, 1);
    delay.serviceMemory();
    delay.process (left.data() + 1001, right.data() + 1001, 148999);
    const auto echoes = echoesOf (left);
    ASSERT_FALSE (echoes.empty());
    EXPECT_GT (echoes.front().index, 1000 + 12000);
    EXPECT_LT (echoes.front().index, 1000 + 24000);
    EXPECT_EQ (left[100000 + 24000], 1.0f);
}

void processInBlocks (Delay& delay, Stereo& signal, int from, int to, int blockSize)
{
    for (int start = from; start < to; start += blockSize)
        delay.process (signal.left.data() + start, signal.right.data() + start, std::min (blockSize, to - start));
}

struct TailCase
{
    const char* name;
    DelaySettings settings;
    double seconds;
    int loopLag = 0;        // what the stages in the loops hold a repeat back
    double loopLift = 1.0;  // the most they lift a repeat
    double loopRing = 0.0;  // what they ring on for after a repeat
    double level = 1.0;     // the repeats' level against full scale where they end
    double input = 1.0;     // the most the input reaches
};

// At 48 kHz and 120 bpm. The repeats go in rounds of two line reads, A then B, of each side's
// time in the normal mode (the side that lasts longer sets the tail), of the right time in the
// tap mode, of both times in the ping-pong modes, whose loops cross to the other side and back;
// swing stretches the first read by half its amount. With feedback the rounds go on until what
// both lines give together (twice full scale at accent 0, a read at most full scale with
// clipping on) is 80 dB down, the round under way included: floor (ln (1e-4 / 2) / ln G) + 1
// rounds of gain G, at most 60 s; for g = 0.5 a round of G = 0.25, 8 rounds of 1 s at 0.5 s.
// Without feedback one read comes. Before it the input may wait: the left time in the tap mode,
// a feel offset ahead, the reverse grains, and every repeat passes the Haas lines.
std::vector<TailCase> tailCases()
{
    const auto with = [] (float left, float right, float feedback, auto&& change)
    {
        auto s = quarterSecond();
        s.left = freeTime (left);
        s.right = freeTime (right);
        s.feedback = feedback;
        change (s);
        return s;
    };
    const auto plain = [] (DelaySettings&) {};
    const auto mode = [] (DelayMode m) { return [m] (DelaySettings& s) { s.mode = m; }; };
    const auto haas = [] (float width) { return [width] (DelaySettings& s) { s.haasWidth = width; }; };
    const auto reverse = [] (DelayMode m) { return [m] (DelaySettings& s) { s.mode = m; s.reverse = true; }; };
    const auto classic = [] (float width, float swing = 0.0f)
    {
        return [width, swing] (DelaySettings& s)
        {
            s.mode = DelayMode::classicPingPong;
            s.pipoWidth = width;
            s.swing = swing;
        };
    };
    return {
        { "0.5 s, feedback 0.5", with (0.5f, 0.5f, 0.5f, plain), 8 * 1.0 }, // ln 5e-5 / ln 0.25 = 7.14
        { "negative feedback decays alike", with (0.5f, 0.5f, -0.5f, plain), 8 * 1.0 },
        { "no feedback", with (0.5f, 0.5f, 0.0f, plain), 0.5 },
        { "feedback 1 sustains: the cap", with (0.5f, 0.5f, 1.0f, plain), 60.0 },
        { "feedback -1", with (0.5f, 0.5f, -1.0f, plain), 60.0 },
        { "feedback 0.95: 179.6 repeats, past the cap", with (0.5f, 0.5f, 0.95f, plain), 60.0 },
        // Either side longer: the longer time with |fb| (the shorter side, 0.5^0.25 every
        // 0.125 s, falls as fast per second: 29 rounds of 0.25 s).
        { "left shorter", with (0.125f, 0.5f, 0.5f, plain), 8 * 1.0 },
        { "right shorter", with (0.5f, 0.125f, 0.5f, plain), 8 * 1.0 },
        // Classic ping-pong fixes one gain at 1: a loop crosses both sides in 1 s and passes
        // 1 * 0.5, its first read full scale: floor (ln 5e-5 / ln 0.5) + 1 = 15 rounds.
        { "classic ping-pong", with (0.5f, 0.5f, 0.5f, [] (DelaySettings& s) { s.mode = DelayMode::classicPingPong; s.pipoWidth = 0.3f; }),
          15 * 1.0 },
        { "tap", with (0.5f, 0.5f, 0.5f, mode (DelayMode::tap)), 8 * 1.0 + 0.5 },
        { "tap, left shorter", with (0.125f, 0.5f, 0.5f, mode (DelayMode::tap)), 8 * 1.0 + 0.125 },
        // Without feedback the tap still takes the input in after the left time: 0.25 + 1.
        { "tap 1 s / 0.25 s, no feedback", with (1.0f, 0.25f, 0.0f, mode (DelayMode::tap)), 0.25 + 1.0 },
        // Grains of two times (96000 samples): a grain holds its input up to 96000 samples, and
        // the first repeat is shortened by half of it, less a sample: 1 + 48001 / 48000.
        { "reverse 1 s", with (1.0f, 1.0f, 0.0f, reverse (DelayMode::normal)), 1.0 + 48001.0 / 48000.0 },
        // In ping-pong the grains of both sides (96000 and 9600) reach both lines: the left
        // grain's whole length, less half the right one's, and a sample: 1 + 91201 / 48000.
        { "ping-pong and reverse, 1 s / 0.1 s", with (1.0f, 0.1f, 0.0f, reverse (DelayMode::pingPong)), 1.0 + 91201.0 / 48000.0 },
        // Feel 1 at 120 bpm writes the input a sixteenth (6000 samples) ahead; swing 1 draws
        // the first repeat out to 1.5 times the time.
        { "swing 1, feel 1, 1 s", with (1.0f, 1.0f, 0.0f, [] (DelaySettings& s) { s.swing = 1.0f; s.feel = 1.0f; }), 1.5 + 0.125 },
        // With feedback a round of two reads takes twice the time whatever the swing: 8 rounds
        // of 1 s. Without, only line A reads, at the time stretched or shortened by half the
        // swing: 0.5 * (1 - 0.3).
        { "swing 0.5, feedback 0.5", with (0.5f, 0.5f, 0.5f, [] (DelaySettings& s) { s.swing = 0.5f; }), 8 * 1.0 },
        { "swing -0.6, no feedback", with (0.5f, 0.5f, 0.0f, [] (DelaySettings& s) { s.swing = -0.6f; }), 0.35 },
        // Accent 1 halves line B's repeats: both lines give 1.5, ln (1e-4 / 1.5) / ln 0.25 = 6.94.
        { "accent 1, feedback 0.5", with (0.5f, 0.5f, 0.5f, [] (DelaySettings& s) { s.accent = 1.0f; }), 7 * 1.0 },
        // Unclipped, a long loud input builds a loop of 0.5 a read up to 1 / (1 - 0.25) of full
        // scale, the lines together 2.6667: ln (1e-4 / 2.6667) / ln 0.25 = 7.35, 8 rounds; a loop
        // of 0.95 a read up to 10.256 each: 120 rounds of 0.5 s, the cap (clipped: 97 rounds).
        { "clipping off, feedback 0.5", with (0.5f, 0.5f, 0.5f, [] (DelaySettings& s) { s.disableClipping = true; }), 8 * 1.0 },
        { "clipping off, feedback 0.95", with (0.25f, 0.25f, 0.95f, [] (DelaySettings& s) { s.disableClipping = true; }), 60.0 },
        { "feel -1 only shortens", with (1.0f, 1.0f, 0.0f, [] (DelaySettings& s) { s.feel = -1.0f; }), 1.0 },
        // A Haas width of 1 makes lines of 1200 slots, which delay by 1198 samples.
        { "Haas -1, 10 ms", with (0.01f, 0.01f, 0.0f, haas (-1.0f)), 0.01 + 1198.0 / 48000.0 },
        { "Haas 1, 10 ms", with (0.01f, 0.01f, 0.0f, haas (1.0f)), 0.01 + 1198.0 / 48000.0 },
        // ln 5e-5 / ln 0.01 = 2.15: 3 rounds of 10 ms.
        { "Haas 1, 5 ms, feedback 0.1", with (0.005f, 0.005f, 0.1f, haas (1.0f)), 3 * 0.01 + 1198.0 / 48000.0 },
        // Without feedback a ping-pong loop gives one read, of the longer time.
        { "Haas in ping-pong: bypassed", with (0.01f, 0.01f, 0.0f, [] (DelaySettings& s) { s.mode = DelayMode::pingPong; s.haasWidth = 1.0f; }), 0.01 },
        // Classic ping-pong without feedback still holds one gain at 1: a repeat crosses once,
        // the right line then the left where the left gain is held (width 0 or more), the left
        // then the right where the right one is: both times, whichever is longer. Swing 0.5
        // stretches the first read by a quarter and shortens the second as much, 0.125 s / 0.5 s:
        // 0.625 + 0.09375 with the left gain held; with the right one 0.15625 + 0.375 = 0.53125,
        // shorter than the right line's own first read, 0.625. The modulation lengthens both
        // reads, and a loop stage rings on after the second.
        { "classic ping-pong, no feedback", with (0.25f, 0.25f, 0.0f, classic (0.0f)), 0.5 },
        { "classic ping-pong, no feedback, 0.1 s / 0.4 s", with (0.1f, 0.4f, 0.0f, classic (0.0f)), 0.5 },
        { "classic ping-pong, no feedback, 0.4 s / 0.1 s", with (0.4f, 0.1f, 0.0f, classic (0.0f)), 0.5 },
        { "classic ping-pong, no feedback, width -0.3", with (0.1f, 0.4f, 0.0f, classic (-0.3f)), 0.5 },
        { "classic ping-pong, no feedback, swing 0.5", with (0.125f, 0.5f, 0.0f, classic (0.0f, 0.5f)), 0.71875 },
        { "classic ping-pong, no feedback, swing 0.5, width -0.3", with (0.125f, 0.5f, 0.0f, classic (-0.3f, 0.5f)), 0.625 },
        { "classic ping-pong, no feedback, modulation 0.5",
          with (0.25f, 0.25f, 0.0f, [] (DelaySettings& s) { s.mode = DelayMode::classicPingPong; s.modDepth = 0.5f; }), 0.5 + 2 * 0.001 },
        { "classic ping-pong, no feedback, a loop stage's ring", with (0.01f, 0.01f, 0.0f, classic (0.0f)), (960 + 4800) / 48000.0, 0, 1.0, 4800 },
        // The modulation lengthens each line read by up to 2 ms at depth 1.
        { "modulation 1, no feedback", with (0.25f, 0.25f, 0.0f, [] (DelaySettings& s) { s.modDepth = 1.0f; }), 0.25 + 0.002 },
        { "modulation 0.5 in ping-pong, no feedback", with (0.25f, 0.25f, 0.0f, [] (DelaySettings& s) { s.mode = DelayMode::pingPong; s.modDepth = 0.5f; }),
          0.25 + 0.001 },
        // The loop effects may hold each line read back, here by 4096 samples: 8 rounds of two
        // reads of 480 + 4096 samples.
        { "a loop effect's lag, 10 ms, feedback 0.5", with (0.01f, 0.01f, 0.5f, plain), 16 * (480 + 4096) / 48000.0, 4096 },
        { "a loop effect's lag in ping-pong, no feedback", with (0.01f, 0.01f, 0.0f, mode (DelayMode::pingPong)), (480 + 4096) / 48000.0, 4096 },
        // What lifts each line read slows the fall: 0.5 * 1.5 = 0.75 a read, 0.5625 a round,
        // ln 5e-5 / ln 0.5625 = 17.21: 18 rounds of 1 s.
        { "a loop lifting by 1.5, feedback 0.5", with (0.5f, 0.5f, 0.5f, plain), 18 * 1.0, 0, 1.5 },
        // A ping-pong round reads two lines: 1 * 0.5 * 1.2^2 = 0.72, its first read lifted to
        // 1.2: ln (1e-4 / 2.4) / ln 0.72 = 30.67, 31 rounds of 1 s.
        { "classic ping-pong lifted by 1.2", with (0.5f, 0.5f, 0.5f, [] (DelaySettings& s) { s.mode = DelayMode::classicPingPong; s.pipoWidth = 0.3f; }),
          31 * 1.0, 0, 1.2 },
        // Every read passes the loop's stages, the first after a long input's end too: lowered
        // to 0.1, a line holding 1 + 0.9 gives at most 0.19, and the rounds of
        // (0.9 * 0.1)^2 = 0.0081 fall from 2 * 0.19 in ln (1e-4 / 0.38) / ln 0.0081 = 1.71: 2
        // rounds of 1 s. Lifted by 1.2 and clamped, the first read is full scale: 0.6 a read,
        // ln 5e-5 / ln 0.36 = 9.69, 10 rounds; unclipped the lines build up to 1 / (1 - 0.36),
        // lifted to 1.875: ln (1e-4 / 3.75) / ln 0.36 = 10.31, 11 rounds.
        { "a loop lowering to 0.1, feedback 0.9", with (0.5f, 0.5f, 0.9f, plain), 2 * 1.0, 0, 0.1 },
        { "a loop lifting by 1.2, feedback 0.5", with (0.5f, 0.5f, 0.5f, plain), 10 * 1.0, 0, 1.2 },
        { "a loop lifting by 1.2, clipping off", with (0.5f, 0.5f, 0.5f, [] (DelaySettings& s) { s.disableClipping = true; }), 11 * 1.0, 0, 1.2 },
        { "feedback 0.5 lifted by 2 sustains: the cap", with (0.5f, 0.5f, 0.5f, plain), 60.0, 0, 2.0 },
        // The shorter side passes the loop effects more often than the longer one. 0.25 s / 0.5 s
        // lifted by 1.1: 0.5^0.5 * 1.1 = 0.77782 a read, ln 5e-5 / ln 0.60500 = 19.7, 20 rounds
        // of 0.5 s (the longer side: 0.55 a read, 9 rounds of 1 s).
        { "the shorter side lifted more often lasts longer", with (0.25f, 0.5f, 0.5f, plain), 20 * 0.5, 0, 1.1 },
        { "the shorter side lifted past 1 sustains", with (0.125f, 0.5f, 0.5f, plain), 60.0, 0, 1.5 },
        // 10 ms / 100 ms held back by 4096 samples a read: the shorter side's 0.5^0.1 makes
        // ln 5e-5 / ln 0.5^0.2 = 71.4, 72 rounds of two reads of 480 + 4096 samples (the longer
        // side: 8 rounds of two of 4800 + 4096).
        { "the shorter side held back more often lasts longer", with (0.01f, 0.1f, 0.5f, plain), 144 * (480 + 4096) / 48000.0, 4096 },
        // A loop stage's ring counts once, from the first line read (480 samples at 10 ms):
        // 480 + 48000 samples outlast the 16 * 480 of the echoes; not the reverse.
        { "a loop stage's ring outlasts short echoes", with (0.01f, 0.01f, 0.5f, plain), (480 + 48000) / 48000.0, 0, 1.0, 48000 },
        { "long echoes outlast a loop stage's ring", with (0.5f, 0.5f, 0.5f, plain), 8 * 1.0, 0, 1.0, 48000 },
        // In the tap mode the first line read comes after the right time, after the left one's
        // lead: 1 + 0.25 + 0.1.
        { "a ring in the tap mode", with (1.0f, 0.25f, 0.0f, mode (DelayMode::tap)), 1.0 + 0.25 + 0.1, 0, 1.0, 4800 },
        // Repeats that reach the output 20 dB down (or whose gate is 20 dB above the floor)
        // fall less: ln 5e-4 / ln 0.25 = 5.48, 6 rounds. At 1e-4 and below only the round under
        // way counts; a level above full scale needs more: ln 5e-6 / ln 0.25 = 8.80, 9 rounds.
        { "repeats 20 dB down", with (0.5f, 0.5f, 0.5f, plain), 6 * 1.0, 0, 1.0, 0.0, 0.1 },
        { "repeats at the floor", with (0.5f, 0.5f, 0.5f, plain), 1.0, 0, 1.0, 0.0, 1e-4 },
        { "repeats 20 dB up", with (0.5f, 0.5f, 0.5f, plain), 9 * 1.0, 0, 1.0, 0.0, 10.0 },
        // Unclipped, the lines build up from what the input reaches: at feedback 0.7 a round of
        // 0.49 holds 1 / 0.51 of it, both lines 3.9216 from a full-scale input, 15.686 from one
        // four times as loud: ln (1e-4 / 3.9216) / ln 0.49 = 14.83, 15 rounds of 0.5 s, and
        // ln (1e-4 / 15.686) / ln 0.49 = 16.77, 17 rounds.
        { "unclipped, full-scale input", with (0.25f, 0.25f, 0.7f, [] (DelaySettings& s) { s.disableClipping = true; }), 15 * 0.5 },
        { "unclipped, input 12 dB up", with (0.25f, 0.25f, 0.7f, [] (DelaySettings& s) { s.disableClipping = true; }), 17 * 0.5, 0, 1.0, 0.0, 1.0, 4.0 },
        { "a sustaining loop sustains at any level", with (0.5f, 0.5f, 1.0f, plain), 60.0, 0, 1.0, 0.0, 0.01 },
        { "one repeat at any level", with (0.5f, 0.5f, 0.0f, plain), 0.5, 0, 1.0, 0.0, 0.01 },
    };
}

TEST (Delay, TailCoversEveryDelayOnTheEchoPath)
{
    for (const auto& c : tailCases())
        EXPECT_NEAR (Delay::tailLengthSeconds (c.settings, rate, c.loopLag, c.loopLift, c.loopRing, c.level, c.input), c.seconds, 1e-4) << c.name;
    // The same seconds at another rate, none at no rate.
    EXPECT_NEAR (Delay::tailLengthSeconds (tailCases().front().settings, 2 * rate, 0), 8.0, 1e-4);
    EXPECT_EQ (Delay::tailLengthSeconds (tailCases().front().settings, 0.0, 0), 0.0);
}

TEST (Delay, EchoesEndBeforeTheTail)
{
    // Two and a half seconds of noise, then silence: the last output sample above -86 dBFS
    // comes before the tail has passed, counted from the first silent input sample.
    const float quiet = std::pow (10.0f, -86.0f / 20.0f);
    const int noiseLength = 120000;
    for (const auto& c : tailCases())
    {
        const double tail = Delay::tailLengthSeconds (c.settings, rate, 0);
        if (tail >= 60.0 || c.loopLag > 0 || c.loopLift != 1.0 || c.loopRing > 0.0 || c.level != 1.0 || c.input != 1.0)
            continue; // sustains, needs a loop effect or a level the delay alone does not set
        const int length = noiseLength + (int) (tail * rate) + 24000;
        Stereo signal { randomSignal ((size_t) length, 12), randomSignal ((size_t) length, 13) };
        std::fill (signal.left.begin() + noiseLength, signal.left.end(), 0.0f);
        std::fill (signal.right.begin() + noiseLength, signal.right.end(), 0.0f);
        Delay delay;
        delay.setSettings (c.settings);
        delay.prepare (rate);
        processInBlocks (delay, signal, 0, length, 512);
        int last = -1;
        for (int i = noiseLength; i < length; ++i)
            if (std::abs (signal.left[(size_t) i]) > quiet || std::abs (signal.right[(size_t) i]) > quiet)
                last = i - noiseLength;
        EXPECT_GE (last, 0) << c.name << ": no echo after the noise";
        EXPECT_LT (last, tail * rate) << c.name;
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
    // A worker thread allocates the longer lines the settings ask for while the blocks run.
    Random15 random (17);
    Delay delay;
    auto settings = randomSettings (random);
    delay.setSettings (settings);
    delay.reserve (2 * rate);
    delay.prepare (rate);
    std::atomic<bool> stop { false };
    std::thread worker ([&]
    {
        while (! stop.load())
        {
            delay.serviceMemory();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });
    const int blockSize = 512;
    const auto noise = randomSignal (blockSize * 2, 3);
    std::vector<float> left (blockSize), right (blockSize);
    size_t allocations = 0;
    float peak = 0.0f;
    int failedBlock = -1;
    for (int block = 0; block < 60 * 48000 / blockSize && failedBlock < 0; ++block)
    {
        std::copy (noise.begin(), noise.begin() + blockSize, left.begin());
        std::copy (noise.begin() + blockSize, noise.end(), right.begin());
        allocation_test::ScopedAllocationCounter counter;
        if (block % 23 == 0)
        {
            settings = randomSettings (random);
            delay.setSettings (settings);
            delay.updateDecayEq (randomBands (random));
        }
        if (block % 500 == 499)
            delay.setRate (block % 1000 == 999 ? rate : 2 * rate);
        delay.process (left.data(), right.data(), blockSize);
        allocations += counter.count();
        for (int i = 0; i < blockSize; ++i)
        {
            if (! std::isfinite (left[(size_t) i]) || ! std::isfinite (right[(size_t) i]))
                failedBlock = block;
            peak = std::max ({ peak, std::abs (left[(size_t) i]), std::abs (right[(size_t) i]) });
        }
        if (! std::isfinite (Delay::tailLengthSeconds (settings, rate, 0)))
            failedBlock = block;
    }
    stop = true;
    worker.join();
    EXPECT_EQ (failedBlock, -1);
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
}

// Serves a delay's memory requests on a thread of its own while it lives, as the plug-in's
// worker does.
class MemoryWorker
{
public:
    explicit MemoryWorker (Delay& d)
        : thread ([this, &d]
                  {
                      while (! stop.load())
                      {
                          d.serviceMemory();
                          std::this_thread::sleep_for (std::chrono::milliseconds (1));
                      }
                  })
    {
    }
    ~MemoryWorker()
    {
        stop = true;
        thread.join();
    }

private:
    std::atomic<bool> stop { false };
    std::thread thread;
};

TEST (Delay, LinesHoldWhatTheSettingsNeed)
{
    // At 48 kHz a quarter second is 12000 samples: the lines hold 1.5 times the longer time
    // (swing room), the feel offset, 96 samples of modulation (2 ms) and 4 of read margin. The
    // taps hold the left time and a sample, the grains two of the longer time shortened by
    // swing. All of it for the rate the delay runs at: not for the oversampled loop it may
    // move to (reserved for with the host rate twice over), nor for a rate prepared before.
    struct Case
    {
        const char* name;
        DelaySettings settings;
        double preparedBefore; // 0: none
        DelayMemory::Sizes sizes;
    };
    auto tap = quarterSecond();
    tap.mode = DelayMode::tap;
    tap.left = freeTime (0.125f);
    auto reversed = quarterSecond();
    reversed.reverse = true;
    reversed.swing = 0.5f;
    auto felt = quarterSecond();
    felt.feel = 0.5f; // 3000 samples at 120 bpm
    auto longest = quarterSecond();
    longest.left = syncedTime (6, DelaySync::dotted);
    longest.secondsPerBeat = 3.0;
    const Case cases[] = {
        { "quarter second", quarterSecond(), 0.0, { 18100, 0, 0 } },
        { "after 192 kHz", quarterSecond(), 192000.0, { 18100, 0, 0 } },
        { "tap", tap, 0.0, { 18100, 6001, 0 } },
        { "reverse with swing 0.5", reversed, 0.0, { 18100, 0, 18000 } },
        { "reverse with swing 0.5 after 192 kHz", reversed, 192000.0, { 18100, 0, 18000 } },
        { "feel 0.5", felt, 0.0, { 21100, 0, 0 } },
        { "1/1 dotted at 20 bpm", longest, 0.0, { 1296100, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        Delay delay;
        delay.setSettings (c.settings);
        if (c.preparedBefore > 0.0)
        {
            delay.reserve (2 * c.preparedBefore);
            delay.prepare (c.preparedBefore);
        }
        delay.reserve (2 * rate);
        delay.prepare (rate);
        EXPECT_TRUE (delay.getHeldSizes() == c.sizes) << c.name << ": " << delay.getHeldSizes().line << " "
                                                      << delay.getHeldSizes().tap << " " << delay.getHeldSizes().reverse;
    }
}

TEST (Delay, AFasterRateGrowsTheLinesAsALongerTimeDoes)
{
    // Lines for 1 s at 48 kHz, then the loop moves to twice the rate, as it does when the
    // saturation goes into it: the delay starts again, empty, on the 96000-sample time. Until
    // the worker delivers, the lines hold 0.5 s of it. Storage taken before a repeat could
    // have come out lets the times jump to those set, so the first repeat lands on 1 s.
    auto s = quarterSecond();
    s.left = s.right = freeTime (1.0f);
    s.feedback = 0.0f;
    Delay delay;
    delay.setSettings (s);
    delay.reserve (2 * rate);
    delay.prepare (rate);
    Stereo signal { randomSignal (200000, 6), randomSignal (200000, 8) };
    processInBlocks (delay, signal, 0, 2048, 512);
    delay.setRate (2 * rate);
    std::fill (signal.left.begin() + 2048, signal.left.end(), 0.0f);
    std::fill (signal.right.begin() + 2048, signal.right.end(), 0.0f);
    signal.left[8192] = 1.0f;
    processInBlocks (delay, signal, 2048, 2560, 512);
    EXPECT_FALSE (delay.playsTimesAsSet());
    EXPECT_EQ (delay.getHeldSizes().line, 72100) << "what 1 s at 48 kHz needs";

    // The lines take it once they have emptied, a slice per block.
    delay.serviceMemory();
    processInBlocks (delay, signal, 2560, 8192, 512);
    EXPECT_TRUE (delay.playsTimesAsSet());
    EXPECT_EQ (delay.getHeldSizes().line, 144196) << "1.5 * 96000 + 192 of modulation + 4";
    processInBlocks (delay, signal, 8192, 200000, 512);
    expectEchoes (std::vector<float> (signal.left.begin() + 8192, signal.left.end()), { { 96000, 1.0f } }, "at twice the rate");
}

TEST (Delay, EveryTimeTheParametersReachPlaysAsSet)
{
    // Every division and kind at the slowest and the fastest tempo, and the longest free time:
    // the first repeat of an impulse lands on the time. 1/1 dotted at 20 bpm is 18 s, also at
    // the highest rate the loop runs at (13,824,000 samples at 768 kHz), where swing 1 draws
    // the first repeat out to 1.5 times that.
    struct Case
    {
        DelayTime time;
        double secondsPerBeat;
        double loopRate = rate;
        float swing = 0.0f;
    };
    std::vector<Case> cases;
    for (const double bpm : { 20.0, 999.0 })
        for (int division = 0; division < delayDivisionCount; ++division)
            for (const auto sync : { DelaySync::straight, DelaySync::triplet, DelaySync::dotted })
                cases.push_back ({ syncedTime (division, sync), 60.0 / bpm });
    cases.push_back ({ freeTime (5.0f), 0.5 }); // the free time's top
    cases.push_back ({ syncedTime (6, DelaySync::dotted), 3.0, Delay::highestRate });
    cases.push_back ({ syncedTime (6, DelaySync::dotted), 3.0, Delay::highestRate, 1.0f });
    for (const auto& c : cases)
    {
        auto s = quarterSecond();
        s.left = s.right = c.time;
        s.feedback = 0.0f;
        s.swing = c.swing;
        s.secondsPerBeat = c.secondsPerBeat;
        Delay delay;
        delay.setSettings (s);
        delay.prepare (c.loopRate);
        const int time = c.time.sync == DelaySync::rateHz
                             ? (int) std::ceil (c.time.freeSeconds * c.loopRate)
                             : (int) std::ceil (syncedBeats (c.time.division, (int) c.time.sync) * c.secondsPerBeat * c.loopRate);
        const int expected = (int) (time * (1.0 + 0.5 * c.swing));
        Stereo signal { std::vector<float> ((size_t) expected + 2), std::vector<float> ((size_t) expected + 2) };
        signal.left[0] = 1.0f;
        processInBlocks (delay, signal, 0, expected + 2, 4096);
        expectEchoes (signal.left, { { expected, 1.0f } }, std::to_string (c.secondsPerBeat) + " s per beat, division "
                                                               + std::to_string (c.time.division) + " kind "
                                                               + std::to_string ((int) c.time.sync) + " at "
                                                               + std::to_string (c.loopRate) + " Hz, swing "
                                                               + std::to_string (c.swing));
        EXPECT_TRUE (delay.playsTimesAsSet());
    }
}

TEST (Delay, PlaysTheLongestTimeItHoldsUntilLongerLinesArrive)
{
    // Lines for a quarter second (12000 samples, 18100 slots); the time goes to a second. Until
    // the worker delivers, the repeats come after the longest time the lines hold:
    // floor((18100 - 96 - 4) / 1.5) = 12000. Then the time glides to 48000 and lands there.
    // A 100 Hz sine goes through (feedback 0): no jump bigger than its steepest step, stretched
    // by the glide, ever shows in the output.
    auto s = quarterSecond();
    s.feedback = 0.0f;
    Delay delay;
    delay.setSettings (s);
    delay.prepare (rate);
    const int length = 200000;
    Stereo signal { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
    for (int i = 0; i < 19200; ++i) // 40 whole periods
        signal.right[(size_t) i] = 0.5f * std::sin (6.2831853f * 100.0f * (float) i / (float) rate);
    signal.left[1000] = 1.0f;
    processInBlocks (delay, signal, 0, 512, 512);
    s.left = s.right = freeTime (1.0f);
    delay.setSettings (s);
    processInBlocks (delay, signal, 512, 14000, 512);
    EXPECT_FALSE (delay.playsTimesAsSet());
    EXPECT_EQ (signal.left[13000], 1.0f) << "the longest time held";

    delay.serviceMemory();
    processInBlocks (delay, signal, 14000, 150000, 512);
    EXPECT_TRUE (delay.playsTimesAsSet());
    float steepest = 0.0f;
    for (int i = 1; i < 150000; ++i)
        steepest = std::max (steepest, std::abs (signal.right[(size_t) i] - signal.right[(size_t) i - 1]));
    EXPECT_LT (steepest, 0.1f);

    for (int i = 150000; i < length; ++i)
        signal.left[(size_t) i] = signal.right[(size_t) i] = 0.0f;
    signal.left[150000] = 1.0f;
    processInBlocks (delay, signal, 150000, length, 512);
    EXPECT_EQ (signal.left[198000], 1.0f);
}

TEST (Delay, AReverseSwitchedOffHoldsUpNoStorage)
{
    // Switching reverse off empties the delay, grains included; then the times grow, or the
    // tap mode (whose input taps need storage) comes on. The worker's delivery is taken once
    // the lines have emptied, a slice per block: within a few blocks the times play as set.
    auto longer = quarterSecond();
    longer.left = longer.right = freeTime (1.0f);
    auto tap = quarterSecond();
    tap.mode = DelayMode::tap;
    tap.left = freeTime (0.125f);
    for (const auto& [name, after] : { std::pair { "longer times", longer }, std::pair { "tap", tap } })
    {
        auto s = quarterSecond();
        s.reverse = true;
        Delay delay;
        delay.setSettings (s);
        delay.prepare (rate);
        auto signal = Stereo { randomSignal (48000, 2), randomSignal (48000, 3) };
        processInBlocks (delay, signal, 0, 24000, 512);
        s.reverse = false;
        delay.setSettings (s);
        processInBlocks (delay, signal, 24000, 24512, 512);
        delay.setSettings (after);
        processInBlocks (delay, signal, 24512, 25024, 512);
        EXPECT_FALSE (delay.playsTimesAsSet()) << name;
        delay.serviceMemory();
        processInBlocks (delay, signal, 25024, 48000, 512);
        EXPECT_TRUE (delay.playsTimesAsSet()) << name;
    }
}

TEST (Delay, ADeliveryOnItsWayIsNotMadeAgain)
{
    // Lines for 4 s (288100 slots); reverse goes on with 5 s times. Switching reverse empties
    // the lines a slice per block, and until they are empty the worker's delivery waits: four
    // lines of 432150 slots (1.5 times the 4 s lines) and two grains of 480000. 40 ms later the
    // swing goes to 0.5, whose grains (360000) fit in those on their way: nothing more is
    // asked. Or the times go to 5.5 s, whose lines fit too and whose grains (528000) do not:
    // only grains are made (720000, 1.5 times those on their way). The worker, counted here,
    // makes each buffer once: a holder, four lines and two grains, then for 5.5 s a holder and
    // two grains.
    struct Case
    {
        const char* name;
        float swing, seconds;
        size_t allocations;
    };
    const Case cases[] = { { "swing 0.5", 0.5f, 5.0f, 1 + 4 + 2 }, { "5.5 s", 0.0f, 5.5f, 1 + 4 + 2 + 1 + 2 } };
    for (const auto& c : cases)
    {
        auto s = quarterSecond();
        s.left = s.right = freeTime (4.0f);
        Delay delay;
        delay.setSettings (s);
        delay.prepare (rate);
        size_t made = 0;
        std::vector<float> left (64), right (64);
        const auto play = [&] (int blocks)
        {
            for (int b = 0; b < blocks; ++b)
            {
                delay.process (left.data(), right.data(), 64);
                allocation_test::ScopedAllocationCounter worker;
                delay.serviceMemory();
                made += worker.count();
            }
        };
        play (1);
        s.reverse = true;
        s.left = s.right = freeTime (5.0f);
        delay.setSettings (s);
        play (30);
        ASSERT_EQ (delay.getHeldSizes().line, 288100) << c.name << ": the delivery waits for the lines to empty";
        s.swing = c.swing;
        s.left = s.right = freeTime (c.seconds);
        delay.setSettings (s);
        play (500);
        EXPECT_EQ (made, c.allocations) << c.name;
        EXPECT_EQ (delay.getHeldSizes().line, 432150) << c.name;
        EXPECT_TRUE (delay.playsTimesAsSet()) << c.name;
    }
}

TEST (Delay, OfflineBlocksWaitForTheirLines)
{
    // Told that nothing waits for the audio, a block whose times need longer lines waits for
    // the worker, so the repeats follow the new time from the first block.
    auto s = quarterSecond();
    s.feedback = 0.5f;
    Delay delay;
    delay.setSettings (s);
    delay.prepare (rate);
    delay.setWaitsForMemory (true);
    MemoryWorker worker (delay);
    Stereo signal { std::vector<float> (130000), std::vector<float> (130000) };
    processInBlocks (delay, signal, 0, 1024, 512);
    s.left = s.right = freeTime (1.25f);
    delay.setSettings (s);
    delay.clear();
    signal.left[1024] = 1.0f;
    processInBlocks (delay, signal, 1024, 130000, 512);
    expectEchoes (signal.left, { { 61024, 1.0f }, { 121024, 0.5f } }, "offline");
}

struct HistoryCase
{
    const char* name;
    DelaySettings settings;
};

std::vector<HistoryCase> historyCases()
{
    // Feedback 1 keeps the left gain at 1 whatever the right time, so the left side sounds the
    // same whether its lines are long from the start or move to longer ones on the way.
    auto plain = quarterSecond();
    plain.left = freeTime (0.05f);
    plain.right = freeTime (0.05f);
    plain.feedback = 1.0f;
    auto ahead = plain;
    ahead.feel = 0.1f;
    ahead.secondsPerBeat = 0.6;
    auto behind = plain;
    behind.feel = -0.1f;
    auto swung = plain;
    swung.swing = 0.4f;
    auto modulated = plain;
    modulated.modDepth = 0.5f;
    modulated.modRate = 3.0f;
    return { { "plain", plain }, { "feel ahead", ahead }, { "feel behind", behind }, { "swing", swung }, { "modulated", modulated } };
}

TEST (Delay, MovingToLongerLinesKeepsTheHistory)
{
    // The reference holds lines for a 2 s right time from the start. The other starts with
    // lines for 50 ms, and the right time goes to 2 s after a second of noise on the left: the
    // lines move to longer storage and copy their history a slice per block (while the
    // left repeats keep coming out of it). The left output stays the same, sample for sample.
    const auto noise = randomSignal (48000, 9);
    for (const auto& c : historyCases())
    {
        auto longRight = c.settings;
        longRight.right = freeTime (2.0f);
        const auto run = [&] (bool growing)
        {
            Delay delay;
            delay.setSettings (growing ? c.settings : longRight);
            delay.prepare (rate);
            const int length = 3 * 48000;
            Stereo signal { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
            std::copy (noise.begin(), noise.end(), signal.left.begin());
            processInBlocks (delay, signal, 0, 48000, 256);
            delay.setSettings (longRight);
            processInBlocks (delay, signal, 48000, 48256, 256);
            delay.serviceMemory();
            processInBlocks (delay, signal, 48256, length, 256);
            EXPECT_TRUE (delay.playsTimesAsSet()) << c.name;
            return signal.left;
        };
        const auto reference = run (false), moved = run (true);
        for (size_t i = 0; i < reference.size(); ++i)
            ASSERT_EQ (moved[i], reference[i]) << c.name << ", sample " << i;
    }
}

TEST (Delay, AClearedDelaySoundsLikeAFreshOne)
{
    // After four seconds of noise with feedback 1, longer than the lines (3 s for a 2 s right
    // time stretched by swing room), clear() must leave nothing behind although it zeroes only
    // a slice per block: what follows sounds exactly as through a delay that was just
    // prepared. The long lines make the clearing take many blocks.
    const auto noise = randomSignal (4 * 48000, 4);
    auto cases = historyCases();
    auto reversed = cases.front().settings;
    reversed.reverse = true;
    cases.push_back ({ "reverse", reversed });
    auto tapped = cases.front().settings;
    tapped.mode = DelayMode::tap;
    cases.push_back ({ "tap", tapped });
    for (const auto& c : cases)
    {
        if (c.settings.modDepth > 0.0f)
            continue; // the modulation phase carries on through a clear
        auto s = c.settings;
        s.right = freeTime (2.0f);
        const int length = 2 * 48000;
        Stereo after { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
        for (int i = 0; i < length; i += 997)
            after.left[(size_t) i] = after.right[(size_t) i] = 0.5f;

        Delay fresh;
        fresh.setSettings (s);
        fresh.prepare (rate);
        auto expected = after;
        processInBlocks (fresh, expected, 0, length, 256);

        Delay used;
        used.setSettings (s);
        used.prepare (rate);
        Stereo before { noise, noise };
        processInBlocks (used, before, 0, (int) noise.size(), 256);
        used.clear();
        processInBlocks (used, after, 0, length, 256);
        for (size_t i = 0; i < (size_t) length; ++i)
        {
            ASSERT_EQ (after.left[i], expected.left[i]) << c.name << ", left " << i;
            ASSERT_EQ (after.right[i], expected.right[i]) << c.name << ", right " << i;
        }
    }
}

} // namespace
