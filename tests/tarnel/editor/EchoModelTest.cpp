#include "tarnel/editor/EchoModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{

// Free times, feedback 0.5, mix and pans centred, no swing, feel, accent or Haas offset.
EchoSettings freeTimes (float left, float right, float feedback)
{
    EchoSettings s;
    s.syncLeft = s.syncRight = 0;
    s.timeLeft = left;
    s.timeRight = right;
    s.feedback = feedback;
    return s;
}

struct Tap
{
    bool dry;
    float time, gain;
};

constexpr Tap dryTap { true, 0.0f, 1.0f };

std::vector<Tap> echoesEvery (float spacing, std::initializer_list<float> gains)
{
    std::vector<Tap> taps { dryTap };
    auto time = spacing;
    for (const auto gain : gains)
    {
        taps.push_back ({ false, time, gain });
        time += spacing;
    }
    return taps;
}

struct EchoCase
{
    const char* what;
    EchoSettings settings;
    std::vector<Tap> left, right;
};

void expectTaps (const std::vector<EchoTap>& actual, const std::vector<Tap>& expected, const char* side)
{
    SCOPED_TRACE (side);
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (actual[i].dry, expected[i].dry);
        EXPECT_NEAR (actual[i].time, expected[i].time, 1.0e-5f);
        EXPECT_NEAR (actual[i].gain, expected[i].gain, 1.0e-5f);
    }
}

EchoSettings with (EchoSettings s, const std::function<void (EchoSettings&)>& change)
{
    change (s);
    return s;
}

// Ping-pong at 0.3 / 0.5 s: the right line is the longer one and loses 0.5 per pass, the left
// 0.5^(0.3 / 0.5) = 0.659754.
const float pingPongLeftGain = std::pow (0.5f, 0.6f);

