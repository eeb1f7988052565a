#include "tarnel/engine/FrequencyShifter.h"
#include "tarnel/engine/ShifterGuard.h"
#include "tarnel/engine/WeaverLowpass.h"

#include "common/dsp/SineResponse.h"
#include "tarnel/engine/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace tarnel_test;

namespace
{
constexpr double sampleRate = 48000.0;

// The gain of a filter run from rest at ratio x the rate, measured after settleSeconds.
template <typename Filter>
double gainDb (double ratio, double settleSeconds)
{
    Filter a, b;
    const auto step = [&] (float c, float s) { return std::pair<float, float> ((float) a.processSample (c), (float) b.processSample (s)); };
    return testing_support::decibels (testing_support::sineMagnitude (step, sampleRate, ratio * sampleRate, settleSeconds));
}

// Near the band edges the poles ring for thousands of samples.
double lowpassGainDb (double ratio)
{
    return gainDb<WeaverLowpass> (ratio, 0.5);
}

// How much a filter's impulse response falls from the 2000 samples at `from` to those at `to`.
template <typename Filter>
double ringFall (size_t from, size_t to)
{
    Filter filter;
    std::vector<double> response (to + 2000);
    for (size_t i = 0; i < response.size(); ++i)
        response[i] = std::abs (filter.processSample (i == 0 ? 1.0 : 0.0));
    const auto peak = [&] (size_t start) { return *std::max_element (response.begin() + (long) start, response.begin() + (long) start + 2000); };
    return peak (to) / peak (from);
}
} // namespace

// The measured response of the filter as run: flat within 0.1 dB up to 0.249 of the rate
// (its last ripple, -0.16 dB at 0.2497 and +0.48 dB at exactly 0.25, lies on the band edge)
// and at least 49.9 dB down from 0.255 of the rate (its weakest point, 49.99 dB, is near
// 0.262), as the coefficients' own response gives when evaluated on the unit circle.
TEST (WeaverLowpass, FlatPassBandAndFiftyDecibelStopBand)
{
    for (double ratio = 0.0; ratio <= 0.249; ratio += 0.0083)
        EXPECT_LE (std::abs (lowpassGainDb (ratio)), 0.101) << "at " << ratio << " fs";
    EXPECT_LE (std::abs (lowpassGainDb (0.249)), 0.101);

    for (double ratio : { 0.255, 0.2575, 0.26, 0.262, 0.265, 0.27, 0.3, 0.35, 0.4, 0.45, 0.49 })
        EXPECT_LE (lowpassGainDb (ratio), -49.9) << "at " << ratio << " fs";
}

// Its slowest poles, at a radius of at most 0.99974, set how fast its ringing dies away:
// over 30000 samples by at least 0.99974^30000 = 4.09e-4. The peak of its response, +0.48 dB
// at the band edge (above), stays within 1.06.
TEST (WeaverLowpass, RingsNoLongerThanItsSlowestPolesSay)
{
    EXPECT_LT (ringFall<WeaverLowpass> (5000, 35000), std::pow (WeaverLowpass::slowestPoleRadius, 30000.0));
    EXPECT_GE (WeaverLowpass::largestGain, std::pow (10.0, 0.48 / 20.0));
}

// While it is on, the shifter rings as long as those poles take to fall by 80 dB:
// ln 1e-4 / ln 0.99974 = 35419.78 samples, at any rate.
TEST (FrequencyShifter, TailFigure)
{
    EXPECT_NEAR (FrequencyShifter::tailSamples(), 35419.78, 0.01);
}

struct ShiftCase
{
    double input, shift;
};

// A tone at f comes out at f + shift at unity gain (within the ripple); the other sideband,
// at |f - shift|, is the upper mixing product that leaks through the stop band.
TEST (FrequencyShifter, MovesAToneByTheShiftAndSuppressesTheOtherSideband)
{
    const ShiftCase cases[] { { 1000.0, 100.0 }, { 1000.0, -100.0 }, { 3000.0, 500.0 }, { 440.0, 1000.0 } };
    for (const auto& c : cases)
    {
        FrequencyShifter shifter;
        shifter.prepare (sampleRate);
        shifter.setParameters ((float) c.shift, 0.0f, 1.0f);
        ASSERT_TRUE (shifter.isOn());

        const int settle = (int) (0.25 * sampleRate), span = (int) (0.1 * sampleRate);
        auto left = sine (c.input, sampleRate, settle + span);
        auto right = left;
        for (size_t n = 0; n < left.size(); ++n)
            shifter.process (left[n], right[n]);

        const double wanted = toneAmplitude (left, settle, span, c.input + c.shift, sampleRate);
        const double image = toneAmplitude (left, settle, span, std::abs (c.input - c.shift), sampleRate);
        EXPECT_NEAR (decibels (wanted), 0.0, 0.1) << c.input << " Hz by " << c.shift;
        EXPECT_LE (decibels (image), -49.9) << c.input << " Hz by " << c.shift;
        EXPECT_LE (decibels (toneAmplitude (left, settle, span, c.input, sampleRate)), -49.9);
        EXPECT_EQ (left, right);
    }
}

