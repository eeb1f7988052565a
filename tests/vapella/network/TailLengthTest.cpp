#include "common/dsp/Random15.h"
#include "vapella/ReverbController.h"
#include "vapella/TailLength.h"

#include "NetworkPresets.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace vapella;
using namespace vapella::testing;
using PlainValues = std::array<double, parameterCount>;

constexpr double sampleRate = 48000.0;
constexpr float audibleLevel = 1.0e-4f;   // -80 dB

PlainValues presetValues (int preset)
{
    PlainValues values {};
    for (int index = 0; index < parameterCount; ++index)
        values[(size_t) index] = plainValue (index, factoryPresets[(size_t) (preset - 1)][(size_t) index]);
    return values;
}

// What the network is played: a unit impulse on both inputs, or loudInputSeconds of
// full-scale white noise (uniform, each channel its own) that then stops.
enum class Input
{
    impulse,
    loudNoise
};

constexpr double loudInputSeconds = 3.0;

// How a host plays the network: in blocks of blockSize samples, calling move before each
// with the samples played before it (where move is set), as a host's automation moves
// parameters; hearing the input too, or only what follows it.
struct Host
{
    int blockSize = 4800;
    std::function<void (ReverbController&, long)> move;
    bool hearsInput = false;
};

// Plays the input through the network as the plug-in runs it (the noise for noiseSeconds),
// then `seconds` more, handing hear each output pair after the input's last sample with the
// samples since that sample's end (1 for the first), or every output pair where the host
// hears the input (those of the input counting up to 0).
template <typename Hear>
void play (const PlainValues& values, double seconds, Input input, double rate, double noiseSeconds, Hear&& hear,
           const Host& host = {})
{
    ReverbController reverb;
    reverb.prepare (rate, ReverbController::networkBlockSize);
    for (int index = 0; index < parameterCount; ++index)
        reverb.setParameter (index, normalisedValue (index, values[(size_t) index]), values[(size_t) index]);

    const long inputLength = input == Input::impulse ? 1 : (long) (noiseSeconds * rate);
    const long length = inputLength + (long) (seconds * rate);
    const auto chunk = host.blockSize;
    std::vector<float> left ((size_t) chunk), right ((size_t) chunk);
    Random15 random;

    for (long start = 0; start < length; start += chunk)
    {
        for (int i = 0; i < chunk; ++i)
        {
            const auto n = start + i;
            const auto noise = [&random] { return (float) (2.0 * random.nextUnit() - 1.0); };
            left[(size_t) i] = n >= inputLength ? 0.0f : input == Input::impulse ? 1.0f : noise();
            right[(size_t) i] = n >= inputLength ? 0.0f : input == Input::impulse ? 1.0f : noise();
        }

        if (host.move)
            host.move (reverb, start);

        float* channels[] = { left.data(), right.data() };
        reverb.processStereo (channels, channels, chunk);

        for (int i = 0; i < chunk; ++i)
            if (start + i >= inputLength || host.hearsInput)
                hear (left[(size_t) i], right[(size_t) i], start + i - inputLength + 1);
    }
}

// Plays the input, then `seconds` more; returns the time from the end of the input to the
// last output sample above -80 dB on either channel.
double heardSeconds (const PlainValues& values, double seconds, Input input = Input::impulse, double rate = sampleRate,
                     double noiseSeconds = loudInputSeconds)
{
    long last = 0;
    play (values, seconds, input, rate, noiseSeconds, [&last] (float left, float right, long after)
    {
        if (std::abs (left) > audibleLevel || std::abs (right) > audibleLevel)
            last = after;
    });

    return (double) last / rate;
}

// Told at least what is heard after an impulse and after a loud input, and where the sound
// decays, at most twice the longer of the two plus 2 s.
void expectToldNearHeard (const PlainValues& values, const std::string& what, double rate = sampleRate)
{
    const auto told = tailLengthSeconds (values, rate);
    const auto afterImpulse = heardSeconds (values, told + 1.0, Input::impulse, rate);
    const auto afterNoise = heardSeconds (values, told + 1.0, Input::loudNoise, rate);
    const auto heard = std::max (afterImpulse, afterNoise);
    EXPECT_LE (heard, told) << what << ": heard " << afterImpulse << " s after an impulse, " << afterNoise << " s after noise";
    EXPECT_LE (told, 2.0 * heard + 2.0) << what << ": heard " << heard << " s";
}

using Settings = std::vector<std::pair<ParameterIndex, double>>;

PlainValues withSettings (const Settings& settings)
{
    auto values = defaultValues();
    for (const auto& [index, plain] : settings)
        values[(size_t) index] = plain;
    return values;
}

// The early diffuser alone: 8 stages on 100 ms, the taps passing the impulse as it is.
Settings earlyDiffuser (double gain)
{
    return { { DiffusionEnabled, 1.0 }, { DiffusionStages, 8.0 }, { DiffusionDelay, 100.0 }, { DiffusionFeedback, gain },
             { TapGain, 0.0 }, { DryOut, 0.0 }, { EarlyOut, 1.0 }, { MainOut, 0.0 } };
}

// Eight lines with 8 late stages on 100 ms each.
Settings lateDiffusers (double gain)
{
    return { { LateDiffusionEnabled, 1.0 }, { LateDiffusionStages, 8.0 }, { LateDiffusionDelay, 100.0 },
             { LateDiffusionFeedback, gain }, { LineCount, 8.0 }, { LineDelay, 100.0 }, { LineDecay, 0.5 },
             { TapGain, 0.0 }, { DryOut, 0.0 }, { EarlyOut, 0.0 }, { MainOut, 1.0 } };
}

// Late stages behind lines that feed back next to nothing (some 1e-9 a round): the tap hears
// each line's delay once, the stages' ring only through that feedback.
Settings behindAWeakLoop (Settings settings)
{
    settings.insert (settings.end(), { { LateDiffusionStages, 4.0 }, { LateDiffusionDelay, 50.0 }, { LineDelay, 300.0 },
                                       { LineDecay, 0.1 }, { LateStageTap, 0.0 } });
    return settings;
}

TEST (TailLength, CoversTheDiffusersRingAndNotFarMore)
{
    // Heard 2.6 s, 6.4 s and 52 s for the early diffuser, 13.6 s for the late ones, where
    // stages times delay told 0.8 s and 5.5 s. The defaults leave the modulation off.
    // Behind a weak loop the tail was told 8.1 s and 9.2 s, heard 0.45 s and 1.19 s.
    auto weakAfterEarly = behindAWeakLoop (lateDiffusers (0.96));
    weakAfterEarly.insert (weakAfterEarly.end(), { { DiffusionEnabled, 1.0 }, { DiffusionStages, 8.0 },
                                                   { DiffusionDelay, 80.0 }, { DiffusionFeedback, 0.2 } });

    const std::pair<const char*, Settings> cases[] = {
        { "early diffuser at 0.76", earlyDiffuser (0.76) },
        { "early diffuser at 0.9", earlyDiffuser (0.9) },
        { "early diffuser at 0.99", earlyDiffuser (0.99) },
        { "late diffusers at 0.95", lateDiffusers (0.95) },
        { "late diffusers at 0.96 behind a weak loop", behindAWeakLoop (lateDiffusers (0.96)) },
        { "late diffusers at 0.96 behind a weak loop, early diffuser at 0.2", weakAfterEarly },
    };

    for (const auto& [what, settings] : cases)
        expectToldNearHeard (withSettings (settings), what);
}

