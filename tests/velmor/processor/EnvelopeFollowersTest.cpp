#include "velmor/engine/processor/EnvelopeFollowers.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// At 4 Hz with both cuts at 1 Hz (a quarter of the rate) each detection filter has a1 = 0 and
// b0 = 1 / (2 (1 + alpha)) with alpha = 1 / (2 * 0.707), so b0 = 0.292875: the first sample of a
// step of height h leaves the high-pass as b0 h and the low-pass as b0^2 h = 0.0857757 h.
// Attack 0 lasts 4e-5 samples here and keeps nothing of the old envelope, so a follower's first
// value is 0.0857757 h minus its threshold (0 for the reverb, 0.02 for the send).
// Dry input: +1 left, -1 right; sidechain 0.5; the output starts at 0.9.
constexpr float fs = 4.0f, cut = 1.0f;
constexpr float firstSample = 0.0857757f;
constexpr float sendThreshold = 0.02f;
constexpr int blockSize = 4;

struct Buffers
{
    std::vector<float> dryLeft = std::vector<float> (blockSize, 1.0f);
    std::vector<float> dryRight = std::vector<float> (blockSize, -1.0f);
    std::vector<float> side = std::vector<float> (blockSize, 0.5f);
    std::vector<float> outLeft = std::vector<float> (blockSize, 0.9f);
    std::vector<float> outRight = std::vector<float> (blockSize, 0.9f);
};

EnvelopeFollowers makeFollowers()
{
    EnvelopeFollowers followers;
    followers.prepare (blockSize);
    followers.setUp (EnvelopeFollowers::reverb, fs, 0.0f, false, 0.0f, 0.0f, 0.5f, cut, cut);
    followers.setUp (EnvelopeFollowers::send, fs, sendThreshold, false, 0.0f, 0.0f, 0.5f, cut, cut);
    return followers;
}

EnvelopeFollowers::Signals signalsOf (Buffers& b, bool withSidechain, bool monoOut)
{
    EnvelopeFollowers::Signals s;
    s.dryLeft = b.dryLeft.data();
    s.dryRight = b.dryRight.data();
    s.sideLeft = withSidechain ? b.side.data() : nullptr;
    s.sideRight = s.sideLeft;
    s.outLeft = b.outLeft.data();
    s.outRight = monoOut ? nullptr : b.outRight.data();
    return s;
}

TEST (EnvelopeFollowers, EachFollowerHearsItsSourceAndAMonitoredOneReplacesTheOutput)
{
    using Use = EnvelopeFollowers::Use;
    constexpr float dry = firstSample, side = 0.5f * firstSample;
    struct Case
    {
        const char* name;
        Use reverb, send;
        bool withSidechain, monoOut;
        float reverbValue, sendValue, outLeft, outRight;
    };
    const Case cases[] {
        { "reverb from the dry input", { true, false, false }, {}, true, false, dry, 0.0f, 0.9f, 0.9f },
        { "send from the dry input", {}, { true, false, false }, true, false, 0.0f, dry - sendThreshold, 0.9f, 0.9f },
        { "send from the sidechain", {}, { true, true, false }, true, false, 0.0f, side - sendThreshold, 0.9f, 0.9f },
        { "sidechain asked for but absent", { true, true, false }, {}, false, false, 0.0f, 0.0f, 0.9f, 0.9f },
        { "both at once", { true, false, false }, { true, true, false }, true, false, dry, side - sendThreshold, 0.9f, 0.9f },
        { "monitored reverb", { true, false, true }, {}, true, false, dry, 0.0f, dry, -dry },
        { "monitored send from the sidechain", {}, { true, true, true }, true, false, 0.0f, side - sendThreshold, side, side },
        { "monitored on a mono output", { true, false, true }, {}, true, true, dry, 0.0f, dry, 0.9f },
        { "monitored but off", { false, false, true }, { true, false, false }, true, false, 0.0f, dry - sendThreshold, 0.9f, 0.9f },
        { "both off", { false, false, true }, { false, true, true }, true, false, 0.0f, 0.0f, 0.9f, 0.9f },
    };
    for (const auto& c : cases)
    {
        auto followers = makeFollowers();
        Buffers buffers;
        followers.run (signalsOf (buffers, c.withSidechain, c.monoOut), c.reverb, c.send, 1);
        EXPECT_NEAR (followers.values (EnvelopeFollowers::reverb)[0], c.reverbValue, 1e-6f) << c.name;
        EXPECT_NEAR (followers.values (EnvelopeFollowers::send)[0], c.sendValue, 1e-6f) << c.name;
        EXPECT_NEAR (buffers.outLeft[0], c.outLeft, 1e-6f) << c.name;
        EXPECT_NEAR (buffers.outRight[0], c.outRight, 1e-6f) << c.name;
        // Only the samples run are written.
        EXPECT_EQ (followers.values (EnvelopeFollowers::reverb)[1], 0.0f) << c.name;
        EXPECT_EQ (buffers.outLeft[1], 0.9f) << c.name;
    }
}

// Release 0.5 is about 5 s, 20 samples at 4 Hz: a silent sample after a loud one keeps more
// than 0.2^(1/20) = 92 % of the envelope (0.079 of 0.0858), unless the followers were reset in
// between: then both filters and the envelope start from 0. Clearing only empties the lists.
TEST (EnvelopeFollowers, ClearEmptiesTheListsAndResetAlsoSilencesTheFollowers)
{
    const EnvelopeFollowers::Use reverbOnly { true, false, false };
    for (const auto reset : { false, true })
    {
        auto followers = makeFollowers();
        Buffers loud;
        followers.run (signalsOf (loud, true, false), reverbOnly, {}, blockSize);

        if (reset)
            followers.reset();
        else
            followers.clear();
        EXPECT_EQ (followers.values (EnvelopeFollowers::reverb), std::vector<float> (blockSize, 0.0f));

        Buffers silent;
        silent.dryLeft.assign (blockSize, 0.0f);
        silent.dryRight.assign (blockSize, 0.0f);
        followers.run (signalsOf (silent, true, false), reverbOnly, {}, 1);
        if (reset)
            EXPECT_EQ (followers.values (EnvelopeFollowers::reverb)[0], 0.0f);
        else
            EXPECT_GT (followers.values (EnvelopeFollowers::reverb)[0], 0.079f);
    }
}

} // namespace