// The equal-power mix passes dryGain times the input besides the shifted tone.
TEST (FrequencyShifter, MixesTheDrySignalByItsGain)
{
    FrequencyShifter shifter;
    shifter.prepare (sampleRate);
    shifter.setParameters (100.0f, 0.6f, 0.8f);
    const int settle = (int) (0.25 * sampleRate), span = (int) (0.1 * sampleRate);
    auto left = sine (1000.0, sampleRate, settle + span);
    auto right = left;
    for (size_t n = 0; n < left.size(); ++n)
        shifter.process (left[n], right[n]);
    EXPECT_NEAR (toneAmplitude (left, settle, span, 1000.0, sampleRate), 0.6, 0.002);
    EXPECT_NEAR (toneAmplitude (left, settle, span, 1100.0, sampleRate), 0.8, 0.8 * 0.012);
}

// Off at 0 Hz; switching on again starts from cleared filters (the guard's too, in the loop),
// so silence in gives silence out even though the filters were ringing when the shifter was
// switched off.
TEST (FrequencyShifter, SwitchingOnClearsTheFilters)
{
    for (const auto band : { FrequencyShifter::InputBand::full, FrequencyShifter::InputBand::guarded })
    {
        FrequencyShifter shifter (band);
        shifter.prepare (sampleRate);
        shifter.setParameters (100.0f, 0.0f, 1.0f);
        auto left = sine (1000.0, sampleRate, 4800);
        auto right = left;
        for (size_t n = 0; n < left.size(); ++n)
            shifter.process (left[n], right[n]);

        shifter.setParameters (0.0f, 0.0f, 1.0f);
        EXPECT_FALSE (shifter.isOn());
        shifter.setParameters (100.0f, 0.0f, 1.0f);
        for (int n = 0; n < 100; ++n)
        {
            float l = 0.0f, r = 0.0f;
            shifter.process (l, r);
            ASSERT_EQ (l, 0.0f) << (int) band;
            ASSERT_EQ (r, 0.0f) << (int) band;
        }
    }
}

namespace
{
// The dip's poles ring for some 3600 samples a neper.
double guardGainDb (double ratio)
{
    return gainDb<ShifterGuard> (ratio, 1.0);
}
} // namespace

// The guard as run, against its design: never above 0 dB; within 0.01 dB up to 0.45 of the
// rate, apart from the dip (-0.605 dB at 0.00102 of the rate; at 0.0012, -0.037 dB with the
// low-pass's -0.01 dB); at least
// 60 dB down from 0.49 of it (its stop band's peaks are -60 dB, one of them at Nyquist). In
// between it falls: -0.69 dB at 0.46, -7.9 dB at 0.47, -25.5 dB at 0.48.
TEST (ShifterGuard, FlatToNearlyNyquistAndSixtyDecibelsDownAboveIt)
{
    for (double ratio = 0.0; ratio <= 0.45; ratio += 0.0125)
    {
        EXPECT_LE (guardGainDb (ratio), 0.001) << "at " << ratio << " fs";
        EXPECT_GE (guardGainDb (ratio), -0.0101) << "at " << ratio << " fs";
    }
    EXPECT_NEAR (guardGainDb (0.00102), -0.605, 0.01);
    EXPECT_NEAR (guardGainDb (0.0012), -0.047, 0.005);
    EXPECT_NEAR (guardGainDb (0.47), -7.91, 0.05);
    for (double ratio : { 0.49, 0.492, 0.495, 0.498, 0.499, 0.4995, 0.4999 })
        EXPECT_LE (guardGainDb (ratio), -59.9) << "at " << ratio << " fs";
}