TEST (TailLength, EveryFactoryPresetIsCoveredAndNotFarMore)
{
    // With the modulation each preset sets, its LFOs starting where a new instance's do.
    for (int preset = 1; preset <= factoryPresetCount; ++preset)
        expectToldNearHeard (presetValues (preset), "preset " + std::to_string (preset));
}

// Without modulation and dry signal, as a loud input finds them.
PlainValues still (PlainValues values)
{
    for (auto index : { EarlyDiffusionModAmount, LineModAmount, LateDiffusionModAmount, DryOut })
        values[(size_t) index] = 0.0;
    return values;
}

TEST (TailLength, CoversWhatALoudInputLeavesRinging)
{
    // Three seconds of full-scale noise rang on for 94 s (preset 3), 41 s (preset 9), 5.2 s
    // (preset 5), 28 s (late diffusers) and 9.7 s (early diffuser), where one impulse's
    // ring told 33.7, 16.8, 2.5, 15.3 and 9.6 s. Preset 3's loop leaves its band near 400 Hz
    // ringing longest; the late diffusers at 0.95 hold 0 Hz back by some 14 s a pass.
    // Lines fed by a slow early diffuser hold its swell near 0 Hz, where their rounds add in
    // phase: heard 6.9 s, told 6.8 s while the rounds counted as energies.
    auto late = lateDiffusers (0.95);
    late.push_back ({ LineDecay, 0.3 });
    const Settings fedASlowSwell = { { DiffusionEnabled, 1.0 }, { DiffusionStages, 5.0 }, { DiffusionDelay, 80.0 },
                                     { DiffusionFeedback, 0.9 }, { TapCount, 44.0 }, { TapLength, 84.0 }, { TapGain, 0.08 },
                                     { TapDecay, 0.4 }, { LineCount, 8.0 }, { LineDelay, 80.0 }, { LineDecay, 4.5 },
                                     { CutoffEnabled, 1.0 }, { PostCutoffFrequency, 1290.0 }, { LateStageTap, 1.0 },
                                     { DryOut, 0.0 }, { EarlyOut, 0.0 }, { MainOut, 0.15 } };

    const std::pair<const char*, PlainValues> cases[] = {
        { "preset 3", still (presetValues (3)) },
        { "preset 9", still (presetValues (9)) },
        { "preset 5", still (presetValues (5)) },
        { "late diffusers at 0.95, decay 0.3 s", withSettings (late) },
        { "early diffuser at 0.9", withSettings (earlyDiffuser (0.9)) },
        { "lines fed a slow early diffuser", withSettings (fedASlowSwell) },
    };

    for (const auto& [what, values] : cases)
        expectToldNearHeard (values, what);
}

TEST (TailLength, AnAllpassAtGainOneIsToldTheLongestTailWhereItIsHeard)
{
    struct Case
    {
        const char* what;
        Settings settings;
        bool endless;
    };

    auto early = earlyDiffuser (1.0);
    auto earlyUnheard = earlyDiffuser (1.0);
    earlyUnheard.push_back ({ EarlyOut, 0.0 });
    earlyUnheard.push_back ({ PredelayOut, 1.0 });

    const Case cases[] = {
        { "early diffuser heard", early, true },
        { "late diffusers heard", lateDiffusers (1.0), true },
        { "early diffuser feeding no output", earlyUnheard, false },
    };

    for (const auto& c : cases)
    {
        const auto told = tailLengthSeconds (withSettings (c.settings), sampleRate);
        if (c.endless)
            EXPECT_EQ (told, maximumTailSeconds) << c.what;
        else
            EXPECT_LT (told, 1.0) << c.what;
    }

    // The dry signal alone leaves nothing behind.
    EXPECT_EQ (tailLengthSeconds (withSettings ({ { PredelayOut, 0.0 }, { EarlyOut, 0.0 }, { MainOut, 0.0 } }), sampleRate), 0.0);
}

// Long: run by hand in Release (--gtest_also_run_disabled_tests).
TEST (TailLength, DISABLED_EveryFactoryPresetAtEachRateIsCoveredAndNotFarMore)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int preset = 1; preset <= factoryPresetCount; ++preset)
            expectToldNearHeard (presetValues (preset), "preset " + std::to_string (preset) + " at " + std::to_string ((int) rate) + " Hz",
                                 rate);
}

// A setting drawn across the ranges: allpass gains up to 0.99, every loop filter, any line
// count and delay, the modulation on in half of them.
PlainValues randomSettings (Random15& random)
{
    auto unit = [&random] { return random.nextUnit(); };
    auto between = [&unit] (double lo, double hi) { return lo + (hi - lo) * unit(); };
    auto logBetween = [&unit] (double lo, double hi) { return lo * std::pow (hi / lo, unit()); };
    auto whole = [&unit] (int lo, int hi) { return (double) std::min (hi, lo + (int) (unit() * (hi - lo + 1))); };
    auto toggle = [&unit] { return unit() < 0.5 ? 0.0 : 1.0; };

    auto v = defaultValues();
    v[InputMix] = unit();
    v[PreDelay] = whole (0, 200);
    v[HighPass] = logBetween (20.0, 1000.0);
    v[LowPass] = logBetween (400.0, 20000.0);
    v[HiPassEnabled] = toggle();
    v[LowPassEnabled] = toggle();
    v[TapCount] = whole (1, 50);
    v[TapLength] = whole (0, 500);
    v[TapGain] = unit();
    v[TapDecay] = unit();
    v[DiffusionEnabled] = toggle();
    v[DiffusionStages] = whole (1, 8);
    v[DiffusionDelay] = whole (10, 100);
    v[DiffusionFeedback] = between (0.0, 0.99);
    v[LineCount] = whole (1, 12);
    v[LineDelay] = logBetween (20.0, 1000.0);
    v[LineDecay] = logBetween (0.05, 60.0);
    v[LateDiffusionEnabled] = toggle();
    v[LateDiffusionStages] = whole (1, 8);
    v[LateDiffusionDelay] = whole (10, 100);
    v[LateDiffusionFeedback] = between (0.0, 0.99);
    v[PostLowShelfGain] = unit();
    v[PostLowShelfFrequency] = logBetween (20.0, 1000.0);
    v[PostHighShelfGain] = unit();
    v[PostHighShelfFrequency] = logBetween (400.0, 20000.0);
    v[PostCutoffFrequency] = logBetween (400.0, 20000.0);
    v[LowShelfEnabled] = toggle();
    v[HighShelfEnabled] = toggle();
    v[CutoffEnabled] = toggle();
    v[LateStageTap] = toggle();
    v[Interpolation] = toggle();

    const auto modulated = unit() < 0.5;
    for (auto index : { EarlyDiffusionModAmount, LineModAmount, LateDiffusionModAmount })
        v[(size_t) index] = modulated ? between (0.0, 2.5) : 0.0;
    for (auto index : { EarlyDiffusionModRate, LineModRate, LateDiffusionModRate })
        v[(size_t) index] = logBetween (0.05, 5.0);

    for (auto index : { TapSeed, DiffusionSeed, DelaySeed, PostDiffusionSeed })
        v[(size_t) index] = whole (1, 1000000);
    v[CrossSeed] = unit();
    v[DryOut] = 0.0;
    v[PredelayOut] = unit() < 0.3 ? unit() : 0.0;
    v[EarlyOut] = unit();
    v[MainOut] = unit();
    return v;
}