const std::vector<EchoCase> echoCases = {
    { "feedback 0: the dry bar and one echo per channel at its own time",
      freeTimes (0.3f, 0.6f, 0.0f),
      { dryTap, { false, 0.3f, 1.0f } },
      { dryTap, { false, 0.6f, 1.0f } } },
    // Each repeat halves; the echo at 2.5 s is the first past 2 s and ends the cycles.
    { "feedback 0.5 at 0.5 s",
      freeTimes (0.5f, 0.5f, 0.5f),
      echoesEvery (0.5f, { 1.0f, 0.5f, 0.25f, 0.125f, 0.0625f }),
      echoesEvery (0.5f, { 1.0f, 0.5f, 0.25f, 0.125f, 0.0625f }) },
    // The shorter left line loses as much per unit of time: 0.5^(0.25 / 0.5) = 0.707107 per pass.
    // The cycles go on while the left channel has not passed 2 s (its ninth echo, at 2.25 s),
    // so the right one reaches 4.5 s.
    { "0.25 / 0.5 s: the shorter line loses less per pass",
      freeTimes (0.25f, 0.5f, 0.5f),
      echoesEvery (0.25f, { 1.0f, 0.707107f, 0.5f, 0.353553f, 0.25f, 0.176777f, 0.125f, 0.0883883f, 0.0625f }),
      echoesEvery (0.5f, { 1.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f, 0.015625f, 0.0078125f, 0.00390625f }) },
    // The A line is 0.4 - 0.2, the B line 0.4 + 0.2: repeats alternate 0.6 and 0.2 s apart,
    // starting in the B line.
    { "swing 1 at 0.4 s: every other echo late",
      with (freeTimes (0.4f, 0.4f, 0.5f), [] (EchoSettings& s) { s.swing = 1.0f; }),
      { dryTap, { false, 0.6f, 1.0f }, { false, 0.8f, 0.5f }, { false, 1.4f, 0.25f }, { false, 1.6f, 0.125f },
        { false, 2.2f, 0.0625f } },
      { dryTap, { false, 0.6f, 1.0f }, { false, 0.8f, 0.5f }, { false, 1.4f, 0.25f }, { false, 1.6f, 0.125f },
        { false, 2.2f, 0.0625f } } },
    // The A lines give the second, fourth ... echo; the accent halves them as drawn while the
    // repeats after them keep their level: 1, 0.5 x 0.5, 0.25, 0.125 x 0.5, 0.0625.
    { "accent 1 halves the echoes of the A lines",
      with (freeTimes (0.5f, 0.5f, 0.5f), [] (EchoSettings& s) { s.accent = 1.0f; }),
      echoesEvery (0.5f, { 1.0f, 0.25f, 0.25f, 0.0625f, 0.0625f }),
      echoesEvery (0.5f, { 1.0f, 0.25f, 0.25f, 0.0625f, 0.0625f }) },
    { "accent -1 halves the echoes of the B lines",
      with (freeTimes (0.5f, 0.5f, 0.5f), [] (EchoSettings& s) { s.accent = -1.0f; }),
      echoesEvery (0.5f, { 0.5f, 0.5f, 0.125f, 0.125f, 0.03125f }),
      echoesEvery (0.5f, { 0.5f, 0.5f, 0.125f, 0.125f, 0.03125f }) },
    // Tap: both channels repeat every tR = 0.5 s, everything after the dry bar moved by tL = 0.3 s.
    { "tap: first echo at the left time, then the right spacing",
      with (freeTimes (0.3f, 0.5f, 0.5f), [] (EchoSettings& s) { s.mode = 2; }),
      { dryTap, { false, 0.8f, 1.0f }, { false, 1.3f, 0.5f }, { false, 1.8f, 0.25f }, { false, 2.3f, 0.125f },
        { false, 2.8f, 0.0625f } },
      { dryTap, { false, 0.8f, 1.0f }, { false, 1.3f, 0.5f }, { false, 1.8f, 0.25f }, { false, 2.3f, 0.125f },
        { false, 2.8f, 0.0625f } } },
    // Width 1 feeds only the left input: right at 0.5, left at 0.8, right at 1.3 ... each pass
    // through the left line x 0.659754, through the right x 0.5.
    { "ping-pong with width 1: the left input bounces from right to left",
      with (freeTimes (0.3f, 0.5f, 0.5f), [] (EchoSettings& s) { s.mode = 1; }),
      { dryTap, { false, 0.8f, pingPongLeftGain }, { false, 1.6f, pingPongLeftGain * pingPongLeftGain * 0.5f } },
      { dryTap, { false, 0.5f, 1.0f }, { false, 1.3f, pingPongLeftGain * 0.5f },
        { false, 2.1f, pingPongLeftGain * pingPongLeftGain * 0.25f } } },
    // Classic ping-pong with width >= 0: the left line passes on at full level.
    { "classic ping-pong: the left line keeps the level",
      with (freeTimes (0.3f, 0.5f, 0.5f), [] (EchoSettings& s) { s.mode = 3; }),
      { dryTap, { false, 0.8f, 1.0f }, { false, 1.6f, 0.5f } },
      { dryTap, { false, 0.5f, 1.0f }, { false, 1.3f, 0.5f }, { false, 2.1f, 0.25f } } },
    { "Haas 1 delays the right echoes by 25 ms",
      with (freeTimes (0.5f, 0.5f, 0.0f), [] (EchoSettings& s) { s.haasWidth = 1.0f; }),
      { dryTap, { false, 0.5f, 1.0f } },
      { dryTap, { false, 0.525f, 1.0f } } },
    { "Haas -1 delays the left echoes by 25 ms",
      with (freeTimes (0.5f, 0.5f, 0.0f), [] (EchoSettings& s) { s.haasWidth = -1.0f; }),
      { dryTap, { false, 0.525f, 1.0f } },
      { dryTap, { false, 0.5f, 1.0f } } },
    { "Haas moves nothing in ping-pong",
      with (freeTimes (0.5f, 0.5f, 0.0f), [] (EchoSettings& s) { s.haasWidth = 1.0f; s.mode = 1; s.pipoWidth = 0.0f; }),
      { dryTap, { false, 0.5f, 1.0f } },
      { dryTap, { false, 0.5f, 1.0f } } },
    // Without a host tempo a beat is 0.25 s: feel 1 moves the echoes by 0.25 x 0.25 x 1.
    { "feel 1 moves the echoes by a quarter beat",
      with (freeTimes (0.5f, 0.5f, 0.0f), [] (EchoSettings& s) { s.feel = 1.0f; }),
      { dryTap, { false, 0.5625f, 1.0f } },
      { dryTap, { false, 0.5625f, 1.0f } } },
    { "reverse takes the feel away",
      with (freeTimes (0.5f, 0.5f, 0.0f), [] (EchoSettings& s) { s.feel = 1.0f; s.reverse = true; }),
      { dryTap, { false, 0.5f, 1.0f } },
      { dryTap, { false, 0.5f, 1.0f } } },
    // 2 s per beat: 2 x 0.25 = 0.5 s of feel, held to the shorter time 0.3 s.
    { "the feel is held to the shorter time",
      with (freeTimes (0.3f, 0.6f, 0.0f), [] (EchoSettings& s) { s.feel = 1.0f; s.secondsPerBeat = 2.0; }),
      { dryTap, { false, 0.6f, 1.0f } },
      { dryTap, { false, 0.9f, 1.0f } } },
    { "mix 0: echoes at zero height",
      with (freeTimes (0.5f, 0.5f, 0.0f), [] (EchoSettings& s) { s.mix = 0.0f; }),
      { dryTap, { false, 0.5f, 0.0f } },
      { dryTap, { false, 0.5f, 0.0f } } },
    { "mix 1: dry bars at zero height",
      with (freeTimes (0.5f, 0.5f, 0.0f), [] (EchoSettings& s) { s.mix = 1.0f; }),
      { { true, 0.0f, 0.0f }, { false, 0.5f, 1.0f } },
      { { true, 0.0f, 0.0f }, { false, 0.5f, 1.0f } } },
    // Wet fully left: the right echo moves over at full level, its own bar is zero high.
    { "wet panned left with the wet sum",
      with (freeTimes (0.3f, 0.6f, 0.0f), [] (EchoSettings& s) { s.panWet = 0.0f; s.panWetSum = true; }),
      { dryTap, { false, 0.3f, 1.0f }, { false, 0.6f, 1.0f } },
      { dryTap, { false, 0.6f, 0.0f }, { false, 0.3f, 0.0f } } },
    { "dry panned right: the left dry bar drops",
      with (freeTimes (0.5f, 0.5f, 0.0f), [] (EchoSettings& s) { s.panDry = 1.0f; }),
      { { true, 0.0f, 0.0f }, { false, 0.5f, 1.0f } },
      { dryTap, { false, 0.5f, 1.0f } } },
    // 1/8 triplet at 0.5 s per beat: 0.5 x 0.5 x 2/3 = 0.1666667 s; 1/4 dotted: 0.5 x 1.5 = 0.75 s.
    { "synced times",
      with (EchoSettings {}, [] (EchoSettings& s) {
          s.feedback = 0.0f; s.secondsPerBeat = 0.5; s.syncLeft = 2; s.divisionLeft = 3; s.syncRight = 3; s.divisionRight = 4; }),
      { dryTap, { false, 0.1666667f, 1.0f } },
      { dryTap, { false, 0.75f, 1.0f } } },
};