// Its slowest poles, the dip's, z^2 - 1.9994061 z + 0.9994472, have the radius
// sqrt 0.9994472 = 0.999724: its ringing falls from the samples 5000 to 7000 to those from
// 40000 on by at least 0.99973^33000 = 1.35e-4 (the low-pass's poles, of radius 0.94 at most,
// have long rung out by then).
TEST (ShifterGuard, RingsNoLongerThanItsSlowestPolesSay)
{
    EXPECT_LT (ringFall<ShifterGuard> (5000, 40000), std::pow (ShifterGuard::slowestPoleRadius, 33000.0));
    EXPECT_GE (ShifterGuard::slowestPoleRadius, std::sqrt (0.9994471583475086));
}

// A non-finite sample leaves nothing behind: the guard answers it with silence and the next
// samples as from rest.
TEST (ShifterGuard, ANonFiniteSampleDoesNotStay)
{
    for (const double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        ShifterGuard guard, fresh;
        for (int n = 0; n < 50; ++n)
            guard.processSample (std::sin (0.1 * n));
        EXPECT_EQ (guard.processSample (bad), 0.0);
        for (int n = 0; n < 50; ++n)
        {
            const double x = std::cos (0.3 * n);
            ASSERT_EQ (guard.processSample (x), fresh.processSample (x)) << n;
        }
    }
}

namespace
{
// The shifter's two sidebands for a tone, fully wet, as the shifter runs at `rate`: the wanted
// one at f + shift and the other at f - shift, each folded into 0 .. Nyquist as sampling folds
// them, and the whole output's level (its power against the tone's, in dB).
struct Sidebands
{
    double wantedDb, otherDb, totalDb;
};

double folded (double frequency, double rate)
{
    frequency = std::fmod (std::abs (frequency), rate);
    return frequency > 0.5 * rate ? rate - frequency : frequency;
}

Sidebands sidebands (FrequencyShifter::InputBand band, double rate, double input, double shift)
{
    FrequencyShifter shifter (band);
    shifter.prepare (rate);
    shifter.setParameters ((float) shift, 0.0f, 1.0f);
    // Near Nyquist the low-passes' poles ring for thousands of samples; a span of a whole second
    // holds whole periods of every tone on a whole number of hertz.
    const int settle = (int) rate, span = (int) rate;
    auto left = sine (input, rate, settle + span);
    auto right = left;
    for (size_t n = 0; n < left.size(); ++n)
        shifter.process (left[n], right[n]);
    const double power = 2.0 * energy (left, settle, span) / span;
    return { decibels (toneAmplitude (left, settle, span, folded (input + shift, rate), rate)),
             decibels (toneAmplitude (left, settle, span, folded (input - shift, rate), rate)), 10.0 * std::log10 (power) };
}
} // namespace

// Inside the loop the shifter shifts what its guard passes: a tone from 0.0012 up to 0.45 of
// the rate comes out as from the shifter without it, within the guard's 0.01 dB and the foot of
// its dip (0.037 dB), at 44.1 and 48 kHz and at twice a host rate, where the loop runs with the
// saturation inside it.
TEST (FrequencyShifter, TheGuardedShifterShiftsTonesUpToNearlyNyquistAsTheWholeBandOne)
{
    const struct
    {
        double rate, input, shift;
    } cases[] = {
        { 48000.0, 58.0, 50.0 },    { 48000.0, 100.0, 50.0 },  { 48000.0, 1000.0, -200.0 }, { 48000.0, 10000.0, 5.0 },
        { 48000.0, 21600.0, 50.0 }, { 44100.0, 53.0, -200.0 },
        { 48000.0, 21600.0, -1000.0 }, { 44100.0, 19845.0, 1000.0 }, { 44100.0, 440.0, -1000.0 }, { 96000.0, 43200.0, 200.0 },
        { 88200.0, 39690.0, -50.0 },
    };
    for (const auto& c : cases)
    {
        const auto guarded = sidebands (FrequencyShifter::InputBand::guarded, c.rate, c.input, c.shift);
        const auto whole = sidebands (FrequencyShifter::InputBand::full, c.rate, c.input, c.shift);
        EXPECT_NEAR (guarded.wantedDb, whole.wantedDb, 0.05) << c.input << " Hz by " << c.shift << " at " << c.rate;
        EXPECT_NEAR (guarded.wantedDb, 0.0, 0.2) << c.input << " Hz by " << c.shift << " at " << c.rate;
        EXPECT_LE (guarded.otherDb, -49.9) << c.input << " Hz by " << c.shift << " at " << c.rate;
    }
}