// A whole number from the environment, or fallback where it is unset.
int environmentNumber (const char* name, int fallback)
{
    const char* text = std::getenv (name);
    return text != nullptr ? std::atoi (text) : fallback;
}

// Long: run by hand in Release; VAPELLA_TAIL_SEED and VAPELLA_TAIL_SETTINGS draw other
// settings. Prints each setting and the summary: how many were told shorter than heard
// (after an impulse or 3 s of full-scale noise), the median and worst told / heard, and how
// many were told more than twice the longer plus 2 s. A setting over that bound is heard
// again after a minute of noise, which a slow loop takes further: the tail covers any input.
TEST (TailLength, DISABLED_RandomSettingsAreCoveredAndNotFarMore)
{
    Random15 random ((uint32_t) environmentNumber ("VAPELLA_TAIL_SEED", 66));
    const auto settings = environmentNumber ("VAPELLA_TAIL_SETTINGS", 120);
    constexpr double longInputSeconds = 60.0;
    std::vector<double> ratios;
    auto shorter = 0, over = 0, overModulated = 0, overAfterLongInput = 0, stillOverUnmodulated = 0, endless = 0;

    for (int k = 0; k < settings; ++k)
    {
        const auto values = randomSettings (random);
        const auto told = tailLengthSeconds (values, sampleRate);
        if (told >= maximumTailSeconds)
        {
            ++endless;
            continue;
        }

        const auto afterImpulse = heardSeconds (values, told + 1.0, Input::impulse);
        const auto afterNoise = heardSeconds (values, told + 1.0, Input::loudNoise);
        auto heard = std::max (afterImpulse, afterNoise);
        shorter += heard > told ? 1 : 0;
        ratios.push_back (heard > 0.0 ? told / heard : 1.0);
        std::printf ("setting %3d: told %8.2f s, heard %8.2f s after an impulse, %8.2f s after noise", k, told,
                     afterImpulse, afterNoise);

        if (told > 2.0 * heard + 2.0)
        {
            const auto modulated = values[LineModAmount] > 0.0 || values[LateDiffusionModAmount] > 0.0
                                || values[EarlyDiffusionModAmount] > 0.0;
            const auto afterLongNoise = heardSeconds (values, told + 1.0, Input::loudNoise, sampleRate, longInputSeconds);
            heard = std::max (heard, afterLongNoise);
            shorter += afterLongNoise > told ? 1 : 0;
            std::printf (", %8.2f s after a minute of noise", afterLongNoise);
            ++over;
            overModulated += modulated ? 1 : 0;
            const auto stillOver = told > 2.0 * heard + 2.0;
            overAfterLongInput += stillOver ? 1 : 0;
            stillOverUnmodulated += stillOver && ! modulated ? 1 : 0;
            std::printf ("  OVER%s%s", modulated ? ", modulated" : "", stillOver ? "" : ", within after a minute");
        }

        std::printf ("%s\n", heard > told ? "  SHORT" : "");
    }

    std::sort (ratios.begin(), ratios.end());
    std::printf ("%d settings, %d endless: %d told shorter than heard, told/heard median %.2f, worst %.2f, %d over the bound"
                 " (%d modulated), %d of them still over after a minute of noise\n",
                 settings, endless, shorter, ratios[ratios.size() / 2], ratios.back(), over, overModulated, overAfterLongInput);
    EXPECT_EQ (shorter, 0);
    // The tail leaves out how modulation drains a loop's slowest band, so it may tell those long.
    EXPECT_EQ (stillOverUnmodulated, 0);
}

// The level of both channels over each window of windowSeconds after the input (their mean
// square together, in dB of full scale), held up at floorDb: a loop that has died out to
// nothing reads as the floor, not as a level any noise would climb far above.
constexpr double windowSeconds = 5.0;
constexpr double floorDb = -250.0;

std::vector<double> windowLevels (const PlainValues& values, double seconds, Input input, double rate)
{
    const auto window = (long) (windowSeconds * rate);
    std::vector<double> levels;
    double sum = 0.0;

    play (values, seconds, input, rate, loudInputSeconds, [&] (float left, float right, long after)
    {
        sum += 0.5 * ((double) left * left + (double) right * right);

        if (after % window == 0)
        {
            levels.push_back (std::max (floorDb, 10.0 * std::log10 (sum / (double) window + 1.0e-300)));
            sum = 0.0;
        }
    });

    return levels;
}

// The most a level climbs above the lowest one before it.
double largestClimb (const std::vector<double>& levels)
{
    auto lowest = 0.0, climb = 0.0;
    for (auto level : levels)
    {
        lowest = std::min (lowest, level);
        climb = std::max (climb, level - lowest);
    }
    return climb;
}

// A modulated tail beats by a few dB as it decays; one that swells back up climbs by tens.
constexpr double mostClimbDb = 10.0;

// Setting 43 of the sweep drawn from seed 2026: LineDecay 8.78 s, three lines of 50.6 ms, 8
// late stages of 68 ms at gain 0.556 swept 2.39 ms at 2.99 Hz, the lines swept 2.10 ms at
// 0.77 Hz and the early stages 1.32 ms at 1.59 Hz, interpolating, the late stages before the
// delay. Its late stages' sweep used to give the loop more than the loop lost: the reverb
// fell quiet and swelled back up past full scale minutes later.
PlainValues sweptSetting43()
{
    Random15 random (2026);
    PlainValues values {};
    for (int k = 0; k <= 43; ++k)
        values = randomSettings (random);
    return values;
}

// Setting 43 and what makes it swell sooner or higher: one value changed each.
struct SwellRow
{
    std::string what;
    Settings changes;
    double rate;
};