TEST (EchoModel, Cases)
{
    for (const auto& c : echoCases)
    {
        SCOPED_TRACE (c.what);
        const auto echoes = computeEchoes (c.settings);
        expectTaps (echoes.left, c.left, "left");
        expectTaps (echoes.right, c.right, "right");
    }
}

TEST (EchoModel, SyncedDelaySeconds)
{
    struct Case
    {
        double secondsPerBeat;
        int division, kind;
        double expected;
    };
    // Divisions 0..6 are 1/16 .. 4 beats, any other one beat; triplets 2/3 (0.6666667 in single
    // precision), dotted 3/2.
    const Case cases[] = {
        { 0.5, 0, 1, 0.03125 },  { 0.5, 3, 1, 0.25 },       { 0.5, 6, 1, 2.0 },
        { 0.5, 7, 1, 0.5 },      { 0.5, -1, 1, 0.5 },       { 0.5, 4, 3, 0.75 },
        { 0.5, 4, 2, 0.5 * (double) 0.6666667f }, { 0.5, 4, 0, 0.5 }, { 0.5, 4, 9, 0.5 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (syncedDelaySeconds (c.secondsPerBeat, c.division, c.kind), c.expected)
            << c.division << " " << c.kind;
}

// The shortest time with full feedback: the repeats never fade, so the 2 s horizon alone ends
// them, every 0.1 ms.
TEST (EchoModel, ShortestTimeWithFullFeedbackEndsAtTheHorizon)
{
    const auto echoes = computeEchoes (freeTimes (0.0f, 0.0f, 1.0f));
    ASSERT_GT (echoes.left.size(), 19000u);
    EXPECT_NEAR (echoes.left.back().time, 2.0001f, 1.0e-3f);
    EXPECT_EQ (echoes.left.size(), echoes.right.size());
}

} // namespace
