#include "tarnel/engine/DryWetMix.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cmath>

namespace
{

struct Pair
{
    float left, right;
};

Pair mix (Pair dry, Pair wet, const MixSettings& settings)
{
    mixDryAndWet (&dry.left, &dry.right, &wet.left, &wet.right, 1, settings);
    return dry;
}

MixSettings with (void (*change) (MixSettings&))
{
    MixSettings s;
    change (s);
    return s;
}

TEST (DryWetMix, LawPansWidthAndGain)
{
    // Dry (0.5, 0.25) and wet (0.2, -0.1). The law: mix <= 0.5 keeps the dry at 1 and the wet
    // at 2 mix, above it the wet at 1 and the dry at 1 - 2 (mix - 0.5). Sum panning at 1 moves
    // the whole left into the right: (0, right + left). Width 0 makes the wet (0.05, 0.05);
    // width 2 doubles its side (0.15): (0.35, -0.25). -6.0206 dB halves everything.
    // Balance panning at 1: cos(pi/2) sqrt2 = 0 on the left, sin(pi/2) sqrt2 on the right
    // (both from the 256-point tables: exact at the ends).
    const Pair dry { 0.5f, 0.25f }, wet { 0.2f, -0.1f };
    struct Case
    {
        const char* name;
        MixSettings settings;
        Pair out;
    };
    const Case cases[] = {
        { "defaults", {}, { 0.7f, 0.15f } },
        { "mix 0", with ([] (MixSettings& s) { s.mix = 0.0f; }), { 0.5f, 0.25f } },
        { "mix 1", with ([] (MixSettings& s) { s.mix = 1.0f; }), { 0.2f, -0.1f } },
        { "mix 0.25", with ([] (MixSettings& s) { s.mix = 0.25f; }), { 0.6f, 0.2f } },
        { "mix 0.75", with ([] (MixSettings& s) { s.mix = 0.75f; }), { 0.45f, 0.025f } },
        { "dry summed to the right", with ([] (MixSettings& s) { s.panDry = 1.0f; s.panDrySum = true; }), { 0.2f, 0.65f } },
        { "dry summed to the left", with ([] (MixSettings& s) { s.panDry = 0.0f; s.panDrySum = true; }), { 0.95f, -0.1f } },
        { "dry centred sum", with ([] (MixSettings& s) { s.panDrySum = true; }), { 0.7f, 0.15f } },
        { "wet balanced right", with ([] (MixSettings& s) { s.panWet = 1.0f; }), { 0.5f, 0.25f - 0.1f * 1.4142135f } },
        { "width 0", with ([] (MixSettings& s) { s.width = 0.0f; }), { 0.55f, 0.3f } },
        { "width 2", with ([] (MixSettings& s) { s.width = 2.0f; }), { 0.85f, 0.0f } },
        { "-6.0206 dB", with ([] (MixSettings& s) { s.outGainDb = -6.0206f; }), { 0.35f, 0.075f } },
    };
    for (const auto& c : cases)
    {
        const auto out = mix (dry, wet, c.settings);
        EXPECT_NEAR (out.left, c.out.left, 1e-6f) << c.name;
        EXPECT_NEAR (out.right, c.out.right, 1e-6f) << c.name;
    }
}

// The most the mix passes of a wet pair to either output, for a tail counted from the level
// that reaches it: the mix law's wet level (2 mix up to 0.5), the pan (balance: sqrt 2 cos on
// the left at 0.25, cos(pi/8) sqrt 2 = 1.306563; sum: the whole of one side and sin(pi/2 s) of
// the other, 2 at the end), max(1, width) and the output gain (-12 dB: 0.2511886). Every pair of
// full-scale wet samples stays within it, and one of them reaches it.
TEST (DryWetMix, LargestWetGainBoundsWhatTheWetReaches)
{
    const struct
    {
        const char* name;
        MixSettings settings;
        float gain;
    } cases[] = {
        { "defaults", {}, 1.0f },
        { "mix 0", with ([] (MixSettings& s) { s.mix = 0.0f; }), 0.0f },
        { "mix 0.1 at -12 dB", with ([] (MixSettings& s) { s.mix = 0.1f; s.outGainDb = -12.0f; }), 0.2f * 0.2511886f },
        { "balance at 0.25", with ([] (MixSettings& s) { s.panWet = 0.25f; }), 1.306563f },
        { "summed to the right", with ([] (MixSettings& s) { s.panWet = 1.0f; s.panWetSum = true; }), 2.0f },
        { "width 2", with ([] (MixSettings& s) { s.width = 2.0f; }), 2.0f },
        { "width 0.5", with ([] (MixSettings& s) { s.width = 0.5f; }), 1.0f },
    };
    const Pair wets[] { { 1.0f, 1.0f }, { 1.0f, -1.0f }, { 1.0f, 0.0f }, { 0.0f, 1.0f } };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (largestWetGain (c.settings), c.gain, 2e-3f) << c.name;
        float loudest = 0.0f;
        for (const auto& wet : wets)
        {
            const auto out = mix ({ 0.0f, 0.0f }, wet, c.settings);
            loudest = std::max ({ loudest, std::abs (out.left), std::abs (out.right) });
        }
        EXPECT_LE (loudest, largestWetGain (c.settings) + 1e-6f) << c.name;
        EXPECT_NEAR (loudest, largestWetGain (c.settings), 1e-6f) << c.name;
    }
}

TEST (DryWetMix, CentredAndUnitySettingsLeaveTheDryBitIdentical)
{
    // Mix 0 at centre, width 1 and 0 dB: the dry signal comes back exactly.
    std::array<float, 3> dryLeft { 0.123456f, -0.987654f, 1e-20f }, dryRight { 0.3f, 0.0f, -0.7f };
    std::array<float, 3> wetLeft { 0.0f, 0.0f, 0.0f }, wetRight { 0.0f, 0.0f, 0.0f };
    const auto left = dryLeft, right = dryRight;
    MixSettings s;
    s.mix = 0.0f;
    mixDryAndWet (dryLeft.data(), dryRight.data(), wetLeft.data(), wetRight.data(), 3, s);
    EXPECT_EQ (dryLeft, left);
    EXPECT_EQ (dryRight, right);
}

TEST (DryWetMix, MonoWritesOnlyTheOneChannel)
{
    // One channel stands for both sides: sum panning to the left adds the channel to itself
    // (sin(pi/2) = 1), the wet left is summed in.
    float dry = 0.25f;
    std::array<float, 2> wet { 0.5f, -0.5f };
    MixSettings s;
    s.panDry = 0.0f;
    s.panDrySum = true;
    mixDryAndWet (&dry, &dry, &wet[0], &wet[1], 1, s);
    EXPECT_NEAR (dry, 0.25f + 0.25f + 0.5f, 1e-6f);
}

} // namespace