const SwellRow swellRows[] = {
    { "setting 43", {}, 48000.0 },
    { "LineDecay 60 s", { { LineDecay, 60.0 } }, 48000.0 },
    { "late stage gain 0.95", { { LateDiffusionFeedback, 0.95 } }, 48000.0 },
    { "late stage depth 2.5 ms", { { LateDiffusionModAmount, 2.5 } }, 48000.0 },
    { "at 44.1 kHz", {}, 44100.0 },
    { "at 96 kHz", {}, 96000.0 },
};

PlainValues rowValues (const SwellRow& row)
{
    auto values = sweptSetting43();
    for (const auto& [index, plain] : row.changes)
        values[(size_t) index] = plain;
    return values;
}

const char* inputName (Input input)
{
    return input == Input::impulse ? "an impulse" : "3 s of full-scale noise";
}

// Long: run by hand in Release. Each row after an impulse and after 3 s of full-scale noise,
// heard for its whole tail and 5 minutes at least: its level only dies away (beats aside), and
// the tail told covers what is heard.
TEST (TailLength, DISABLED_StronglySweptLateStagesOnlyDieAway)
{
    constexpr double leastSeconds = 300.0;

    for (const auto& row : swellRows)
    {
        const auto values = rowValues (row);
        const auto told = tailLengthSeconds (values, row.rate);

        for (const auto input : { Input::impulse, Input::loudNoise })
        {
            const auto levels = windowLevels (values, std::max (leastSeconds, told + windowSeconds), input, row.rate);
            const auto heard = heardSeconds (values, told + 1.0, input, row.rate);
            std::printf ("%s after %s: told %.1f s, heard %.1f s, climbs %.1f dB, %.1f dB after %g s\n", row.what.c_str(),
                         inputName (input), told, heard, largestClimb (levels), levels.back(), windowSeconds * (double) levels.size());
            EXPECT_LE (largestClimb (levels), mostClimbDb) << row.what << " after " << inputName (input);
            EXPECT_LE (heard, told) << row.what << " after " << inputName (input);
        }
    }
}

// Setting 43 with LineDecay 15 s, the change that swelled soonest: within a minute of 3 s of
// full-scale noise it used to climb some 18 dB back up. Short enough for every run; the rows
// above are heard in full by hand.
TEST (TailLength, StronglySweptLateStagesDieAwayForAMinuteAfterNoise)
{
    auto values = sweptSetting43();
    values[LineDecay] = 15.0;
    EXPECT_LE (largestClimb (windowLevels (values, 60.0, Input::loudNoise, sampleRate)), mostClimbDb);
}

// The settings of setting 43 changed one at a time: the decay, the late stages' gain, depth,
// rate, count and delay, the lines, the other modulations, the filters and switches, the
// seeds, and the rate.
std::vector<SwellRow> oneAtATimeFrom43()
{
    AudioPluginAudioProcessor processor;
    std::vector<SwellRow> rows;
    auto add = [&] (ParameterIndex index, std::initializer_list<double> plains)
    {
        const auto& parameter = dynamic_cast<const juce::AudioProcessorParameterWithID&> (*processor.getParameters()[index]);

        for (auto plain : plains)
            rows.push_back ({ parameter.paramID.toStdString() + " " + std::to_string (plain), { { index, plain } }, sampleRate });
    };

    add (LineDecay, { 4.0, 15.0, 30.0, 60.0 });
    add (LateDiffusionFeedback, { 0.3, 0.8, 0.9, 0.95, 0.99 });
    add (LateDiffusionModAmount, { 1.0, 2.0, 2.5 });
    add (LateDiffusionModRate, { 0.5, 1.5, 5.0 });
    add (LateDiffusionStages, { 4.0 });
    add (LateDiffusionDelay, { 30.0, 100.0 });
    add (LineDelay, { 20.0, 100.0, 300.0 });
    add (LineCount, { 1.0, 6.0, 12.0 });
    add (LineModAmount, { 0.0, 2.5 });
    add (LineModRate, { 5.0 });
    add (EarlyDiffusionModAmount, { 0.0, 2.5 });
    add (Interpolation, { 0.0 });
    add (LateStageTap, { 0.0 });
    add (CutoffEnabled, { 0.0, 1.0 });
    add (HighShelfEnabled, { 0.0 });
    add (LowShelfEnabled, { 0.0, 1.0 });
    add (CrossSeed, { 0.0, 1.0 });
    add (DelaySeed, { 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0 });
    add (PostDiffusionSeed, { 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0 });
    rows.push_back ({ "at 44.1 kHz", {}, 44100.0 });
    rows.push_back ({ "at 96 kHz", {}, 96000.0 });
    return rows;
}

// Long: run by hand in Release. Random settings with the modulation on (VAPELLA_TAIL_SEED,
// VAPELLA_TAIL_SETTINGS of them, 300 by default), then the one-at-a-time changes of setting
// 43 (VAPELLA_SWELL_VARIANTS 0 leaves them out), each after 3 s of full-scale noise and
// heard for VAPELLA_SWELL_SECONDS (240 by default): counts those that swell. A level that
// climbs more than 10 dB above the lowest it had reached is heard again with every
// modulation off: a network that does not sweep cannot gain energy, so where it climbs as
// far (within 3 dB), the climb is two slow modes beating as the tail dies away (a 5 s
// window can fall in the null of a beat), not a swell.
TEST (TailLength, DISABLED_ModulatedSettingsOnlyDieAway)
{
    Random15 random ((uint32_t) environmentNumber ("VAPELLA_TAIL_SEED", 2026));
    const auto settings = environmentNumber ("VAPELLA_TAIL_SETTINGS", 300);
    const auto seconds = (double) environmentNumber ("VAPELLA_SWELL_SECONDS", 240);
    constexpr double beatRoomDb = 3.0;
    auto swells = 0, beats = 0, heardSettings = 0;

    auto hear = [&] (const PlainValues& values, double rate, const std::string& what)
    {
        const auto levels = windowLevels (values, seconds, Input::loudNoise, rate);
        const auto climb = largestClimb (levels);
        std::printf ("%s: climbs %.1f dB, %.1f dB after %g s", what.c_str(), climb, levels.back(), seconds);
        ++heardSettings;
        auto swell = false;

        if (climb > mostClimbDb)
        {
            auto still = values;
            for (auto index : { EarlyDiffusionModAmount, LineModAmount, LateDiffusionModAmount })
                still[(size_t) index] = 0.0;

            const auto stillClimb = largestClimb (windowLevels (still, seconds, Input::loudNoise, rate));
            swell = climb > stillClimb + beatRoomDb;
            beats += swell ? 0 : 1;
            std::printf (", %.1f dB without modulation%s", stillClimb, swell ? "  SWELLS" : "  (beats)");
        }

        std::printf ("\n");
        swells += swell ? 1 : 0;
    };

    for (int k = 0; k < settings;)
    {
        const auto values = randomSettings (random);
        if (values[LateDiffusionModAmount] <= 0.0)
            continue;

        hear (values, sampleRate, "setting " + std::to_string (k++));
    }

    if (environmentNumber ("VAPELLA_SWELL_VARIANTS", 1) != 0)
        for (const auto& row : oneAtATimeFrom43())
            hear (rowValues (row), row.rate, "setting 43, " + row.what);

    std::printf ("%d settings heard, %d swell, %d climb by beats that they have without modulation too\n", heardSettings,
                 swells, beats);
    EXPECT_EQ (swells, 0);
}

} // namespace