// Within about 0.001 of the rate of Nyquist both products of the first mixing, the difference
// and the sum folded back, lie in the half-band low-pass's pass band: the whole band shifter
// (after the delay, one pass) gives such a tone out twice, each within 0.2 dB of its level,
// 23990 Hz shifted by 50 Hz at 23960 Hz and at 23940 Hz, +2.95 dB in all. The guarded one gives
// it out 57 dB down; at 0.4988 of the rate, where the other sideband is still held down, too.
TEST (FrequencyShifter, TheGuardedShifterGivesNothingNearNyquistOutTwice)
{
    const struct
    {
        double rate, input, shift;
    } cases[] = {
        { 48000.0, 23990.0, 50.0 }, { 48000.0, 23960.0, 50.0 }, { 48000.0, 23980.0, -50.0 }, { 48000.0, 23999.0, 200.0 },
        { 48000.0, 23993.0, 5.0 },  { 44100.0, 22040.0, -1000.0 }, { 96000.0, 47990.0, 1000.0 },
    };
    for (const auto& c : cases)
    {
        const auto whole = sidebands (FrequencyShifter::InputBand::full, c.rate, c.input, c.shift);
        EXPECT_NEAR (whole.wantedDb, 0.0, 0.2) << c.input << " Hz by " << c.shift << " at " << c.rate;
        EXPECT_NEAR (whole.otherDb, 0.0, 0.2) << c.input << " Hz by " << c.shift << " at " << c.rate;
        EXPECT_GT (whole.totalDb, 2.8) << c.input << " Hz by " << c.shift << " at " << c.rate;

        const auto guarded = sidebands (FrequencyShifter::InputBand::guarded, c.rate, c.input, c.shift);
        EXPECT_LE (guarded.totalDb, -50.0) << c.input << " Hz by " << c.shift << " at " << c.rate;
    }
    const auto edge = sidebands (FrequencyShifter::InputBand::guarded, 48000.0, 23940.0, 50.0);
    EXPECT_LE (edge.totalDb, -50.0);
}

// Near 0.001 of the rate a tone meets the half-band low-pass's last ripple, +0.48 dB at 48 Hz
// at 48 kHz: the whole band shifter lifts it by that, and a downward shift mirrors it at 0 Hz
// back onto that ripple every other pass (48 Hz shifted by -96 Hz comes out at 48 Hz). The
// guarded one gives it out no louder than it went in.
TEST (FrequencyShifter, TheGuardedShifterLiftsNoToneAtTheLowPasssEdge)
{
    const struct
    {
        double rate, input, shift;
        double wholeDb; // the lift by the low-pass, as measured
    } cases[] = {
        { 48000.0, 48.0, 500.0, 0.48 }, { 48000.0, 49.0, -200.0, 0.38 }, { 48000.0, 48.0, -96.0, 0.48 }, { 44100.0, 44.0, -1000.0, 0.45 },
        { 96000.0, 97.0, 50.0, 0.48 },
    };
    for (const auto& c : cases)
    {
        const auto whole = sidebands (FrequencyShifter::InputBand::full, c.rate, c.input, c.shift);
        EXPECT_NEAR (whole.wantedDb, c.wholeDb, 0.05) << c.input << " Hz by " << c.shift << " at " << c.rate;
        const auto guarded = sidebands (FrequencyShifter::InputBand::guarded, c.rate, c.input, c.shift);
        EXPECT_LE (guarded.totalDb, 0.001) << c.input << " Hz by " << c.shift << " at " << c.rate;
    }
}

// Inside the loop the guard's ring (ln 1e-4 / ln 0.99973 = 34107.77 samples) follows the
// low-passes', and its delay (36 samples) comes before theirs.
TEST (FrequencyShifter, TheGuardedShifterCountsTheGuardsRingAndDelay)
{
    EXPECT_NEAR (FrequencyShifter::tailSamples (FrequencyShifter::InputBand::guarded), 35419.78 + 34107.77, 0.02);
    EXPECT_EQ (FrequencyShifter::longestLag (FrequencyShifter::InputBand::guarded), 290.0 + 36.0);
    EXPECT_EQ (FrequencyShifter::longestLag(), 290.0);
}