namespace
{

// How a tail after 3 s of full-scale noise behaves: the largest climb of its 5 s level above
// the lowest before it while above -100 dBFS, whether every sample is finite, and how many
// clicks it has: steps from one sample to the next ten times the level just before them,
// and above -80 dBFS. A swept loop that grows turns to steps of rounding and clicks before
// it falls to silence. Also the level of every whole second heard, the input's too where
// the host hears it.
struct TailBehaviour
{
    double climbDb = 0.0;
    // The level of each window after the input, and the window the largest climb reached.
    std::vector<double> windowsDb;
    size_t climbWindow = 0;
    bool finite = true;
    long clicks = 0;
    double lastDb = 0.0;
    std::vector<double> secondsDb;
    double heardSeconds = 0.0;
};

constexpr double audibleClimbFloorDb = -100.0;

TailBehaviour tailBehaviour (const PlainValues& values, double rate, double seconds, double noiseSeconds = loudInputSeconds,
                             const Host& host = {})
{
    TailBehaviour behaviour;
    const auto window = (long) (windowSeconds * rate);
    const auto second = (long) rate;
    // The level just before a sample: a mean square over some 10 ms, heard from 50 ms on.
    const auto smoothing = 1.0 / (0.01 * rate);
    const auto settle = (long) (0.05 * rate);
    double sum = 0.0, secondSum = 0.0, lowest = 0.0, localLevel = 0.0;
    long heard = 0;
    float lastLeft = 0.0f, lastRight = 0.0f;

    play (values, seconds, Input::loudNoise, rate, noiseSeconds, [&] (float left, float right, long after)
    {
        behaviour.finite = behaviour.finite && std::isfinite (left) && std::isfinite (right);
        secondSum += 0.5 * ((double) left * left + (double) right * right);
        if (++heard % second == 0)
        {
            behaviour.secondsDb.push_back (10.0 * std::log10 (secondSum / (double) second + 1.0e-300));
            secondSum = 0.0;
        }

        if (after <= 0)
            return;

        if (std::abs (left) > audibleLevel || std::abs (right) > audibleLevel)
            behaviour.heardSeconds = (double) after / rate;

        const auto step = std::max (std::abs ((double) left - lastLeft), std::abs ((double) right - lastRight));
        if (after > settle && step > 1.0e-4 && step > 10.0 * std::sqrt (localLevel))
            ++behaviour.clicks;

        const auto square = 0.5 * ((double) left * left + (double) right * right);
        localLevel += (square - localLevel) * smoothing;
        lastLeft = left;
        lastRight = right;
        sum += square;

        if (after % window == 0)
        {
            const auto level = std::max (floorDb, 10.0 * std::log10 (sum / (double) window + 1.0e-300));
            lowest = std::min (lowest, level);
            behaviour.windowsDb.push_back (level);
            if (level > audibleClimbFloorDb && level - lowest > behaviour.climbDb)
            {
                behaviour.climbDb = level - lowest;
                behaviour.climbWindow = behaviour.windowsDb.size() - 1;
            }
            behaviour.lastDb = level;
            sum = 0.0;
        }
    }, host);

    return behaviour;
}

// Every parameter at its default but for the changes, the late sum alone heard through late
// stages.
PlainValues lateSumWith (const Settings& changes)
{
    auto values = withSettings ({ { TapGain, 0.0 }, { DryOut, 0.0 }, { EarlyOut, 0.0 }, { MainOut, 1.0 },
                                  { LateDiffusionEnabled, 1.0 } });
    for (const auto& [index, plain] : changes)
        values[(size_t) index] = plain;
    return values;
}

// Loops at the ends of their knobs, each swept where the loss per round is tiny.
const Settings twelveShortLinesSwept = { { LineCount, 12.0 }, { LineDelay, 20.0 }, { LineDecay, 60.0 },
                                         { LineModAmount, 2.5 }, { LineModRate, 5.0 }, { LateDiffusionStages, 8.0 },
                                         { LateDiffusionDelay, 100.0 }, { LateDiffusionFeedback, 0.99 },
                                         { Interpolation, 1.0 } };

Settings shortStagesSwept (double gain)
{
    return { { LineCount, 8.0 }, { LineDelay, 100.0 }, { LineDecay, 60.0 }, { LateDiffusionStages, 8.0 },
             { LateDiffusionDelay, 10.0 }, { LateDiffusionFeedback, gain }, { LateDiffusionModAmount, 2.5 },
             { LateDiffusionModRate, 5.0 }, { Interpolation, 0.0 } };
}

// Setting 44 of the sweep drawn from seed 9001 at the ends, cut down to one line and one
// late stage, without the early diffuser, taps or filters.
PlainValues oneLineOneStageAtTheEnds()
{
    Random15 random (9001);
    PlainValues values {};
    for (int k = 0; k <= 44; ++k)
        values = randomSettings (random);

    const Settings ends = { { LateDiffusionModAmount, 2.5 }, { LateDiffusionModRate, 5.0 }, { LateDiffusionFeedback, 0.99 },
                            { LineDecay, 60.0 }, { Interpolation, 0.0 }, { MainOut, 1.0 }, { LineCount, 1.0 },
                            { LateDiffusionStages, 1.0 }, { LateDiffusionEnabled, 1.0 }, { DiffusionEnabled, 0.0 },
                            { TapGain, 0.0 }, { HiPassEnabled, 0.0 }, { LowPassEnabled, 0.0 }, { LowShelfEnabled, 0.0 },
                            { HighShelfEnabled, 0.0 }, { CutoffEnabled, 0.0 } };
    for (const auto& [index, plain] : ends)
        values[(size_t) index] = plain;
    return values;
}

struct EndRow
{
    const char* what;
    PlainValues values;
    double rate;
    double seconds;       // heard in every run, long enough to show the fault unbounded
    bool listenForClicks;
};

// The rows that used to run away: within half a minute the first two; at gain 1 the third
// turned to steps of rounding and clicks from 95 s on; the last climbed steadily, past 10 dB
// in five minutes.
std::vector<EndRow> endRows()
{
    return {
        { "12 lines of 20 ms swept 2.5 ms at 5 Hz, still late stages at 0.99", lateSumWith (twelveShortLinesSwept), 44100.0, 30.0, false },
        { "late stages of 10 ms at 0.99 swept 2.5 ms at 5 Hz, not interpolating", lateSumWith (shortStagesSwept (0.99)), 44100.0, 40.0, false },
        { "the same at gain 1 and 96 kHz", lateSumWith (shortStagesSwept (1.0)), 96000.0, 110.0, true },
        { "one line and one swept late stage at the ends", oneLineOneStageAtTheEnds(), 48000.0, 300.0, false },
    };
}

void expectOnlyDiesAway (const EndRow& row, double seconds)
{
    const auto behaviour = tailBehaviour (row.values, row.rate, seconds);
    std::printf ("%s: climbs %.1f dB, %.1f dB after %g s, %ld clicks\n", row.what, behaviour.climbDb, behaviour.lastDb,
                 seconds, behaviour.clicks);
    EXPECT_TRUE (behaviour.finite) << row.what;
    EXPECT_LE (behaviour.climbDb, mostClimbDb) << row.what;
    if (row.listenForClicks)
        EXPECT_EQ (behaviour.clicks, 0) << row.what;
}

// Whether a tail that climbed swells: a climb heard as far (within 3 dB) from the setting with
// what moved held still is two slow modes beating as the tail dies away; so is one whose top
// stays within 3 dB of the still setting at that time, the sweep scattering a tail that rings
// on as long without it. Prints the still setting's climb and its level where the climb
// peaked, the still setting told as stillHow.
bool swells (const TailBehaviour& moving, const PlainValues& still, double rate, double seconds, const char* stillHow)
{
    constexpr double beatRoomDb = 3.0;
    const auto held = tailBehaviour (still, rate, seconds);
    const auto peakDb = moving.windowsDb[moving.climbWindow];
    const auto stillDb = moving.climbWindow < held.windowsDb.size() ? held.windowsDb[moving.climbWindow] : floorDb;
    const auto swell = moving.climbDb > held.climbDb + beatRoomDb && peakDb > stillDb + beatRoomDb;
    std::printf (", %.1f dB %s, its top %.1f dB against %.1f dB%s", held.climbDb, stillHow, peakDb, stillDb,
                 swell ? "  CLIMBS" : "  (beats)");
    return swell;
}

TEST (TailLength, SweptLoopsAtTheEndsOfTheKnobsOnlyDieAway)
{
    for (const auto& row : endRows())
        expectOnlyDiesAway (row, row.seconds);
}

// The level of each second of two bursts of the same full-scale noise (burstSeconds each)
// and what follows them (listenSeconds from each burst's start), the second played after
// gapSeconds more.
struct TwoBursts
{
    std::vector<double> first, second;
};

TwoBursts twoBursts (const PlainValues& values, double rate, double burstSeconds, double gapSeconds, int listenSeconds)
{
    ReverbController reverb;
    reverb.prepare (rate, ReverbController::networkBlockSize);
    for (int index = 0; index < parameterCount; ++index)
        reverb.setParameter (index, normalisedValue (index, values[(size_t) index]), values[(size_t) index]);

    const auto second = (long) rate;
    const auto burst = (long) (burstSeconds * rate);
    const auto secondStart = (long) ((burstSeconds + gapSeconds) * rate);
    const auto length = secondStart + listenSeconds * second;
    std::vector<float> left (ReverbController::networkBlockSize), right (ReverbController::networkBlockSize);
    // The same noise twice: two generators of the same start.
    Random15 firstNoise, secondNoise;
    TwoBursts levels { std::vector<double> ((size_t) listenSeconds), std::vector<double> ((size_t) listenSeconds) };

    for (long start = 0; start < length; start += ReverbController::networkBlockSize)
    {
        for (int i = 0; i < ReverbController::networkBlockSize; ++i)
        {
            const auto n = start + i;
            auto& random = n < secondStart ? firstNoise : secondNoise;
            const auto playing = n < burst || (n >= secondStart && n < secondStart + burst);
            left[(size_t) i] = playing ? (float) (2.0 * random.nextUnit() - 1.0) : 0.0f;
            right[(size_t) i] = playing ? (float) (2.0 * random.nextUnit() - 1.0) : 0.0f;
        }

        float* channels[] = { left.data(), right.data() };
        reverb.processStereo (channels, channels, ReverbController::networkBlockSize);

        for (int i = 0; i < ReverbController::networkBlockSize; ++i)
        {
            const auto n = start + i;
            auto& heard = n < secondStart ? levels.first : levels.second;
            const auto at = n < secondStart ? n : n - secondStart;
            if (at < listenSeconds * second)
                heard[(size_t) (at / second)] += 0.5 * ((double) left[(size_t) i] * left[(size_t) i] + (double) right[(size_t) i] * right[(size_t) i]);
        }
    }

    for (auto* heard : { &levels.first, &levels.second })
        for (auto& level : *heard)
            level = 10.0 * std::log10 (level / (double) second + 1.0e-300);

    return levels;
}

TEST (TailLength, ASoundPlayedAgainAfterTheTailHasDiedAwayIsHeardAsTheFirst)
{
    // At the ends of the knobs (one line, one late stage swept 2.5 ms at 5 Hz, gain 0.99,
    // decay 60 s) a second of full-scale noise, and the same again after the first has rung
    // down for a minute or more: the second starts as from silence, its first sweep's repeats
    // not cut before the skips that balance them come, as the first's were not. Each burst and
    // the two seconds after it stay within 0.5 dB of the other, second by second.
    auto values = oneLineOneStageAtTheEnds();
    values[LineModAmount] = 0.0;
    for (double gap : { 60.0, 100.0, 200.0 })
        for (double interpolation : { 0.0, 1.0 })
            for (double rate : { 44100.0, 48000.0, 96000.0 })
            {
                values[Interpolation] = interpolation;
                const auto levels = twoBursts (values, rate, 1.0, gap, 3);
                for (size_t second = 0; second < levels.first.size(); ++second)
                    EXPECT_NEAR (levels.second[second], levels.first[second], 0.5)
                        << "gap " << gap << " s, interpolation " << interpolation << ", " << rate << " Hz, second " << second;
            }
}

// Long: run by hand in Release. Random settings (VAPELLA_TAIL_SEED, VAPELLA_TAIL_SETTINGS of
// them, 210 by default) with the ends forced: late stages on at gain 0.99 or 1, LineDecay 20
// to 60 s, the lines and late stages swept 1.5 to 2.5 ms at 2.5 to 5 Hz, interpolating or
// not, at 44.1, 48 and 96 kHz in turn, each heard for VAPELLA_SWELL_SECONDS (300 by default)
// after 3 s of full-scale noise. Counts those that climb, that turn non-finite or that click
// at gain 1; a climb heard as far without the sweep, or one whose top stays within 3 dB of
// the tail without it, is the tail beating as it dies away (see swells).
// VAPELLA_SWELL_FIRST skips to that setting of the draw.
TEST (TailLength, DISABLED_RandomSettingsAtTheEndsOnlyDieAway)
{
    Random15 random ((uint32_t) environmentNumber ("VAPELLA_TAIL_SEED", 75));
    const auto settings = environmentNumber ("VAPELLA_TAIL_SETTINGS", 210);
    const auto seconds = (double) environmentNumber ("VAPELLA_SWELL_SECONDS", 300);
    const auto first = environmentNumber ("VAPELLA_SWELL_FIRST", 0);
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    auto climbs = 0, beats = 0, notFinite = 0, clicking = 0;

    for (int k = 0; k < settings; ++k)
    {
        auto values = randomSettings (random);
        auto between = [&random] (double lo, double hi) { return lo + (hi - lo) * random.nextUnit(); };
        values[LateDiffusionEnabled] = 1.0;
        values[LateDiffusionFeedback] = k % 2 == 0 ? 0.99 : 1.0;
        values[LineDecay] = between (20.0, 60.0);
        for (auto index : { LineModAmount, LateDiffusionModAmount })
            values[(size_t) index] = between (1.5, 2.5);
        for (auto index : { LineModRate, LateDiffusionModRate })
            values[(size_t) index] = between (2.5, 5.0);
        values[Interpolation] = (k / 2) % 2 == 0 ? 1.0 : 0.0;
        const auto rate = rates[k % 3];
        if (k < first)
            continue;

        const auto behaviour = tailBehaviour (values, rate, seconds);
        std::printf ("setting %3d at %g Hz, gain %.2f, decay %.1f s, %s: climbs %.1f dB, %.1f dB after %g s, %ld clicks%s",
                     k, rate, values[LateDiffusionFeedback], values[LineDecay],
                     values[Interpolation] > 0.5 ? "interpolating" : "not interpolating", behaviour.climbDb,
                     behaviour.lastDb, seconds, behaviour.clicks, behaviour.finite ? "" : "  NOT FINITE");
        notFinite += behaviour.finite ? 0 : 1;
        clicking += values[LateDiffusionFeedback] >= 1.0 && behaviour.clicks > 0 ? 1 : 0;

        if (behaviour.climbDb > mostClimbDb)
        {
            auto still = values;
            for (auto index : { EarlyDiffusionModAmount, LineModAmount, LateDiffusionModAmount })
                still[(size_t) index] = 0.0;

            const auto swell = swells (behaviour, still, rate, seconds, "without the sweep");
            climbs += swell ? 1 : 0;
            beats += swell ? 0 : 1;
        }

        std::printf ("\n");
        std::fflush (stdout);
    }

    std::printf ("%d settings: %d climb, %d beat as they do without the sweep, %d not finite, %d at gain 1 click\n",
                 settings, climbs, beats, notFinite, clicking);
    EXPECT_EQ (climbs, 0);
    EXPECT_EQ (notFinite, 0);
    EXPECT_EQ (clicking, 0);
}

// Long: run by hand in Release. The same rows, heard for five minutes.
TEST (TailLength, DISABLED_SweptLoopsAtTheEndsOfTheKnobsOnlyDieAwayForFiveMinutes)
{
    for (const auto& row : endRows())
        expectOnlyDiesAway (row, 300.0);
}

// A host that moves one stage gain before each block, set to gainAt the seconds since the
// noise ended (negative during it) wherever that differs from the value in force.
Host movingGain (ParameterIndex gain, double (*gainAt) (double), double start, double noiseSeconds, double rate,
                 int blockSize)
{
    auto last = std::make_shared<double> (start);
    auto move = [=] (ReverbController& reverb, long played)
    {
        const auto value = gainAt ((double) played / rate - noiseSeconds);
        if (value != *last)
            reverb.setParameter (gain, normalisedValue (gain, value), value);
        *last = value;
    };

    return { blockSize, move, true };
}

// From 0.5 up to 1 and back every 4 s, a raised cosine, once the noise has ended.
double raisedCosine (double seconds)
{
    return 0.75 - 0.25 * std::cos (2.0 * M_PI * std::max (0.0, seconds) / 4.0);
}

// 1 while the noise plays, 0.9 as it ends.
double downFromOne (double seconds)
{
    return seconds < 0.0 ? 1.0 : 0.9;
}

// A stage gain moved under a ringing reverb: each row heard after its noise for long enough
// to show how it once ran away.
struct MovedGainRow
{
    const char* what;
    PlainValues values;
    double rate;
    int blockSize;
    ParameterIndex gain;
    double (*gainAt) (double);
    double noiseSeconds;
    double seconds;
};

// Twelve lines of 20 ms decaying in 60 s through still late stages of 100 ms, interpolating.
PlainValues twelveLinesThroughLateStages (double gain, double decaySeconds)
{
    return lateSumWith ({ { LineCount, 12.0 }, { LineDelay, 20.0 }, { LineDecay, decaySeconds },
                          { LateDiffusionStages, 8.0 }, { LateDiffusionDelay, 100.0 }, { LateDiffusionFeedback, gain },
                          { Interpolation, 1.0 } });
}

// The early diffuser alone, 8 stages of 10 ms.
PlainValues eightEarlyStages (double gain)
{
    return withSettings ({ { DiffusionEnabled, 1.0 }, { DiffusionStages, 8.0 }, { DiffusionFeedback, gain },
                           { TapGain, 0.0 }, { DryOut, 0.0 }, { EarlyOut, 1.0 }, { MainOut, 0.0 } });
}

// Schroeder stages took a gain's move as a change of the scale their state stood for: the
// first two rows climbed 20 dB in 30 s of the sweep and 35 dB in 40 s, on and on; after a
// gain held at 1 under noise, the move down released what the state had added up, +26 dBFS
// from the late stages where the noise had played at +10, +4 dBFS from the early ones where
// it had played at -5.
std::vector<MovedGainRow> movedGainRows (double sweptSeconds)
{
    return {
        { "late stage gain swept 0.5 to 1 every 4 s", twelveLinesThroughLateStages (0.5, 60.0), 44100.0, 512,
          LateDiffusionFeedback, raisedCosine, 3.0, sweptSeconds },
        { "the same at 48 kHz in blocks of 128", twelveLinesThroughLateStages (0.5, 60.0), 48000.0, 128,
          LateDiffusionFeedback, raisedCosine, 3.0, sweptSeconds },
        { "late stage gain held at 1 under noise, then 0.9", twelveLinesThroughLateStages (1.0, 5.0), 44100.0, 512,
          LateDiffusionFeedback, downFromOne, 10.0, 10.0 },
        { "early stage gain held at 1 under noise, then 0.9", eightEarlyStages (1.0), 44100.0, 512, DiffusionFeedback,
          downFromOne, 10.0, 10.0 },
    };
}

// The tail only dies away, beats aside, and stays finite; a gain moved as the noise ends
// lifts the two seconds after it no more than 3 dB above the last second of the noise, and
// the tail told for the gain it moved to covers what is heard.
void expectMovedGainOnlyDiesAway (const MovedGainRow& row)
{
    const auto host = movingGain (row.gain, row.gainAt, row.values[(size_t) row.gain], row.noiseSeconds, row.rate,
                                  row.blockSize);
    const auto behaviour = tailBehaviour (row.values, row.rate, row.seconds, row.noiseSeconds, host);
    const auto noise = (size_t) row.noiseSeconds;
    auto power = [] (double db) { return std::pow (10.0, db / 10.0); };
    const auto beforeDb = behaviour.secondsDb[noise - 1];
    const auto afterDb = 10.0 * std::log10 (0.5 * (power (behaviour.secondsDb[noise]) + power (behaviour.secondsDb[noise + 1])));
    std::printf ("%s: climbs %.1f dB, %.1f dB after %g s; %.1f dB the second before the noise ends, %.1f dB the two after\n",
                 row.what, behaviour.climbDb, behaviour.lastDb, row.seconds, beforeDb, afterDb);

    EXPECT_TRUE (behaviour.finite) << row.what;
    EXPECT_LE (behaviour.climbDb, mostClimbDb) << row.what;

    if (row.gainAt (0.0) != row.gainAt (-1.0))
    {
        auto after = row.values;
        after[(size_t) row.gain] = row.gainAt (0.0);
        EXPECT_LE (afterDb, beforeDb + 3.0) << row.what;
        EXPECT_LE (behaviour.heardSeconds, tailLengthSeconds (after, row.rate)) << row.what;
    }
}

TEST (TailLength, AStageGainMovedUnderARingingReverbOnlyDiesAway)
{
    for (const auto& row : movedGainRows (30.0))
        expectMovedGainOnlyDiesAway (row);
}

// Long: run by hand in Release. The rows with the gain swept for 90 s.
TEST (TailLength, DISABLED_AStageGainSweptForNinetySecondsOnlyDiesAway)
{
    for (const auto& row : movedGainRows (90.0))
        expectMovedGainOnlyDiesAway (row);
}

} // namespace

namespace
{

// Both stage gains of a setting as a host moves them at random: each in turn glides to a
// target or stands at one.
struct RandomGainMoves
{
    struct Glide
    {
        ParameterIndex index;
        double value, target, samplesLeft;
    };

    RandomGainMoves (const PlainValues& values, std::uint32_t seed)
        : random (seed),
          glides { { DiffusionFeedback, values[DiffusionFeedback], values[DiffusionFeedback], 0.0 },
                   { LateDiffusionFeedback, values[LateDiffusionFeedback], values[LateDiffusionFeedback], 0.0 } }
    {
    }

    Random15 random;
    Glide glides[2];
};

// A host that moves both stage gains at random all the while: now and then (every half
// second on average) a gain sets off for a new value, 0 or 1 a quarter of the time each,
// jumping there or gliding over 0.05 to 2 s.
Host randomGainMoves (std::shared_ptr<RandomGainMoves> moves, double rate, int blockSize)
{
    auto move = [=] (ReverbController& reverb, long)
    {
        auto& random = moves->random;

        for (auto& glide : moves->glides)
        {
            if (glide.samplesLeft <= 0.0 && random.nextUnit() < blockSize / (0.5 * rate))
            {
                const auto pick = random.nextUnit();
                glide.target = pick < 0.25 ? 0.0 : pick < 0.5 ? 1.0 : random.nextUnit();
                glide.samplesLeft = random.nextUnit() < 0.3 ? 0.0 : (0.05 + 1.95 * random.nextUnit()) * rate;
            }

            const auto step = glide.samplesLeft <= blockSize ? 1.0 : blockSize / glide.samplesLeft;
            const auto value = step >= 1.0 ? glide.target : glide.value + (glide.target - glide.value) * step;
            glide.samplesLeft = std::max (0.0, glide.samplesLeft - blockSize);

            if (value != glide.value)
                reverb.setParameter (glide.index, normalisedValue (glide.index, value), value);

            glide.value = value;
        }
    };

    return { blockSize, move, false };
}

// Long: run by hand in Release. Random settings (VAPELLA_TAIL_SEED, VAPELLA_TAIL_SETTINGS of
// them, 200 by default) with both diffusers on and LineDecay 10 to 60 s, each stage gain
// moved at random to anywhere from 0 to 1 while 3 s of full-scale noise play and all the
// VAPELLA_SWELL_SECONDS (60 by default) the tail is heard after, in odd blocks at 44.1 to
// 192 kHz. Counts those that climb, or turn non-finite; a climb heard as far with the gains
// still where they ended (within 3 dB), or one whose top stays within 3 dB of that tail, is
// the tail beating as it dies away (see swells).
TEST (TailLength, DISABLED_RandomStageGainMovesOnlyDieAway)
{
    Random15 random ((uint32_t) environmentNumber ("VAPELLA_TAIL_SEED", 80));
    const auto settings = environmentNumber ("VAPELLA_TAIL_SETTINGS", 200);
    const auto seconds = (double) environmentNumber ("VAPELLA_SWELL_SECONDS", 60);
    const double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    const int blockSizes[] = { 37, 101, 333, 509, 1001 };
    auto climbs = 0, beats = 0, notFinite = 0;

    for (int k = 0; k < settings; ++k)
    {
        auto values = randomSettings (random);
        values[DiffusionEnabled] = 1.0;
        values[LateDiffusionEnabled] = 1.0;
        values[LineDecay] = 10.0 * std::pow (6.0, random.nextUnit());
        const auto rate = rates[k % 6];
        const auto blockSize = blockSizes[k % 5];
        const auto moves = std::make_shared<RandomGainMoves> (values, (std::uint32_t) random.next());
        const auto host = randomGainMoves (moves, rate, blockSize);
        const auto behaviour = tailBehaviour (values, rate, seconds, loudInputSeconds, host);
        std::printf ("setting %3d at %g Hz in blocks of %d%s: climbs %.1f dB, %.1f dB after %g s%s", k, rate, blockSize,
                     values[LateDiffusionModAmount] > 0.0 ? ", swept" : "", behaviour.climbDb, behaviour.lastDb, seconds,
                     behaviour.finite ? "" : "  NOT FINITE");
        notFinite += behaviour.finite ? 0 : 1;

        if (behaviour.climbDb > mostClimbDb)
        {
            auto still = values;
            for (const auto& glide : moves->glides)
                still[(size_t) glide.index] = glide.value;

            const auto swell = swells (behaviour, still, rate, seconds, "with the gains still");
            climbs += swell ? 1 : 0;
            beats += swell ? 0 : 1;
        }

        std::printf ("\n");
        std::fflush (stdout);
    }

    std::printf ("%d settings: %d climb, %d beat as they do with the gains still, %d not finite\n", settings, climbs,
                 beats, notFinite);
    EXPECT_EQ (climbs, 0);
    EXPECT_EQ (notFinite, 0);
}

} // namespace
