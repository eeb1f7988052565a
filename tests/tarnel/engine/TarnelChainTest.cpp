#include "tests/tarnel/TarnelTestSupport.h"

#include "common/dsp/Random15.h"
#include "tarnel/engine/TempoSync.h"
#include "harness/WaitUntil.h"
#include "support/AllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace
{

using namespace tarneltest;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// (left + right) * 0.70710677: how a ping-pong input enters its loops.
constexpr float r = 0.70710677f;

using Settings = std::vector<std::pair<const char*, float>>;

// Both lines free-running at one time with this feedback.
Settings freeTimes (float seconds, float feedback)
{
    return { { "sync_l", 0 }, { "rate_l", seconds }, { "sync_r", 0 }, { "rate_r", seconds }, { "feedback", feedback } };
}

Settings with (Settings settings, const Settings& more)
{
    settings.insert (settings.end(), more.begin(), more.end());
    return settings;
}

struct Stereo
{
    std::vector<float> left, right;
};

// Processes the signal through a processor prepared for 512-sample blocks, in blocks of the
// given size.
Stereo render (TarnelAudioProcessor& processor, Stereo signal, int hostBlock)
{
    const int length = (int) signal.left.size();
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += hostBlock)
    {
        const int n = std::min (hostBlock, length - start);
        float* channels[] { signal.left.data() + start, signal.right.data() + start };
        juce::AudioBuffer<float> block (channels, 2, n);
        processor.processBlock (block, midi);
    }
    return signal;
}

Stereo impulse (int length, float left, float right)
{
    Stereo s { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
    s.left[0] = left;
    s.right[0] = right;
    return s;
}

Stereo noise (int length, uint32_t seed)
{
    Random15 random (seed);
    Stereo s { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
    for (int i = 0; i < length; ++i)
    {
        s.left[(size_t) i] = (float) random.nextUnit() - 0.5f;
        s.right[(size_t) i] = (float) random.nextUnit() - 0.5f;
    }
    return s;
}

void apply (TarnelAudioProcessor& processor, const Settings& settings)
{
    for (const auto& [id, value] : settings)
        setParameter (processor, id, value);
}

struct Echo
{
    int index;
    float value;
};

std::string describe (const std::vector<float>& signal)
{
    std::ostringstream text;
    for (size_t i = 0; i < signal.size(); ++i)
        if (std::abs (signal[i]) > 1e-6f)
            text << " " << i << ":" << signal[i];
    return text.str();
}

void expectEchoes (const std::vector<float>& signal, const std::vector<Echo>& expected, const std::string& what)
{
    std::vector<Echo> found;
    for (size_t i = 0; i < signal.size(); ++i)
        if (std::abs (signal[i]) > 1e-6f)
            found.push_back ({ (int) i, signal[i] });
    ASSERT_EQ (found.size(), expected.size()) << what << " found" << describe (signal);
    for (size_t i = 0; i < found.size(); ++i)
    {
        EXPECT_EQ (found[i].index, expected[i].index) << what;
        EXPECT_NEAR (found[i].value, expected[i].value, 1e-6f) << what << " at " << found[i].index;
    }
}

using TarnelChainTest = TarnelTest;

// At mix 1 the output is the delay's output alone: the repeats of an impulse land where the
// delay engine puts them. 48 kHz: 0.25 s = 12000 samples, an eighth note at 120 bpm (the
// defaults: synced 1/8, feedback 0.5) also 12000, a quarter note 24000 at 120 bpm and 30000 at
// 96 bpm. Rendered offline: the processor is prepared for 120 bpm, and the slower tempo the
// host reports with the first block needs longer lines, which the block then waits for.
TEST_F (TarnelChainTest, ImpulseRepeatsLandWhereTheDelayPutsThem)
{
    struct Case
    {
        const char* name;
        Settings settings;
        double bpm;
        float inLeft, inRight;
        int length;
        std::vector<Echo> left, right;
    };
    const Case cases[] = {
        { "defaults", {}, 120.0, 1, 1, 50000,
          { { 12000, 1 }, { 24000, 0.5f }, { 36000, 0.25f }, { 48000, 0.125f } },
          { { 12000, 1 }, { 24000, 0.5f }, { 36000, 0.25f }, { 48000, 0.125f } } },
        // Left 12000 and right 24000: the left gain is 0.5^(12000/24000) = r, both negative.
        { "independent 0.25/0.5 s, feedback -0.5",
          { { "link", 0 }, { "sync_l", 0 }, { "rate_l", 0.25f }, { "sync_r", 0 }, { "rate_r", 0.5f }, { "feedback", -0.5f } },
          120.0, 1, 1, 50000,
          { { 12000, 1 }, { 24000, -r }, { 36000, 0.5f }, { 48000, -0.5f * r } },
          { { 24000, 1 }, { 48000, -0.5f } } },
        // Width 1 feeds only the loop that starts on the right: A right -> B left -> A right.
        { "ping-pong", { { "mode", 1 } }, 120.0, 1, 0, 50000,
          { { 24000, 0.5f * r }, { 48000, 0.125f * r } }, { { 12000, r }, { 36000, 0.25f * r } } },
        // Classic, width 0.3: the left gain is 1; the left loop gets 0.7 of the input.
        { "classic ping-pong", { { "mode", 3 }, { "pipo_width", 0.3f } }, 120.0, 1, 0, 50000,
          { { 12000, 0.7f * r }, { 24000, r }, { 36000, 0.35f * r }, { 48000, 0.5f * r } },
          { { 12000, r }, { 24000, 0.35f * r }, { 36000, 0.5f * r }, { 48000, 0.175f * r } } },
        // The input enters after the left time (6000), the repeats follow every right time.
        { "tap", { { "mode", 2 }, { "link", 0 }, { "sync_l", 0 }, { "rate_l", 0.125f }, { "sync_r", 0 }, { "rate_r", 0.25f } },
          120.0, 1, 1, 50000,
          { { 18000, 1 }, { 30000, 0.5f }, { 42000, 0.25f } }, { { 18000, 1 }, { 30000, 0.5f }, { 42000, 0.25f } } },
        { "synced 1/4 at 120 bpm", { { "rate_sync_l", 4 } }, 120.0, 1, 0, 50000, { { 24000, 1 }, { 48000, 0.5f } }, {} },
        { "synced 1/4 at 96 bpm", { { "rate_sync_l", 4 } }, 96.0, 1, 0, 62000, { { 30000, 1 }, { 60000, 0.5f } }, {} },
        // A sixteenth (6000) with swing 0.5: A lines 7500, B lines 4500.
        { "swing 0.5", { { "rate_sync_l", 2 }, { "swing", 0.5f } }, 120.0, 1, 0, 25000,
          { { 7500, 1 }, { 12000, 0.5f }, { 19500, 0.25f }, { 24000, 0.125f } }, {} },
        // 25 ms is a 1200-slot Haas line: 1198 samples later on the left.
        { "Haas -1", { { "haas_width", -1.0f } }, 120.0, 1, 1, 50000,
          { { 13198, 1 }, { 25198, 0.5f }, { 37198, 0.25f }, { 49198, 0.125f } },
          { { 12000, 1 }, { 24000, 0.5f }, { 36000, 0.25f }, { 48000, 0.125f } } },
        // Width 0: the wet pair becomes (left + right) / 2 on both sides.
        { "width 0", { { "stereo", 0 } }, 120.0, 1, 0, 40000,
          { { 12000, 0.5f }, { 24000, 0.25f }, { 36000, 0.125f } }, { { 12000, 0.5f }, { 24000, 0.25f }, { 36000, 0.125f } } },
    };

    for (const auto& c : cases)
    {
        TarnelAudioProcessor processor;
        ManualPlayHead playHead;
        playHead.info.setBpm (c.bpm);
        processor.setPlayHead (&playHead);
        apply (processor, c.settings);
        setParameter (processor, "mix", 1.0f);
        processor.setNonRealtime (true);
        processor.prepareToPlay (sampleRate, blockSize);

        const auto out = render (processor, impulse (c.length, c.inLeft, c.inRight), blockSize);
        expectEchoes (out.left, c.left, std::string (c.name) + ", left");
        expectEchoes (out.right, c.right, std::string (c.name) + ", right");
        processor.setPlayHead (nullptr);
    }
}

TEST_F (TarnelChainTest, MixLawAndOutputGain)
{
    // Mix 0.5 passes dry and wet at full level; -6.02 dB is a gain of exp(-0.115129255 * 6.02)
    // = 0.500034. Mix 0 is the dry signal alone, untouched.
    struct Case
    {
        float mix, outGainDb, dry, wet;
    };
    const Case cases[] = {
        { 0.5f, 0.0f, 1.0f, 1.0f },
        { 0.5f, -6.02f, 0.500034f, 0.500034f },
        { 0.25f, 0.0f, 1.0f, 0.5f },
        { 0.75f, 0.0f, 0.5f, 1.0f },
        { 0.0f, 0.0f, 1.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        TarnelAudioProcessor processor;
        apply (processor, { { "mix", c.mix }, { "out_gain", c.outGainDb } });
        processor.prepareToPlay (sampleRate, blockSize);
        const auto out = render (processor, impulse (13000, 1, 1), blockSize);
        for (const auto* side : { &out.left, &out.right })
        {
            EXPECT_NEAR ((*side)[0], c.dry, 1e-6f) << c.mix << " " << c.outGainDb;
            EXPECT_NEAR ((*side)[12000], c.wet, 1e-6f) << c.mix << " " << c.outGainDb;
        }
    }
}

TEST_F (TarnelChainTest, EqFiltersTheWetSignalAtEitherEndAndNeverTheDry)
{
    // Band 4 in "Filter2" mode is a one-pole low-pass; at 12 kHz and 48 kHz its coefficient is
    // tan(pi/4) / (1 + tan(pi/4)) = 0.5, so an impulse comes out as 0.5, 0.25, 0.125, ...
    // Whether it filters the delay's input or its output, the repeats are that response
    // (times 0.5 for the second); the dry impulse at mix 0.5 is untouched.
    for (const float path : { 0.0f, 1.0f })
    {
        TarnelAudioProcessor processor;
        apply (processor, { { "eq_path", path }, { "inputeq_band4_mode", 2 }, { "inputeq_band4_freq", 12000.0f } });
        processor.prepareToPlay (sampleRate, blockSize);
        const auto out = render (processor, impulse (30000, 1, 1), blockSize);

        EXPECT_EQ (out.left[0], 1.0f) << "path " << path;
        EXPECT_EQ (out.right[0], 1.0f) << "path " << path;
        for (int k = 0; k < 8; ++k)
        {
            const float response = std::pow (0.5f, (float) (k + 1));
            EXPECT_NEAR (out.left[(size_t) (12000 + k)], response, 1e-5f) << "path " << path << " sample " << k;
            EXPECT_NEAR (out.right[(size_t) (24000 + k)], 0.5f * response, 1e-5f) << "path " << path << " sample " << k;
        }
        EXPECT_EQ (out.left[11999], 0.0f) << "nothing of the filter before the repeat";
    }
}

TEST_F (TarnelChainTest, DuckingFollowsTheDryInputAndIsPublished)
{
    // Threshold 1 - 0.999 = 0.001: a steady dry input of 0.5 drives the envelope towards 1
    // (80 % of the way in the 5 ms attack), so the wet gain goes to 1 - 0.999 and the
    // published amount to 0.999. The repeats of the first 0.25 s arrive ducked.
    TarnelAudioProcessor processor;
    apply (processor, { { "duck_amt", 0.999f }, { "duck_thres", 0.999f }, { "mix", 1.0f }, { "feedback", 0.0f } });
    processor.prepareToPlay (sampleRate, blockSize);
    Stereo signal { std::vector<float> (24000, 0.5f), std::vector<float> (24000, 0.5f) };
    const auto out = render (processor, signal, blockSize);
    EXPECT_NEAR (processor.duckAmount.load(), 0.999f, 1e-4f);
    EXPECT_NEAR (out.left[23999], 0.5f * (1.0f - 0.999f * 0.999999f), 1e-4f);

    setParameter (processor, "duck_amt", 0.0f);
    render (processor, impulse (blockSize, 0, 0), blockSize);
    EXPECT_EQ (processor.duckAmount.load(), 0.0f);
}

TEST_F (TarnelChainTest, BlockSizesGiveTheSameOutput)
{
    // Everything that runs without a random source, in and around the loop: the host hands
    // over 64, 512 and 2048 samples to a processor prepared for 512 (2048 runs in four pieces).
    const Settings aroundTheLoop {
        { "feedback", -0.6f }, { "swing", 0.3f }, { "feel", 0.2f }, { "haas_width", 0.4f }, { "mod_depth", 0.5f },
        { "mod_rate", 2.0f }, { "inputeq_band1_mode", 0 }, { "inputeq_band1_freq", 200.0f },
        { "decayeq_band4_mode", 0 }, { "decayeq_band4_freq", 5000.0f }, { "dist_pre", 0.5f }, { "dist_post", 0.3f },
        { "crush_path", 1 }, { "crush_srate", 0.3f }, { "crush_bits", 0.4f }, { "diff_legacy", 1 }, { "diff_amt", 0.5f },
        { "diff_path", 1 }, { "pitch_shift", 5.0f }, { "phaser_mix", 0.5f }, { "duck_amt", 0.5f }, { "duck_thres", 0.9f },
    };
    const Settings insideTheLoop {
        { "mode", 2 }, { "feedback", 0.7f }, { "dist_pre", 0.6f }, { "dist_pre_path", 1 }, { "pitch_path", 0 },
        { "pitch_shift", -7.0f }, { "crush_path", 2 }, { "crush_srate", 0.2f }, { "phaser_path", 0 }, { "phaser_mix", 0.7f },
        { "diff_legacy", 1 }, { "diff_amt", 0.4f }, { "reverse", 1 },
    };
    // A frequency shifter mixed into a ping-pong loop whose halves in phase would lift it: its
    // mix is bounded.
    const Settings boundedInTheLoop {
        { "mode", 1 },         { "feedback", 0.95f },      { "pitch_path", 0 }, { "shifter_mode", 1 }, { "freq_shift", 17.0f },
        { "pitch_mix", 0.5f }, { "swing", 0.2f },          { "mod_depth", 0.3f }, { "mod_rate", 1.5f },
    };
    const auto input = noise (3 * 48000, 7);
    for (const auto* settings : { &aroundTheLoop, &insideTheLoop, &boundedInTheLoop })
    {
        const auto run = [&] (int hostBlock)
        {
            TarnelAudioProcessor processor;
            apply (processor, *settings);
            processor.prepareToPlay (sampleRate, blockSize);
            return render (processor, input, hostBlock);
        };
        const auto reference = run (512);
        for (const int hostBlock : { 64, 2048 })
        {
            const auto out = run (hostBlock);
            ASSERT_EQ (out.left, reference.left) << hostBlock;
            ASSERT_EQ (out.right, reference.right) << hostBlock;
        }
        EXPECT_GT (*std::max_element (reference.left.begin(), reference.left.end()), 0.01f);
    }
}

TEST_F (TarnelChainTest, DecayEqIsTunedForTheRateTheLoopRunsAt)
{
    // A decay-EQ low-pass at 1 kHz (q 0.707) passes a 1 kHz tone at -3 dB: 0.7071. With the
    // saturation in the loop the delay runs at 96 kHz, and the filter must follow, also when
    // the path moves while playing. Feedback 0 leaves one repeat, mix 1 the repeat alone.
    // Rendered offline: the faster loop needs longer lines, which a block then waits for
    // instead of gliding to the time once they arrive (which would bend the tone).
    const Settings lowPass { { "decayeq_band4_mode", 0 }, { "decayeq_band4_freq", 1000.0f }, { "decayeq_band4_q", 0.71f },
                             { "feedback", 0.0f }, { "mix", 1.0f } };
    const auto sine = [] (int length)
    {
        Stereo s { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
        for (int i = 0; i < length; ++i)
            s.left[(size_t) i] = s.right[(size_t) i] = 0.5f * std::sin (6.2831853f * 1000.0f * (float) i / (float) sampleRate);
        return s;
    };
    const auto peakFrom = [] (const std::vector<float>& v, int from)
    {
        return std::abs (*std::max_element (v.begin() + from, v.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }));
    };

    for (const bool switchWhilePlaying : { false, true })
    {
        TarnelAudioProcessor processor;
        apply (processor, lowPass);
        if (! switchWhilePlaying)
            setParameter (processor, "dist_pre_path", 1.0f);
        processor.setNonRealtime (true);
        processor.prepareToPlay (sampleRate, blockSize);
        render (processor, sine (4 * blockSize), blockSize);
        if (switchWhilePlaying)
            setParameter (processor, "dist_pre_path", 1.0f);
        const auto out = render (processor, sine (36000), blockSize);
        // The saturation amount is 0: only the rate changed. 0.5 * 0.7071 = 0.3536.
        EXPECT_NEAR (peakFrom (out.left, 20000), 0.3536f, 0.01f) << switchWhilePlaying;
    }
}

// A tone of 0.2 s through the defaults' eighth-note delay (12000 samples) with feedback 0.9 and
// mix 1: repeat k starts at 12000 k. Its middle, [12000 k + 2000, 12000 k + 7000), is clear of
// the repeats before and after and of the shifters' start-up.
Stereo toneBurst (float hz)
{
    Stereo s { std::vector<float> (4 * 12000 + 8000), std::vector<float> (4 * 12000 + 8000) };
    for (int i = 0; i < 9600; ++i)
        s.left[(size_t) i] = s.right[(size_t) i] = 0.25f * std::sin (6.2831853f * hz * (float) i / (float) sampleRate);
    return s;
}

constexpr int repeatFrom (int k)
{
    return 12000 * k + 2000;
}
constexpr int repeatTo (int k)
{
    return 12000 * k + 7000;
}

Stereo renderRepeats (const Settings& settings, float hz)
{
    TarnelAudioProcessor processor;
    apply (processor, { { "feedback", 0.9f }, { "mix", 1.0f } });
    apply (processor, settings);
    processor.prepareToPlay (sampleRate, blockSize);
    return render (processor, toneBurst (hz), blockSize);
}

// The frequency of a stretch of signal by its zero crossings.
double zeroCrossingHz (const std::vector<float>& v, int from, int to)
{
    int crossings = 0;
    for (int i = from + 1; i < to; ++i)
        if ((v[(size_t) i - 1] < 0.0f) != (v[(size_t) i] < 0.0f))
            ++crossings;
    return crossings * 0.5 * sampleRate / (to - from);
}

TEST_F (TarnelChainTest, ShiftersInTheLoopShiftEveryRepeatAgainAndAfterTheDelayOnce)
{
    // A 1 kHz tone two semitones up (a ratio of 1.1225) or 100 Hz up, fully wet: inside the loop repeat k
    // has passed the shifter k times, after the delay every repeat once. "shifter_mode"
    // chooses which of the two shifters runs; the other's setting does nothing.
    const double ratio = std::pow (2.0, 2.0 / 12.0);
    struct Case
    {
        const char* name;
        Settings settings;
        double (*expectedHz) (double ratio, int k);
    };
    const Case cases[] = {
        { "pitch in the loop", { { "pitch_shift", 2.0f }, { "pitch_path", 0 }, { "pitch_mode", 0 } },
          [] (double r, int k) { return 1000.0 * std::pow (r, k); } },
        { "pitch after the delay", { { "pitch_shift", 2.0f }, { "pitch_path", 1 }, { "pitch_mode", 0 } },
          [] (double r, int) { return 1000.0 * r; } },
        { "frequency in the loop", { { "shifter_mode", 1 }, { "freq_shift", 100.0f }, { "pitch_path", 0 } },
          [] (double, int k) { return 1000.0 + 100.0 * k; } },
        { "frequency after the delay", { { "shifter_mode", 1 }, { "freq_shift", 100.0f }, { "pitch_path", 1 } },
          [] (double, int) { return 1100.0; } },
        { "pitch mode leaves the frequency shift out", { { "freq_shift", 100.0f }, { "pitch_path", 1 } },
          [] (double, int) { return 1000.0; } },
        { "frequency mode leaves the pitch shift out", { { "shifter_mode", 1 }, { "pitch_shift", 2.0f }, { "pitch_path", 1 } },
          [] (double, int) { return 1000.0; } },
    };
    for (const auto& c : cases)
    {
        const auto out = renderRepeats (c.settings, 1000.0f);
        for (int k = 1; k <= 3; ++k)
        {
            const double expected = c.expectedHz (ratio, k);
            EXPECT_NEAR (zeroCrossingHz (out.left, repeatFrom (k), repeatTo (k)), expected, 0.02 * expected)
                << c.name << ", repeat " << k;
        }
    }
}

TEST_F (TarnelChainTest, EffectsInTheLoopChangeEachRepeatMoreThanTheOneBefore)
{
    // Saturation, crusher and phaser on the feedback path: against the same loop without the
    // effect, repeat k of a 200 Hz tone has been through the effect k times, so it departs
    // further from the plain repeat each time round. A stage outside the loop would change
    // every repeat alike.
    struct Case
    {
        const char* name;
        Settings with, without;
    };
    const Case cases[] = {
        { "saturation", { { "dist_pre_path", 1 }, { "dist_pre", 1.0f }, { "dist_color", 0.6f } }, { { "dist_pre_path", 1 } } },
        { "crusher", { { "crush_path", 2 }, { "crush_srate", 0.15f } }, {} },
        { "phaser", { { "phaser_path", 0 }, { "phaser_mix", 0.5f }, { "phaser_res", 0.5f } }, {} },
    };
    for (const auto& c : cases)
    {
        const auto with = renderRepeats (c.with, 200.0f), without = renderRepeats (c.without, 200.0f);
        double previous = 0.0;
        for (int k = 1; k <= 3; ++k)
        {
            double difference = 0.0, plain = 0.0;
            for (int i = repeatFrom (k); i < repeatTo (k); ++i)
            {
                difference += std::pow (with.left[(size_t) i] - without.left[(size_t) i], 2.0);
                plain += std::pow (without.left[(size_t) i], 2.0);
            }
            const double change = std::sqrt (difference / plain);
            EXPECT_GT (change, k == 1 ? 0.01 : 1.15 * previous) << c.name << ", repeat " << k;
            previous = change;
        }
    }
}

TEST_F (TarnelChainTest, CrusherOnTheFeedbackPathCrushesEveryRepeatButNotTheInput)
{
    // 1 bit: every sample below 0.5 in magnitude becomes 0. An input of 0.3 is passed to the
    // loop (mix 1, feedback 0) and its repeat is gated away; on the "Pre" path the input itself
    // is gated before the delay, and nothing comes back either; on "Post" likewise. With the
    // crusher off the repeat arrives. The gate acts only on the wet signal: at mix 0.5 the
    // dry input stays.
    struct Case
    {
        float path, bits;
        float repeat;
    };
    const Case cases[] = { { 2, 1, 0.0f }, { 0, 1, 0.0f }, { 1, 1, 0.0f }, { 2, 0, 0.3f } };
    for (const auto& c : cases)
    {
        TarnelAudioProcessor processor;
        apply (processor, { { "crush_path", c.path }, { "crush_bits", c.bits }, { "feedback", 0.0f }, { "mix", 0.5f } });
        processor.prepareToPlay (sampleRate, blockSize);
        auto in = impulse (14000, 0.3f, 0.3f);
        const auto out = render (processor, in, blockSize);
        EXPECT_FLOAT_EQ (out.left[0], 0.3f) << c.path;
        const float peak = std::abs (*std::max_element (out.left.begin() + 11000, out.left.end(),
                                                        [] (float a, float b) { return std::abs (a) < std::abs (b); }));
        EXPECT_NEAR (peak, c.repeat, c.repeat > 0.0f ? 0.05f : 1e-6f) << "path " << c.path << " bits " << c.bits;
    }
}

TEST_F (TarnelChainTest, TransportStartEmptiesTheDelay)
{
    TarnelAudioProcessor processor;
    ManualPlayHead playHead;
    playHead.info.setIsPlaying (false);
    processor.setPlayHead (&playHead);
    setParameter (processor, "mix", 1.0f);
    processor.prepareToPlay (sampleRate, blockSize);

    render (processor, impulse (blockSize, 1, 1), blockSize);
    playHead.info.setIsPlaying (true);
    const auto out = render (processor, impulse (30000, 0, 0), blockSize);
    EXPECT_EQ (*std::max_element (out.left.begin(), out.left.end()), 0.0f) << "the repeat was cleared";
    processor.setPlayHead (nullptr);
}

// The slowest tempo the host filter takes with the longest division (1/1 dotted at 20 bpm: six
// beats of 3 s, 864000 samples at 48 kHz) and the fastest with the shortest (a 1/64 triplet at
// 999 bpm: ceil(1/16 * 0.6666667 * 60/999 * 48000) = 121 samples). The processor is prepared
// before the host has told its tempo, at 120 bpm, so the first takes lines far longer than
// those it made.
struct LongestAndShortest
{
    double bpm;
    float division, kind;
    int samples;
};
constexpr LongestAndShortest extremeTimes[] = { { 20.0, 6, 3, 864000 }, { 999.0, 0, 2, 121 } };

// A processor at the case's tempo and time, feedback 0 and mix 1, prepared; offline, nothing
// waits for its audio.
struct TimedProcessor
{
    TimedProcessor (const LongestAndShortest& c, bool offline)
    {
        playHead.info.setBpm (c.bpm);
        processor.setPlayHead (&playHead);
        apply (processor, { { "rate_sync_l", c.division }, { "sync_l", c.kind }, { "feedback", 0.0f }, { "mix", 1.0f } });
        processor.setNonRealtime (offline);
        processor.prepareToPlay (sampleRate, blockSize);
    }
    ~TimedProcessor() { processor.setPlayHead (nullptr); }

    TarnelAudioProcessor processor;
    ManualPlayHead playHead;
};

TEST_F (TarnelChainTest, OfflineRendersPlayTheTimesAsSetFromTheFirstBlock)
{
    // A host rendering offline runs block after block without a message loop: the blocks that
    // need longer lines wait for the delay's worker thread.
    for (const auto& c : extremeTimes)
    {
        TimedProcessor timed (c, true);
        const auto out = render (timed.processor, impulse (c.samples + blockSize, 1, 0), blockSize);
        expectEchoes (out.left, { { c.samples, 1.0f } }, std::to_string (c.bpm) + " bpm");
    }
}

TEST_F (TarnelChainTest, LongerLinesArriveWhilePlayingAndThenTheTimesPlayAsSet)
{
    // In real time the first blocks play the longest time the lines hold, and the worker's
    // lines arrive a few milliseconds later; the tail the processor reports follows the full
    // time from the start: one repeat of it, with feedback 0 and no swing. Once the time has
    // glided there, the repeats land on it.
    for (const auto& c : extremeTimes)
    {
        TimedProcessor timed (c, false);
        auto& processor = timed.processor;
        const double fullTail = c.samples / sampleRate;
        render (processor, impulse (1, 0, 0), 1);
        EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), fullTail) << c.bpm;
        // Generous: on a loaded machine the worker's first touch of tens of megabytes alone
        // has taken seconds.
        const auto end = juce::Time::getMillisecondCounter() + 60000;
        while (! processor.delayPlaysTimesAsSet() && juce::Time::getMillisecondCounter() < end)
        {
            render (processor, impulse (1, 0, 0), 1);
            juce::Thread::sleep (1);
        }
        ASSERT_TRUE (processor.delayPlaysTimesAsSet()) << c.bpm;
        render (processor, impulse (200000, 0, 0), blockSize);
        const auto out = render (processor, impulse (c.samples + blockSize, 1, 0), blockSize);
        expectEchoes (out.left, { { c.samples, 1.0f } }, std::to_string (c.bpm) + " bpm");
    }
}

// Whether the repeat of an impulse (feedback 0, mix 1) lands on `echo` samples and nowhere
// else: renders the impulse and the samples up to the repeat.
bool repeatLandsOn (TarnelAudioProcessor& processor, int echo)
{
    const auto out = render (processor, impulse (echo + 1, 1, 0), blockSize);
    for (int i = 0; i <= echo; ++i)
        if (std::abs (out.left[(size_t) i] - (i == echo ? 1.0f : 0.0f)) > 1e-6f)
            return false;
    return true;
}

TEST_F (TarnelChainTest, LongerTimesTakeEffectWhilePlayingAfterReverseWasOnAndOff)
{
    // In real time the delay's worker delivers longer lines (and the tap mode's input taps)
    // while the blocks run. Reverse is on from the start and off at 0.5 s; at 1 s the times
    // grow, or the tap mode comes on. Once the worker's storage has arrived and the times have
    // glided there, the repeats land on them: nothing the switched-off reverse left behind
    // holds the storage up.
    struct Case
    {
        const char* name;
        Settings settings;
        int echo;
    };
    const Case cases[] = {
        { "free times of 2 s", { { "sync_l", 0 }, { "rate_l", 2.0f }, { "sync_r", 0 }, { "rate_r", 2.0f } }, 96000 },
        // The input enters after the left time (6000), the repeat follows the right (12000).
        { "tap", { { "mode", 2 }, { "link", 0 }, { "sync_l", 0 }, { "rate_l", 0.125f }, { "sync_r", 0 }, { "rate_r", 0.25f } }, 18000 },
    };
    for (const auto& c : cases)
    {
        TarnelAudioProcessor processor;
        apply (processor, { { "reverse", 1 }, { "feedback", 0.0f }, { "mix", 1.0f } });
        processor.prepareToPlay (sampleRate, blockSize);
        render (processor, noise (24000, 3), blockSize);
        setParameter (processor, "reverse", 0);
        render (processor, noise (24000, 4), blockSize);
        apply (processor, c.settings);
        // Generous: a loaded machine may keep the worker from running for a while.
        EXPECT_TRUE (editortest::waitUntil ([&] { return repeatLandsOn (processor, c.echo); }, 60000)) << c.name;
    }
}

TEST_F (TarnelChainTest, TailFollowsTheDelay)
{
    // Eighth notes at 120 bpm (0.25 s) and feedback 0.5, the repeats reaching the output at
    // full scale: rounds of two reads fall by 0.25 from both lines' 2, ln 5e-5 / ln 0.25 = 7.14,
    // 8 rounds of 0.5 s.
    TarnelAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    EXPECT_NEAR (processor.getTailLengthSeconds(), 4.0, 1e-3);
    render (processor, impulse (blockSize, 0, 0), blockSize);
    EXPECT_NEAR (processor.getTailLengthSeconds(), 4.0, 1e-3);
}

TEST_F (TarnelChainTest, TheTailIsThatOfTheSettingsAsSetWheneverAHostAsks)
{
    // In real time, where longer lines come from the worker a while later. The defaults'
    // eighth notes at 120 bpm give 4 s (above), at any rate. 0.5 s with feedback 0.5: 8 rounds
    // of 1 s. A whole note at 30 bpm is 8 s: 8 rounds of 16 s are past the 60 s cap. Each is right at once, after a block, and after the worker has had
    // 50 ms and another block has run.
    struct Case
    {
        const char* name;
        double bpm;
        std::function<void (TarnelAudioProcessor&)> change;
        double seconds;
    };
    const Case cases[] = {
        { "prepared, before a block", 120.0, [] (TarnelAudioProcessor& p) { p.prepareToPlay (sampleRate, blockSize); }, 4.0 },
        { "prepared again at 96 kHz", 120.0, [] (TarnelAudioProcessor& p) { p.prepareToPlay (2 * sampleRate, blockSize); }, 4.0 },
        { "a state of 0.5 s, feedback 0.5", 120.0,
          [] (TarnelAudioProcessor& p)
          {
              setState (p, stateText ({ { "sync_l", "0" }, { "rate_l", "0.5" }, { "sync_r", "0" }, { "rate_r", "0.5" }, { "feedback", "0.5" } }));
          },
          8.0 },
        { "a state of 8 s", 30.0,
          [] (TarnelAudioProcessor& p)
          {
              setState (p, stateText ({ { "sync_l", "1" }, { "rate_sync_l", "6" }, { "sync_r", "1" }, { "rate_sync_r", "6" }, { "feedback", "0.5" } }));
          },
          60.0 },
    };
    for (const auto& c : cases)
    {
        TarnelAudioProcessor processor;
        ManualPlayHead playHead;
        playHead.info.setBpm (c.bpm);
        processor.setPlayHead (&playHead);
        // A second at 48 kHz with the defaults first, the tempo reported.
        processor.prepareToPlay (sampleRate, blockSize);
        render (processor, noise ((int) sampleRate, 7), blockSize);
        c.change (processor);
        EXPECT_NEAR (processor.getTailLengthSeconds(), c.seconds, 1e-3) << c.name << ", at once";
        render (processor, noise (blockSize, 8), blockSize);
        EXPECT_NEAR (processor.getTailLengthSeconds(), c.seconds, 1e-3) << c.name << ", after a block";
        juce::Thread::sleep (50);
        render (processor, noise (blockSize, 9), blockSize);
        EXPECT_NEAR (processor.getTailLengthSeconds(), c.seconds, 1e-3) << c.name << ", after the worker's time";
        processor.setPlayHead (nullptr);
    }
}

TEST_F (TarnelChainTest, EchoesThroughTheLoopsPitchShifterEndBeforeTheTail)
{
    // The pitch shifter in the loop reads each repeat from a ring of two windows (4096 samples
    // in "Smooth", 2048 in "General", 256 in "Drums"), and may hand it on that much later.
    // Short times with feedback 0.5 repeat in 8 rounds of two reads of time + ring (a round of
    // 0.25 falls from both lines' 2 to 80 dB below full scale after ln 5e-5 / ln 0.25 = 7.14);
    // a second of noise, then silence: the last output sample above -86 dBFS comes before that.
    const struct
    {
        int pitchMode;
        float seconds, semitones;
        double tail;
    } cases[] = {
        { 2, 0.01f, 12.0f, 16 * (480 + 4096) / sampleRate },
        { 2, 0.02f, -12.0f, 16 * (960 + 4096) / sampleRate },
        { 1, 0.005f, 7.0f, 16 * (240 + 2048) / sampleRate },
        { 0, 0.002f, 12.0f, 16 * (96 + 256) / sampleRate },
    };
    const float quiet = std::pow (10.0f, -86.0f / 20.0f);
    for (const auto& c : cases)
    {
        TarnelAudioProcessor processor;
        apply (processor, { { "mix", 1.0f }, { "sync_l", 0 }, { "rate_l", c.seconds }, { "sync_r", 0 }, { "rate_r", c.seconds },
                            { "feedback", 0.5f }, { "pitch_path", 0 }, { "pitch_mode", (float) c.pitchMode }, { "pitch_shift", c.semitones } });
        processor.prepareToPlay (sampleRate, blockSize);
        const double tail = processor.getTailLengthSeconds();
        EXPECT_NEAR (tail, c.tail, 1e-3) << c.pitchMode << " " << c.semitones;
        const int noiseLength = (int) sampleRate, length = noiseLength + (int) (tail * sampleRate) + (int) sampleRate;
        auto in = noise (length, 4);
        std::fill (in.left.begin() + noiseLength, in.left.end(), 0.0f);
        std::fill (in.right.begin() + noiseLength, in.right.end(), 0.0f);
        const auto out = render (processor, in, blockSize);
        int last = -1;
        for (int i = noiseLength; i < length; ++i)
            if (std::abs (out.left[(size_t) i]) > quiet || std::abs (out.right[(size_t) i]) > quiet)
                last = i - noiseLength;
        EXPECT_GE (last, 0) << c.pitchMode << " " << c.semitones;
        EXPECT_LT (last, tail * sampleRate) << c.pitchMode << " " << c.semitones;
    }
}

// The last sample of `out` after `from` louder than -86 dBFS, counted from `from`; -1 when
// there is none.
int lastHeard (const Stereo& out, int from)
{
    const float quiet = std::pow (10.0f, -86.0f / 20.0f);
    int last = -1;
    for (int i = from; i < (int) out.left.size(); ++i)
        if (std::abs (out.left[(size_t) i]) > quiet || std::abs (out.right[(size_t) i]) > quiet)
            last = i - from;
    return last;
}

// Fully wet, feedback 0 and times of 1 ms (49 samples as the parameter holds it), which the
// delay alone holds for one repeat; then the settings.
void setShortDelay (TarnelAudioProcessor& processor, const Settings& settings)
{
    apply (processor, { { "mix", 1.0f }, { "feedback", 0.0f }, { "sync_l", 0 }, { "rate_l", 0.001f }, { "sync_r", 0 }, { "rate_r", 0.001f } });
    apply (processor, settings);
}

constexpr int shortDelayTail = 49;

// Each stage around the delay that holds or rings sound, wherever it sits, outlasts the 49
// samples of a 1 ms delay; in the loop a stage does so on every repeat. A second of noise,
// then silence: the last output sample above -86 dBFS comes after the delay's own 49 samples
// and before the tail.
TEST_F (TarnelChainTest, EveryStageThatHoldsOrRingsSoundEndsBeforeTheTail)
{
    const struct
    {
        const char* name;
        Settings settings;
    } cases[] = {
        { "post diffusion, size 0", { { "diff_amt", 1.0f }, { "diff_path", 1 } } },
        { "post diffusion, size 1", { { "diff_amt", 1.0f }, { "diff_path", 1 }, { "diff_size", 1.0f } } },
        { "pre diffusion, size 0.3", { { "diff_amt", 1.0f }, { "diff_path", 0 }, { "diff_size", 0.3f } } },
        { "legacy post diffusion, size 0", { { "diff_legacy", 1 }, { "diff_amt", 1.0f }, { "diff_path", 1 } } },
        { "legacy post diffusion, size 1", { { "diff_legacy", 1 }, { "diff_amt", 1.0f }, { "diff_path", 1 }, { "diff_size", 1.0f } } },
        { "post pitch shifter, Drums, -5", { { "pitch_shift", -5.0f }, { "pitch_mode", 0 } } },
        { "post pitch shifter, General, +7", { { "pitch_shift", 7.0f }, { "pitch_mode", 1 } } },
        { "post pitch shifter, Smooth, -12", { { "pitch_shift", -12.0f }, { "pitch_mode", 2 } } },
        { "post frequency shifter, +100 Hz", { { "shifter_mode", 1 }, { "freq_shift", 100.0f } } },
        { "tape, full wow and flutter", { { "tape_amt", 1.0f }, { "wow_depth", 1.0f }, { "wow_var", 1.0f }, { "flutter_depth", 1.0f } } },
        { "saturation pre, oversampled", { { "dist_pre", 0.5f } } },
        { "saturation post with bias", { { "dist_post", 1.0f }, { "dist_bias", 1.0f } } },
        { "crusher pre, rate", { { "crush_path", 0 }, { "crush_srate", 1.0f } } },
        { "crusher post, bits", { { "crush_path", 1 }, { "crush_bits", 0.3f } } },
        { "output EQ, +24 dB shelf at 20 Hz, q 8",
          { { "eq_path", 1 }, { "inputeq_band1_freq", 20.0f }, { "inputeq_band1_q", 8.0f }, { "inputeq_band1_gain", 24.0f } } },
        { "input EQ, low-pass at 20 Hz, q 8",
          { { "eq_path", 0 }, { "inputeq_band1_mode", 0 }, { "inputeq_band1_freq", 20.0f }, { "inputeq_band1_q", 8.0f } } },
        { "post phaser at 20 Hz", { { "phaser_mix", 1.0f }, { "phaser_center", 20.0f }, { "phaser_morph", 1.0f } } },
        { "post phaser, resonance 0.9", { { "phaser_mix", 1.0f }, { "phaser_res", 0.9f } } },
        { "frequency shifter in the loop, feedback 0.5", { { "shifter_mode", 1 }, { "freq_shift", 100.0f }, { "pitch_path", 0 }, { "feedback", 0.5f } } },
        { "saturation in the loop, feedback 0.5", { { "dist_pre_path", 1 }, { "dist_pre", 1.0f }, { "feedback", 0.5f } } },
        { "crusher in the loop, feedback 0.5", { { "crush_path", 2 }, { "crush_srate", 0.5f }, { "feedback", 0.5f } } },
        { "phaser at 20 Hz in the loop, feedback 0.5",
          { { "phaser_path", 0 }, { "phaser_mix", 1.0f }, { "phaser_center", 20.0f }, { "feedback", 0.5f } } },
        { "decay EQ +6 dB at 650 Hz in the loop, feedback 0.75",
          { { "decayeq_band2_freq", 650.0f }, { "decayeq_band2_gain", 6.0f }, { "feedback", 0.75f } } },
    };
    const int noiseLength = (int) sampleRate;
    for (const auto& c : cases)
    {
        TarnelAudioProcessor processor;
        setShortDelay (processor, c.settings);
        processor.prepareToPlay (sampleRate, blockSize);
        const double tail = processor.getTailLengthSeconds();
        ASSERT_LT (tail, 60.0) << c.name;
        const int length = noiseLength + (int) (tail * sampleRate) + blockSize;
        auto in = noise (length, 4);
        std::fill (in.left.begin() + noiseLength, in.left.end(), 0.0f);
        std::fill (in.right.begin() + noiseLength, in.right.end(), 0.0f);
        const int last = lastHeard (render (processor, in, blockSize), noiseLength);
        EXPECT_GT (last, shortDelayTail) << c.name;
        EXPECT_LT (last, tail * sampleRate) << c.name;
    }
}

// With times of their own, each side of the normal mode repeats at its own pace, and the
// shorter one passes the loop's stages more often: a pitch shifter holds each of its repeats
// back, a decay EQ lifts each of them. A second of noise, then silence for the tail (at most
// 20 s) and a second more: a loop that decays is heard no longer than the tail; one that does
// not is still heard at the end, and its tail is the 60 s cap.
TEST_F (TarnelChainTest, TheTailCoversTheShorterSidesRepeatsThroughTheLoop)
{
    const struct
    {
        const char* name;
        Settings settings;
        bool sustains;
    } cases[] = {
        { "pitch shifter in the loop, 10 ms / 100 ms",
          { { "rate_l", 0.01f }, { "rate_r", 0.1f }, { "feedback", 0.5f }, { "pitch_path", 0 }, { "pitch_mode", 2 }, { "pitch_shift", 12.0f } },
          false },
        { "decay EQ +6 dB at 650 Hz, 125 ms / 500 ms",
          { { "rate_l", 0.125f }, { "rate_r", 0.5f }, { "feedback", 0.5f }, { "decayeq_band2_freq", 650.0f }, { "decayeq_band2_gain", 6.0f } },
          true },
        { "decay EQ +12 dB shelf at 1645 Hz, q 6, 167 ms / 708 ms, feedback 0.04",
          { { "rate_l", 0.167f }, { "rate_r", 0.708f }, { "feedback", 0.04f }, { "decayeq_band4_freq", 1645.0f }, { "decayeq_band4_q", 6.0f },
            { "decayeq_band4_gain", 12.0f } },
          true },
    };
    const int noiseLength = (int) sampleRate;
    for (const auto& c : cases)
    {
        TarnelAudioProcessor processor;
        apply (processor, { { "mix", 1.0f }, { "link", 0 }, { "sync_l", 0 }, { "sync_r", 0 } });
        apply (processor, c.settings);
        processor.prepareToPlay (sampleRate, blockSize);
        const double tail = processor.getTailLengthSeconds();
        const int length = noiseLength + (int) (std::min (tail, 20.0) * sampleRate) + (int) sampleRate;
        auto in = noise (length, 4);
        std::fill (in.left.begin() + noiseLength, in.left.end(), 0.0f);
        std::fill (in.right.begin() + noiseLength, in.right.end(), 0.0f);
        const int last = lastHeard (render (processor, in, blockSize), noiseLength);
        if (c.sustains)
        {
            EXPECT_EQ (tail, 60.0) << c.name;
            EXPECT_EQ (last, length - noiseLength - 1) << c.name;
        }
        else
        {
            EXPECT_GT (last, 0) << c.name;
            EXPECT_LT (last, tail * sampleRate) << c.name;
        }
    }
}

// A frequency shifter in the loop, fully wet unless said, at the default eighth notes at
// 120 bpm (0.25 s): every read passes it once and the feedback once.
struct LoopShift
{
    float shiftHz, feedback, pitchMix = 1.0f;
};

void setLoopShifter (TarnelAudioProcessor& processor, const LoopShift& s)
{
    apply (processor, { { "mix", 1.0f },
                        { "pitch_path", 0 },
                        { "shifter_mode", 1 },
                        { "freq_shift", s.shiftHz },
                        { "pitch_mix", s.pitchMix },
                        { "feedback", s.feedback } });
}

constexpr double loopReadSeconds = 0.25;

// What a host hears of the loop after a unit impulse or after 2 s of full-scale noise on both
// sides, rendered offline at `rate` until a second past the tail told (or past `atLeastSeconds`,
// where that is longer, or `atMostSeconds`, where that is shorter): the tail told; the last output sample above -80 dBFS, in seconds from
// the input's end (-1 when there is none); the output's mean power in each read after it; and
// each channel's mean in each second after it.
struct LoopHeard
{
    double told = 0.0, heard = -1.0;
    std::vector<double> readPower;
    std::vector<double> secondMeanLeft, secondMeanRight;
};

// The input: a unit impulse, 2 s of full-scale noise or 0.5 s of a full-scale 220 Hz tone, on
// both sides.
enum class LoopInput
{
    impulse,
    noise,
    toneBurst
};

LoopHeard renderLoop (TarnelAudioProcessor& processor, double rate, LoopInput input, double atLeastSeconds = 0.0, double atMostSeconds = 60.0)
{
    processor.setNonRealtime (true);
    processor.prepareToPlay (rate, blockSize);
    LoopHeard h;
    h.told = processor.getTailLengthSeconds();
    const int inputLength = input == LoopInput::noise ? (int) (2.0 * rate) : input == LoopInput::toneBurst ? (int) (0.5 * rate) : 1;
    const int length = inputLength + (int) ((std::min (std::max (std::min (h.told, 60.0), atLeastSeconds), atMostSeconds) + 1.0) * rate);
    const int read = (int) (loopReadSeconds * rate);
    h.readPower.assign ((size_t) ((length - inputLength) / read + 1), 0.0);
    const int second = (int) rate;
    h.secondMeanLeft.assign ((size_t) ((length - inputLength) / second + 1), 0.0);
    h.secondMeanRight = h.secondMeanLeft;
    Random15 random (7);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int last = -1;
    for (int start = 0; start < length; start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
            for (int channel = 0; channel < 2; ++channel)
            {
                const int n = start + i;
                const float x = n >= inputLength                ? 0.0f
                                : input == LoopInput::noise     ? 2.0f * ((float) random.nextUnit() - 0.5f)
                                : input == LoopInput::toneBurst ? (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * n / rate)
                                                                : 1.0f;
                block.setSample (channel, i, x);
            }
        processor.processBlock (block, midi);
        for (int i = 0; i < blockSize && start + i < length; ++i)
        {
            const int after = start + i - inputLength;
            if (after < 0)
                continue;
            const float l = block.getSample (0, i), r = block.getSample (1, i);
            if (std::abs (l) > 1e-4f || std::abs (r) > 1e-4f)
                last = after;
            h.readPower[(size_t) (after / read)] += 0.5 * ((double) l * l + (double) r * r) / read;
            h.secondMeanLeft[(size_t) (after / second)] += (double) l / second;
            h.secondMeanRight[(size_t) (after / second)] += (double) r / second;
        }
    }
    h.heard = last < 0 ? -1.0 : last / rate;
    return h;
}

LoopHeard renderLoop (TarnelAudioProcessor& processor, double rate, bool afterNoise, double atLeastSeconds = 0.0)
{
    return renderLoop (processor, rate, afterNoise ? LoopInput::noise : LoopInput::impulse, atLeastSeconds);
}

// Within about 0.001 of the rate of Nyquist both products of the shifter's first mixing lie in
// its low-pass's pass band, and a tone there came out twice, shifted up (folded back at
// Nyquist) and down, each at about its own level. In the loop its energy doubled on every
// pass, more than a feedback above about 0.7 takes away: at 0.9 and 0.8 a tone near 23.9 kHz
// rose to full scale and never stopped; shifted down, after noise, it fell at 0.47 dB/s instead
// of 3.7. Now the shifter in the loop shifts only what its guard passes, which keeps such
// tones out. After an impulse and after 2 s of full-scale noise, the output is below -80 dBFS
// within the tail told.
TEST_F (TarnelChainTest, RepeatsThroughTheLoopsFrequencyShifterDieAwayWithinTheTail)
{
    const LoopShift cases[] = { { 50.0f, 0.9f }, { 5.0f, 0.9f }, { 200.0f, 0.9f }, { 200.0f, 0.8f }, { -50.0f, 0.9f } };
    for (const auto& c : cases)
        for (const bool afterNoise : { false, true })
        {
            TarnelAudioProcessor processor;
            setLoopShifter (processor, c);
            const auto h = renderLoop (processor, sampleRate, afterNoise);
            std::ostringstream what;
            what << c.shiftHz << " Hz, feedback " << c.feedback << (afterNoise ? ", after noise" : ", after an impulse") << ": told " << h.told
                 << " s, heard " << h.heard << " s";
            ASSERT_LT (h.told, 60.0) << what.str();
            EXPECT_GT (h.heard, 0.0) << what.str();
            EXPECT_LT (h.heard, h.told) << what.str();
        }
}

// The fall per read of a loop's repeats after its input: the root of the output power's ratio
// between the fourth read after the input and the last read above -110 dBFS; 0 where fewer
// than ten reads lie between them.
double fallPerRead (const LoopHeard& h)
{
    const int first = 4;
    int last = first;
    while (last + 2 < (int) h.readPower.size() && h.readPower[(size_t) last + 1] > 1e-11)
        ++last;
    return last >= first + 10 ? std::pow (h.readPower[(size_t) last] / h.readPower[(size_t) first], 0.5 / (last - first)) : 0.0;
}

// Not run by default (minutes, in a release build): the loop shifter at shifts from -1000 to
// +1000 Hz, feedbacks from 0.5 to 0.99 and -0.9, pitch mixes from 0 to 1, at 44.1, 48 and
// 96 kHz, with the loop at the host rate and at twice it ("dist_pre_path" "Feedback"), each
// after 2 s of full-scale noise (rendered for at least 13 s). Fully wet (pitch mix 1) the
// repeats fall per read as fast as the feedback says, within 1 %. With the dry half mixed in
// they fall at least as fast as the tail counts: |feedback| times dryGain + 1.06 wetGain, what
// the halves give where they meet in phase (or faster, held below the loop's ceiling). Where the
// tail told is below the cap, what is heard ends within it, and no later past it than the loop
// without the shifter. Prints each setting whose repeats fall slower than the feedback alone,
// and the counts.
TEST_F (TarnelChainTest, DISABLED_RepeatsThroughTheLoopsFrequencyShifterFallAsTheFeedbackSays)
{
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    const float shifts[] = { -1000.0f, -200.0f, -96.0f, -50.0f, -4.0f, 5.0f, 50.0f, 200.0f, 1000.0f };
    const float feedbacks[] = { 0.5f, 0.8f, 0.9f, 0.99f, -0.9f };
    const float mixes[] = { 0.0f, 0.3f, 0.7f, 1.0f };
    int count = 0, shorter = 0, plainShorter = 0, slowerThanTold = 0, wetSlower = 0, mixedSlower = 0, capped = 0;
    double worstWet = 0.0, worstMixed = 0.0;
    for (const double rate : rates)
        for (const int loopPath : { 0, 1 })
            for (const float feedback : feedbacks)
            {
                TarnelAudioProcessor plain;
                setLoopShifter (plain, { 0.0f, feedback });
                apply (plain, { { "dist_pre_path", (float) loopPath } });
                const auto without = renderLoop (plain, rate, true, 13.0);
                const double plainOver = without.told < 60.0 ? std::max (0.0, without.heard - without.told) : 0.0;
                plainShorter += plainOver > 0.0 ? 1 : 0;
                for (const float shift : shifts)
                    for (const float mix : mixes)
                    {
                        TarnelAudioProcessor processor;
                        setLoopShifter (processor, { shift, feedback, mix });
                        apply (processor, { { "dist_pre_path", (float) loopPath } });
                        const auto h = renderLoop (processor, rate, true, 13.0);
                        ++count;
                        const bool atCap = h.told >= 60.0;
                        capped += atCap ? 1 : 0;
                        const bool isShorter = ! atCap && h.heard - h.told > plainOver;
                        const double fall = fallPerRead (h);
                        const double dry = std::cos (mix * 0.5 * juce::MathConstants<double>::pi);
                        const double wet = std::sin (mix * 0.5 * juce::MathConstants<double>::pi);
                        const double toldFall = std::abs (feedback) * (dry + 1.06 * wet);
                        const bool isSlowerThanTold = fall > toldFall * 1.001;
                        const double toFeedback = fall / std::abs (feedback);
                        const bool fullyWet = mix == 1.0f;
                        const bool slower = toFeedback > 1.01;
                        shorter += isShorter ? 1 : 0;
                        slowerThanTold += isSlowerThanTold ? 1 : 0;
                        if (fullyWet)
                        {
                            wetSlower += slower ? 1 : 0;
                            worstWet = std::max (worstWet, toFeedback);
                        }
                        else
                        {
                            mixedSlower += slower ? 1 : 0;
                            worstMixed = std::max (worstMixed, toFeedback);
                        }
                        if (slower || isShorter)
                            std::printf ("%g Hz, loop x%d, shift %+g Hz, feedback %g, pitch mix %g: told %.2f s, heard %.2f s (without the "
                                         "shifter %.2f of %.2f s), falls by %.4f per read (%.3f x the feedback, the tail counts %.3f)%s%s\n",
                                         rate, loopPath + 1, (double) shift, (double) feedback, (double) mix, h.told, h.heard, without.heard,
                                         without.told, fall, toFeedback, toldFall / std::abs (feedback), isShorter ? ", SHORTER" : "",
                                         isSlowerThanTold ? ", SLOWER THAN TOLD" : "");
                        const auto what = [&]
                        {
                            std::ostringstream text;
                            text << rate << " Hz, loop x" << loopPath + 1 << ", " << shift << " Hz, feedback " << feedback << ", pitch mix " << mix;
                            return text.str();
                        };
                        EXPECT_FALSE (isShorter) << what();
                        EXPECT_FALSE (isSlowerThanTold) << what();
                        if (fullyWet)
                            EXPECT_FALSE (slower) << what();
                    }
            }
    std::printf ("%d settings: %d heard longer than told (and %d loops without the shifter), %d fall slower than the tail counts; slower "
                 "than the feedback alone: %d fully wet (worst %.3f x), %d with the dry half (worst %.3f x); %d told at the cap\n",
                 count, shorter, plainShorter, slowerThanTold, wetSlower, worstWet, mixedSlower, worstMixed, capped);
}

// A pitch or frequency shifter in the loop with its dry half mixed in, at the default eighth
// notes at 120 bpm (0.25 s), at quarter notes (0.5 s) or at free times on both sides, in a mode.
struct MixedLoopShift
{
    bool frequency;
    float shift; // semitones, or Hz for the frequency shifter
    float pitchMix, feedback;
    bool quarters = false;
    float seconds = 0.0f; // free times, where above 0
    DelayMode mode = DelayMode::normal;
};

void setMixedLoopShifter (TarnelAudioProcessor& processor, const MixedLoopShift& s)
{
    apply (processor, { { "mix", 1.0f },
                        { "mode", (float) s.mode },
                        { "pitch_path", 0 },
                        { "shifter_mode", s.frequency ? 1.0f : 0.0f },
                        { s.frequency ? "freq_shift" : "pitch_shift", s.shift },
                        { "pitch_mix", s.pitchMix },
                        { "feedback", s.feedback } });
    if (s.quarters)
        apply (processor, { { "rate_sync_l", 4 }, { "rate_sync_r", 4 } });
    if (s.seconds > 0.0f)
    {
        const auto times = freeTimes (s.seconds, s.feedback);
        apply (processor, times);
    }
}

std::string describe (const MixedLoopShift& s)
{
    std::ostringstream text;
    text << (s.frequency ? "frequency " : "pitch ") << s.shift << (s.frequency ? " Hz" : " st") << ", pitch mix " << s.pitchMix
         << ", feedback " << s.feedback;
    if (s.seconds > 0.0f)
        text << ", " << s.seconds << " s";
    else
        text << (s.quarters ? ", 1/4" : ", 1/8");
    if (s.mode != DelayMode::normal)
        text << ", " << delayModeLabels[(size_t) s.mode];
    return text.str();
}

// The output's mean power and each channel's mean over each 10 s stretch after the input.
struct Stretch
{
    double power = 0.0, meanLeft = 0.0, meanRight = 0.0;
};

std::vector<Stretch> tenSecondStretches (const LoopHeard& h)
{
    const size_t reads = (size_t) (10.0 / loopReadSeconds);
    std::vector<Stretch> stretches;
    for (size_t start = 0; start + reads <= h.readPower.size(); start += reads)
    {
        Stretch s;
        for (size_t k = start; k < start + reads; ++k)
            s.power += h.readPower[k] / (double) reads;
        const size_t second = start / reads * 10;
        for (size_t k = second; k < second + 10 && k < h.secondMeanLeft.size(); ++k)
        {
            s.meanLeft += h.secondMeanLeft[k] / 10.0;
            s.meanRight += h.secondMeanRight[k] / 10.0;
        }
        stretches.push_back (s);
    }
    return stretches;
}

// Whether an offset holds: the last 10 s stretch rendered is mostly a channel's mean (above
// -60 dBFS and half its RMS), a mean no lower than 0.9 of the largest in the stretches after the
// first. (Through a pitch shifter a tone or noise may leave an offset that grows for a while as
// the rest dies away, then falls as the loop lets it.)
bool offsetHolds (const LoopHeard& h)
{
    const auto stretches = tenSecondStretches (h);
    if (stretches.size() < 3)
        return false;
    const auto& last = stretches.back();
    double largestLeft = 0.0, largestRight = 0.0;
    for (size_t k = 1; k + 1 < stretches.size(); ++k)
    {
        largestLeft = std::max (largestLeft, std::abs (stretches[k].meanLeft));
        largestRight = std::max (largestRight, std::abs (stretches[k].meanRight));
    }
    const auto holds = [&] (double mean, double largest)
    { return std::abs (mean) > std::max (1e-3, 0.5 * std::sqrt (last.power)) && std::abs (mean) >= 0.9 * largest; };
    return holds (last.meanLeft, largestLeft) || holds (last.meanRight, largestRight);
}

// How the output's power goes from one 10 s stretch after the input to the next: each lower
// than the one before until one is below -80 dBFS, one that holds or climbs while the one before
// was above, or the render ending first; the stretches looked at in `stretches`.
enum class PowerFall
{
    toFloor,
    holds,
    unfinished
};

PowerFall powerFall (const LoopHeard& h, int& stretches)
{
    double before = std::numeric_limits<double>::infinity();
    stretches = 0;
    for (const auto& s : tenSecondStretches (h))
    {
        ++stretches;
        if (s.power >= before)
            return PowerFall::holds;
        if (s.power < 1e-8)
            return PowerFall::toFloor;
        before = s.power;
    }
    return PowerFall::unfinished;
}

// Inside the loop the shifter's dry and shifted halves meet in phase where a pitch shift
// leaves DC and the lowest frequencies where they were, or where a frequency shift lands a
// comb mode on another: one pass there lifted a repeat by cos + sin of the mix, up to 1.41,
// past a feedback above 0.71. A short sound then built up to full scale and held there, much
// of it a DC offset, and the tail was told at the 60 s cap. Now the repeats die away: after an
// impulse and after 2 s of full-scale noise, the output is below -80 dBFS within the tail told,
// which is below the cap, and no channel's mean holds away from 0.
TEST_F (TarnelChainTest, RepeatsThroughAMixedLoopShifterDieAwayWithinTheTail)
{
    const MixedLoopShift cases[] = {
        { false, 12.0f, 0.5f, 0.8f },       { true, 100.0f, 0.5f, 0.8f, true }, { false, 7.0f, 0.33f, 0.85f, true },
        { false, -12.0f, 0.7f, 0.75f },     { true, 4.0f, 0.7f, 0.85f },        { true, -200.0f, 0.33f, 0.8f, true },
    };
    for (const auto& c : cases)
        for (const bool afterNoise : { false, true })
        {
            TarnelAudioProcessor processor;
            setMixedLoopShifter (processor, c);
            const auto h = renderLoop (processor, sampleRate, afterNoise);
            const auto what = describe (c) + (afterNoise ? ", after noise: told " : ", after an impulse: told ") + std::to_string (h.told)
                              + " s, heard " + std::to_string (h.heard) + " s";
            ASSERT_LT (h.told, 60.0) << what;
            EXPECT_GT (h.heard, 0.0) << what;
            EXPECT_LT (h.heard, h.told) << what;
            EXPECT_FALSE (offsetHolds (h)) << what;
        }
}

// Up to feedback 0.85, at the default eighth notes and at quarter notes, the tail of a mixed
// loop shifter counts the repeats held below the ceiling (0.8916 a pass at 0.85), not a lift
// that never lets them fall: it stays below the 60 s cap at every shift and mix.
TEST_F (TarnelChainTest, UpToFeedback085AMixedLoopShiftersTailIsBelowTheCap)
{
    double longest = 0.0;
    for (const bool frequency : { false, true })
        for (const float mix : { 0.1f, 0.33f, 0.5f, 0.7f, 0.9f })
            for (const float feedback : { 0.5f, 0.75f, 0.8f, 0.85f, -0.85f })
                for (const bool quarters : { false, true })
                {
                    const MixedLoopShift c { frequency, frequency ? 100.0f : 12.0f, mix, feedback, quarters };
                    TarnelAudioProcessor processor;
                    setMixedLoopShifter (processor, c);
                    processor.prepareToPlay (sampleRate, blockSize);
                    const double tail = processor.getTailLengthSeconds();
                    EXPECT_LT (tail, 60.0) << describe (c);
                    longest = std::max (longest, tail);
                }
    std::printf ("longest tail %.2f s\n", longest);
}

// Near the top of the feedback the repeats through a mixed loop shifter still fall: their
// power after an impulse drops from one 10 s stretch to the next until it is below -80 dBFS.
void expectMixedLoopShiftFalls (const std::vector<MixedLoopShift>& cases, const std::vector<bool>& inputs, double seconds)
{
    for (const auto& c : cases)
        for (const bool afterNoise : inputs)
        {
            TarnelAudioProcessor processor;
            setMixedLoopShifter (processor, c);
            const auto h = renderLoop (processor, sampleRate, afterNoise, seconds);
            int stretches = 0;
            const bool falls = powerFall (h, stretches) == PowerFall::toFloor;
            EXPECT_TRUE (falls) << describe (c) << (afterNoise ? ", after noise" : ", after an impulse") << ": stretch " << stretches;
            EXPECT_FALSE (offsetHolds (h)) << describe (c);
        }
}

TEST_F (TarnelChainTest, RepeatsThroughAMixedLoopShifterFallAtFeedback09)
{
    expectMixedLoopShiftFalls ({ { false, 12.0f, 0.5f, 0.9f }, { true, 100.0f, 0.5f, 0.9f, true } }, { false }, 50.0);
}

// Not run by default (minutes, in a release build): feedback 0.9 and 0.99, after an impulse
// and after noise; at 0.99 the repeats fall by some 2.6 dB in 10 s of eighth notes.
TEST_F (TarnelChainTest, DISABLED_RepeatsThroughAMixedLoopShifterFallAtTheTopOfTheFeedback)
{
    expectMixedLoopShiftFalls ({ { false, 12.0f, 0.5f, 0.9f },
                                 { false, -12.0f, 0.7f, 0.99f },
                                 { false, 7.0f, 0.33f, 0.99f, true },
                                 { true, 100.0f, 0.5f, 0.9f, true },
                                 { true, 4.0f, 0.7f, 0.99f },
                                 { true, -200.0f, 0.33f, 0.99f, true } },
                               { false, true }, 700.0);
}

// What a sweep of loops counts: the loops rendered, those that hold or climb (their power or a
// channel's offset), those heard past a tail told below the cap, and those told the cap.
struct SweepCounts
{
    int count = 0, holding = 0, heardPast = 0, capped = 0;
};

// Counts a loop a sweep rendered, and prints and fails it where it holds or climbs or is heard
// past its tail.
void judgeSweptLoop (const LoopHeard& h, const std::string& what, SweepCounts& counts)
{
    ++counts.count;
    const bool atCap = h.told >= 60.0;
    int stretches = 0;
    const bool powerHolds = powerFall (h, stretches) == PowerFall::holds, offset = offsetHolds (h);
    const bool holds = powerHolds || offset;
    const bool past = ! atCap && h.heard >= h.told;
    counts.capped += atCap ? 1 : 0;
    counts.holding += holds ? 1 : 0;
    counts.heardPast += past ? 1 : 0;
    if (holds || past)
        std::printf ("%s: told %.2f s, heard %.2f s%s%s%s\n", what.c_str(), h.told, h.heard, powerHolds ? ", HOLDS" : "",
                     offset ? ", OFFSET HOLDS" : "", past ? ", HEARD PAST" : "");
    EXPECT_FALSE (holds) << what;
    EXPECT_FALSE (past) << what;
}

// Not run by default (tens of minutes, in a release build; TARNEL_SWEEP_RATE picks one rate):
// both shifters in the loop with their dry halves mixed in, at several shifts, mixes 0.1 to 0.9,
// feedbacks 0.5 to 0.99 and -0.9, at 44.1, 48 and 96 kHz, the loop at the host rate and at
// twice it, after an impulse, 2 s of noise and 0.5 s of a tone, each rendered for at least
// 60 s. None holds or climbs, and where the tail told is below the cap none is heard past it.
// Prints the counts.
TEST_F (TarnelChainTest, DISABLED_AMixedLoopShifterNeverHoldsAndIsNeverHeardPastItsTail)
{
    const char* only = std::getenv ("TARNEL_SWEEP_RATE");
    const std::vector<double> rates = only != nullptr ? std::vector<double> { std::atof (only) } : std::vector<double> { 44100.0, 48000.0, 96000.0 };
    const std::pair<bool, float> shifts[] = { { false, 12.0f }, { false, 7.0f }, { false, -12.0f },
                                              { true, 4.0f },   { true, 100.0f }, { true, -200.0f } };
    const float mixes[] = { 0.1f, 0.33f, 0.5f, 0.7f, 0.9f };
    const float feedbacks[] = { 0.5f, 0.75f, 0.85f, 0.9f, 0.99f, -0.9f };
    SweepCounts counts;
    for (const double rate : rates)
        for (const int loopPath : { 0, 1 })
            for (const auto& [frequency, shift] : shifts)
                for (const float mix : mixes)
                    for (const float feedback : feedbacks)
                        for (const auto input : { LoopInput::impulse, LoopInput::noise, LoopInput::toneBurst })
                        {
                            const MixedLoopShift c { frequency, shift, mix, feedback };
                            TarnelAudioProcessor processor;
                            setMixedLoopShifter (processor, c);
                            apply (processor, { { "dist_pre_path", (float) loopPath } });
                            const auto h = renderLoop (processor, rate, input, 60.0);
                            std::ostringstream what;
                            what << rate << " Hz, loop x" << loopPath + 1 << ", " << describe (c) << ", input " << (int) input;
                            judgeSweptLoop (h, what.str(), counts);
                        }
    std::printf ("%d settings: %d hold or climb, %d heard past the tail told; %d told at the cap\n", counts.count, counts.holding,
                 counts.heardPast, counts.capped);
}

// How fast the repeats fall after the input, in dB a second: the slope of the output power
// per read, fitted from the fourth read after the input to the last above -90 dBFS; 0 where
// fewer than eight reads lie between them.
double fallDbPerSecond (const LoopHeard& h)
{
    const size_t first = 4;
    size_t last = first;
    while (last + 2 < h.readPower.size() && h.readPower[last + 1] > 1e-9)
        ++last;
    if (last < first + 8)
        return 0.0;
    double sumX = 0.0, sumY = 0.0, sumXX = 0.0, sumXY = 0.0;
    const double n = (double) (last - first + 1);
    for (size_t k = first; k <= last; ++k)
    {
        const double x = (double) k * loopReadSeconds, y = 10.0 * std::log10 (h.readPower[k]);
        sumX += x;
        sumY += y;
        sumXX += x * x;
        sumXY += x * y;
    }
    return -(n * sumXY - sumX * sumY) / (n * sumXX - sumX * sumX);
}

// How fast a mixed loop shifter's repeats fall after 2 s of full-scale noise, over the 8 s after
// it, in dB a second (fallDbPerSecond), and the tail told.
struct MixedFall
{
    double dbPerSecond, told;
};

MixedFall mixedFall (const MixedLoopShift& c, double seconds = 8.0)
{
    TarnelAudioProcessor processor;
    setMixedLoopShifter (processor, c);
    const auto h = renderLoop (processor, sampleRate, LoopInput::noise, 0.0, seconds);
    return { fallDbPerSecond (h), h.told };
}

// A shifter mixed into the loop cut the feedback's range: the ceiling scaled every mixed repeat
// as if its halves met in phase on every pass, and without it the copies of a repeat that took
// different ways through the loop meet with phases that the shift turns further on each pass and
// mostly cancel, max(dry, wet)^2 of the energy kept a pass, 3 dB at mix 0.5. After 2 s of
// full-scale noise the repeats were heard for (mix 0 / 0.5 / 0.99 / 1): +17 Hz at 0.25 s and
// feedback 0.95, 48.3 / 4.0 / 22.3 / 45.4 s; -250 Hz at 0.4 s and 0.9, 37.6 / 32.7 / 27.3 /
// 35.6 s; the pitch shifter -5 at 0.3 s and 0.92, 35.7 / 24.4 / 42.5 / 35.9 s. Now the mix
// gives back what entered it, made up where copies cancel, and the repeats are heard within
// 30 % of the time they are at mix 0 or at mix 1: they fall, in dB a second, at between 1 / 1.3
// and 1 / 0.7 of the rate of one of those.
//
// The copies take away more as more of them meet: +17 Hz at 0.37 s and feedback 0.9, 0.29 of a
// turn a pass, lost 3.4 dB a pass at mix 0.5 after 10 s, and the make-up, which followed what
// they took over all the repeats heard so far and reached no more than the 3 dB they take over
// very many passes, let the repeats fall at 3.8 dB/s over 20 s against 2.5 and 2.6 at mix 0
// and 1.
TEST_F (TarnelChainTest, AMixedLoopShifterKeepsTheFeedbacksRange)
{
    const std::pair<MixedLoopShift, double> settings[] = { { { true, 17.0f, 0.0f, 0.95f, false, 0.25f }, 8.0 },
                                                           { { true, -250.0f, 0.0f, 0.9f, false, 0.4f }, 8.0 },
                                                           { { false, -5.0f, 0.0f, 0.92f, false, 0.3f }, 8.0 },
                                                           { { true, 17.0f, 0.0f, 0.9f, false, 0.37f }, 20.0 } };
    for (auto [c, seconds] : settings)
    {
        c.pitchMix = 0.0f;
        const double dry = mixedFall (c, seconds).dbPerSecond;
        c.pitchMix = 1.0f;
        const double wet = mixedFall (c, seconds).dbPerSecond;
        const auto near = [] (double fall, double other) { return fall >= other / 1.3 && fall <= other / 0.7; };
        EXPECT_TRUE (near (wet, dry)) << describe (c) << ": " << wet << " dB/s, " << dry << " at mix 0";
        for (const float mix : { 0.5f, 0.99f })
        {
            c.pitchMix = mix;
            const double fall = mixedFall (c, seconds).dbPerSecond;
            EXPECT_TRUE (near (fall, dry) || near (fall, wet)) << describe (c) << ": " << fall << " dB/s, " << dry << " at mix 0, " << wet << " at mix 1";
        }
    }
}

// The mix had a cliff at its end: the ceiling cut every mixed repeat, and mix 1 not at all, so
// from 0.99 to 1 the repeats of +17 Hz at 0.25 s fell at about 4 dB/s instead of 2 (feedback
// 0.95). Now from 0.90 to 1.00 in steps of 0.01, at feedback 0.9 and 0.95, how fast they fall
// after 2 s of full-scale noise (over the 5 s after it) changes by less than 10 % a step.
TEST_F (TarnelChainTest, TheMixHasNoStepNearItsEnd)
{
    for (const float feedback : { 0.9f, 0.95f })
    {
        double before = 0.0;
        for (int step = 90; step <= 100; ++step)
        {
            const MixedLoopShift c { true, 17.0f, (float) step / 100.0f, feedback, false, 0.25f };
            const double fall = mixedFall (c, 5.0).dbPerSecond;
            EXPECT_GT (fall, 0.0) << describe (c);
            if (before > 0.0)
                EXPECT_LT (std::max (fall / before, before / fall), 1.1) << describe (c) << ": " << fall << " dB/s, " << before << " a step before";
            before = fall;
        }
    }
}

// The tail told of a shifter in the loop counted its halves meeting in phase on every pass
// (held at the ceiling) and the frequency shifter's shifted half with its low-passes' 6 %
// ripple: at feedback 0.95 it was the 60 s cap, mixed or fully wet, and a fully wet repeat of
// 0.06 s was heard for 11 s. A mixed shift that lines up with the loop, -250 Hz over 0.4 s (100
// whole turns), was still told the cap at feedback 0.9 and mix 0.5, where it was heard for 38 s:
// its copies gather into peaks, and the tail gave up on counting them wherever the repeats lost
// less than 1 dB a read. Where the loop falls as the feedback says, the tail told follows it:
// below the cap, and no shorter than the repeats take to fall 80 dB at the rate they fall after
// noise.
TEST_F (TarnelChainTest, AMixedLoopShiftersTailFollowsTheFeedback)
{
    const MixedLoopShift cases[] = { { true, 17.0f, 0.5f, 0.95f, false, 0.25f },
                                     { true, 17.0f, 1.0f, 0.95f, false, 0.25f },
                                     { true, 17.0f, 1.0f, 0.95f, false, 0.06f },
                                     { false, -5.0f, 0.5f, 0.92f, false, 0.3f },
                                     { true, -250.0f, 0.5f, 0.9f, false, 0.4f } };
    for (const auto& c : cases)
    {
        const auto f = mixedFall (c);
        EXPECT_LT (f.told, 60.0) << describe (c);
        ASSERT_GT (f.dbPerSecond, 0.0) << describe (c);
        EXPECT_GE (f.told, 80.0 / f.dbPerSecond) << describe (c) << ": falls " << f.dbPerSecond << " dB/s";
    }
}

// The bound hands a repeat's energy on to later ones for as long as its credit remembers: a
// frequency shift of +4 Hz, a whole turn over the 0.25 s read, mixed at 0.3 with feedback 0.75
// after 0.5 s of a tone was told 9.27 s and heard 9.63 s at 44.1 kHz, told 9.12 s and heard
// 9.56 s at 96 kHz. The tail now counts what the credit may carry: nothing is heard past it.
//
// Aligned, the copies of a repeat that took every way through the loop meet in phase and may
// peak above the energy they carry by the sum of their binomial terms against the root of the
// sum of their squares, 10 dB and more after some tens of passes, where the tail counted the
// halves' sum (2.6 dB at mix 0.3): +100 Hz, 37 turns over a read of 0.37 s, mixed at 0.3 with
// feedback 0.75 after a tone was heard for 15.05 s where 14.09 s were told. A tone's copies
// gather further still: mixed at 0.1 with feedback 0.9, the same shift peaked 22 dB above the
// repeats at mix 0 as it fell below -80 dBFS, where the binomial terms reach 11 dB, and was heard
// for 42.06 s where 41.26 s were told.
//
// Elsewhere the copies gather too, where they come out at the same place in the loop pass after
// pass, though not in phase: +7 at 0.37 s, mixed at 0.1 with feedback 0.9 after noise, was heard
// for 37.39 s where 37.04 s were told at 192 kHz (the pitch shifter's lag, counted on every
// read, hid it at the lower rates); +333 Hz at 0.25 s, mixed at 0.5 with feedback 0.9 after a
// tone, for 27.03 s where 26.35 s were told at 96 kHz.
TEST_F (TarnelChainTest, ABoundedMixIsNeverHeardPastItsTail)
{
    const struct
    {
        MixedLoopShift shift;
        double rate;
        LoopInput input;
    } cases[] = { { { true, 4.0f, 0.3f, 0.75f, false, 0.25f }, 44100.0, LoopInput::toneBurst },
                  { { true, 4.0f, 0.3f, 0.75f, false, 0.25f }, 96000.0, LoopInput::toneBurst },
                  { { true, 100.0f, 0.3f, 0.75f, false, 0.37f }, 44100.0, LoopInput::toneBurst },
                  { { true, 100.0f, 0.1f, 0.9f, false, 0.37f }, 44100.0, LoopInput::toneBurst },
                  { { false, 7.0f, 0.1f, 0.9f, false, 0.37f }, 192000.0, LoopInput::noise },
                  { { true, 333.0f, 0.5f, 0.9f, false, 0.25f }, 96000.0, LoopInput::toneBurst } };
    for (const auto& c : cases)
    {
        TarnelAudioProcessor processor;
        setMixedLoopShifter (processor, c.shift);
        const auto h = renderLoop (processor, c.rate, c.input);
        EXPECT_GT (h.heard, 0.0) << describe (c.shift) << ", " << c.rate;
        EXPECT_LT (h.heard, h.told) << describe (c.shift) << ", " << c.rate;
    }
}

// At feedback 0.99 the bound let a mixed loop shifter hold or climb, at 44.1 kHz: over the
// first five 10 s stretches after the input, +12 at mix 0.1 and 0.25 s after a tone gave -5.1,
// -19.5, -13.4, -15.7 and -19.6 dB with a channel mean of 0.078 building up; -5 at 0.1 and
// 0.3 s -1.4, -6.7, -15.7, -12.7; +7 at 0.9 and 0.37 s held at -31.6 and -31.5; -12 at 0.95
// after noise rose from -8.2 to -7.3. A pitch shifter's shifted half handed back more than
// entered it for seconds at a time, and DC and the lowest frequencies, where the halves meet
// in phase on every pass, grew while they were a small part of the mix. Now over 40 s after the
// input each 10 s stretch is quieter than the one before, and no channel's mean holds.
TEST_F (TarnelChainTest, AMixedLoopShifterAtTheTopOfTheFeedbackNeverClimbs)
{
    const std::pair<MixedLoopShift, LoopInput> cases[] = {
        { { false, 12.0f, 0.1f, 0.99f, false, 0.25f }, LoopInput::toneBurst },
        { { false, -5.0f, 0.1f, 0.99f, false, 0.3f }, LoopInput::toneBurst },
        { { false, 7.0f, 0.9f, 0.99f, false, 0.37f }, LoopInput::toneBurst },
        { { false, -12.0f, 0.95f, 0.99f, false, 0.25f }, LoopInput::noise },
    };
    for (const auto& [c, input] : cases)
    {
        TarnelAudioProcessor processor;
        setMixedLoopShifter (processor, c);
        const auto h = renderLoop (processor, 44100.0, input, 40.0, 40.0);
        int stretches = 0;
        EXPECT_NE (powerFall (h, stretches), PowerFall::holds) << describe (c) << ": stretch " << stretches;
        EXPECT_FALSE (offsetHolds (h)) << describe (c);
    }
}

// The largest step from one output sample to the next while an offset of 0.3 with 20 ms
// raised-cosine edges, 0.5 s long, plays into a pitch shifter mixed into the loop (+7 at
// 0.25 s, mix 0.5), which leaves an offset where it was, and the feedback moves block by block
// from `from` to `to` over 2 s and back, rendered for 4 s.
float largestStepUnderFeedback (float from, float to)
{
    TarnelAudioProcessor processor;
    setMixedLoopShifter (processor, { false, 7.0f, 0.5f, from, false, 0.25f });
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const int edge = (int) (0.02 * sampleRate), length = (int) (0.5 * sampleRate);
    float previous = 0.0f, largest = 0.0f;
    const int blocks = (int) (4.0 * sampleRate) / blockSize;
    for (int b = 0; b < blocks; ++b)
    {
        const float t = 2.0f * (float) b / (float) blocks;
        setParameter (processor, "feedback", from + (to - from) * (t < 1.0f ? t : 2.0f - t));
        for (int i = 0; i < blockSize; ++i)
        {
            const int n = b * blockSize + i, fromEdge = std::min (n, length - n);
            const double rise = fromEdge >= edge ? 1.0 : 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * fromEdge / edge);
            const float x = n < length ? (float) (0.3 * rise) : 0.0f;
            block.setSample (0, i, x);
            block.setSample (1, i, x);
        }
        processor.processBlock (block, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            const float y = block.getSample (0, i);
            largest = std::max (largest, std::abs (y - previous));
            previous = y;
        }
    }
    return largest;
}

// A feedback moved across 0.636, where the halves of the mix meeting in phase start to keep
// 0.9 of a repeat (0.636 (cos + sin) at mix 0.5) and the bound starts to cut an offset the
// shifter leaves where it was, glides into the cut and out of it: the output steps from sample
// to sample by no more than where the feedback moves as far and as fast below that, or above
// it.
TEST_F (TarnelChainTest, AFeedbackMovedAcrossTheBoundDoesNotClick)
{
    const float crossing = largestStepUnderFeedback (0.5f, 0.79f);
    const float below = largestStepUnderFeedback (0.3f, 0.59f), above = largestStepUnderFeedback (0.7f, 0.99f);
    EXPECT_GT (below, 0.0f);
    EXPECT_LT (crossing, 1.2f * std::max (below, above)) << crossing << " crossing, " << below << " below, " << above << " above";
}

// How long the repeats are heard: until the last sample above -80 dBFS where that came before
// the render's last second, else as long as they take to fall 80 dB at the rate they fall.
double timeHeard (const LoopHeard& h, double renderedSeconds)
{
    if (h.heard < renderedSeconds - 1.0)
        return h.heard;
    const double fall = fallDbPerSecond (h);
    return fall > 0.0 ? std::max (h.heard, 80.0 / fall) : std::numeric_limits<double>::infinity();
}

// Where the repeats fell, the bound kept a reserve of credit counted over its whole memory,
// more than the credit (what the halves carried over the last half second) could hold, and cut
// ever deeper to fill it: near the mix's end the repeats collapsed, and the mix had a step
// there. At 44.1 kHz after 2 s of noise, +12 at 0.25 s with feedback 0.9 was heard for 9.4 s at
// mix 0.99 against 16.3 s at mix 1 and 23.5 s at mix 0; +7 at 0.37 s with feedback 0.9 for
// 11.3 s at mix 0.9 against 22.3 s and 34.8 s. Now each is heard for at least 0.7 of the time
// at mix 1.
TEST_F (TarnelChainTest, AMixedPitchShifterNearTheMixsEndKeepsItsTail)
{
    const MixedLoopShift cases[] = { { false, 12.0f, 0.99f, 0.9f, false, 0.25f }, { false, 7.0f, 0.9f, 0.9f, false, 0.37f } };
    for (auto c : cases)
    {
        const auto heard = [&c]
        {
            TarnelAudioProcessor processor;
            setMixedLoopShifter (processor, c);
            const double rendered = 16.0;
            return timeHeard (renderLoop (processor, 44100.0, LoopInput::noise, 0.0, rendered - 1.0), rendered);
        };
        const auto what = describe (c);
        const double mixed = heard();
        c.pitchMix = 1.0f;
        const double wet = heard();
        EXPECT_GT (mixed, 0.7 * wet) << what << ": " << mixed << " s, " << wet << " s at mix 1";
    }
}

// How long a mixed loop shifter's repeats are heard at 44.1 kHz with the mix at `mix`, rendered
// until a second past the tail told, at least 30 s.
double heardAtMix (MixedLoopShift c, float mix, LoopInput input)
{
    c.pitchMix = mix;
    TarnelAudioProcessor processor;
    setMixedLoopShifter (processor, c);
    const auto h = renderLoop (processor, 44100.0, input, 30.0);
    return timeHeard (h, std::max (std::min (h.told, 60.0), 30.0) + 1.0);
}

// A frequency shifter's copies cancel more from pass to pass, and its make-up followed them as
// slowly as a pitch shifter's: a pass that cancelled little was made up as much as the ones
// before, overdrew the credit, and the passes after were cut. At 44.1 kHz, mix 0.5 and feedback
// 0.9: +17 Hz at 0.37 s after a tone was heard for 22.2 s, 32.4 s at mix 0 and 32.6 s at mix 1;
// in the classic ping-pong mode after noise for 41.6 s, 64.7 and 61.0 s; +333 Hz at 0.25 s after
// an impulse for 9.5 s, 22.0 and 14.5 s. Now each is heard for at least 0.7 of the shorter.
TEST_F (TarnelChainTest, AMixedFrequencyShiftersMakeUpKeepsUpWithItsPasses)
{
    const std::pair<MixedLoopShift, LoopInput> cases[] = {
        { { true, 17.0f, 0.5f, 0.9f, false, 0.37f }, LoopInput::toneBurst },
        { { true, 17.0f, 0.5f, 0.9f, false, 0.37f, DelayMode::classicPingPong }, LoopInput::noise },
        { { true, 333.0f, 0.5f, 0.9f, false, 0.25f }, LoopInput::impulse },
    };
    for (const auto& [c, input] : cases)
    {
        const double mixed = heardAtMix (c, 0.5f, input), dry = heardAtMix (c, 0.0f, input), wet = heardAtMix (c, 1.0f, input);
        EXPECT_GE (mixed, 0.7 * std::min (dry, wet)) << describe (c) << ", input " << (int) input << ": " << mixed << " s, " << dry
                                                      << " s at mix 0, " << wet << " s at mix 1";
    }
}

// A single click's copies swing from pass to pass, cancelling on one and adding on the next: the
// credit a pass that cancels leaves must still be there when the next comes round. Held over half
// a second, it had faded before the next pass of a 0.37 s loop, and the repeats of +17 Hz mixed at
// 0.5 with feedback 0.9 after an impulse were heard for 11.5 s, against 32.6 s at mix 0 and 24.8 s
// at mix 1 (44.1 kHz). Now each is heard for at least 0.7 of the shorter.
TEST_F (TarnelChainTest, AMixedLoopKeepsWhatAPassThatCancelsLeavesForTheNext)
{
    const MixedLoopShift cases[] = {
        { true, 17.0f, 0.5f, 0.9f, false, 0.37f },
        { true, 17.0f, 0.3f, 0.9f, false, 0.37f, DelayMode::pingPong },
    };
    for (const auto& c : cases)
    {
        const auto input = LoopInput::impulse;
        const double mixed = heardAtMix (c, c.pitchMix, input), dry = heardAtMix (c, 0.0f, input), wet = heardAtMix (c, 1.0f, input);
        EXPECT_GE (mixed, 0.7 * std::min (dry, wet)) << describe (c) << ": " << mixed << " s, " << dry << " s at mix 0, " << wet
                                                      << " s at mix 1";
    }
}

// Not run by default (an hour or more, in a release build; TARNEL_SWEEP_RATE picks one rate of
// 44.1, 96 and 192 kHz): both shifters in the loop at shifts whose turns over the loop time
// are and are not near a whole number (at 0.25 s: +4, +100 and -200 Hz are, +17, -50 and
// +333 Hz are not; at 0.37 s +100 and -200 Hz are), pitch mixes 0.1 to 0.99 besides 0 and 1,
// feedbacks 0.5 to 0.99 and -0.9, after 2 s of full-scale noise, an impulse and 0.5 s of a tone
// in the normal mode; in the ping-pong, tap and classic ping-pong modes and with the loop at
// twice the rate after noise. Each is rendered until a second past the tail told, at least
// 30 s. None holds or climbs, and where the tail told is below the cap none is heard past it.
// Prints each that is, or that is heard for less than 0.7 of the time the same setting is at
// mix 0 and at mix 1, the counts, and the largest step in the time heard between neighbouring
// mixes, overall and from mix 0.9 on at feedback 0.9 and -0.9. TARNEL_SWEEP_VARIANT picks one
// of the variants below, so that they may run side by side.
TEST_F (TarnelChainTest, DISABLED_SweptMixedLoopShiftersKeepTheFeedbacksRange)
{
    const char* only = std::getenv ("TARNEL_SWEEP_RATE");
    const std::vector<double> rates = only != nullptr ? std::vector<double> { std::atof (only) } : std::vector<double> { 44100.0, 96000.0, 192000.0 };
    struct Shift
    {
        bool frequency;
        float shift, seconds;
    };
    const Shift shifts[] = { { true, 17.0f, 0.25f },   { true, 4.0f, 0.25f },   { true, 100.0f, 0.25f }, { true, -200.0f, 0.25f },
                             { true, -50.0f, 0.25f },  { true, 333.0f, 0.25f }, { true, 17.0f, 0.37f },  { true, 100.0f, 0.37f },
                             { true, -200.0f, 0.37f }, { false, 12.0f, 0.25f }, { false, 7.0f, 0.37f },  { false, -5.0f, 0.3f },
                             { false, -12.0f, 0.25f } };
    const float mixes[] = { 0.0f, 0.1f, 0.3f, 0.5f, 0.7f, 0.9f, 0.95f, 0.99f, 1.0f };
    const float feedbacks[] = { 0.5f, 0.75f, 0.9f, 0.99f, -0.9f };
    struct Variant
    {
        DelayMode mode;
        int loopPath;
        LoopInput input;
    };
    const Variant variants[] = { { DelayMode::normal, 0, LoopInput::noise },         { DelayMode::normal, 0, LoopInput::impulse },
                                 { DelayMode::normal, 0, LoopInput::toneBurst },     { DelayMode::pingPong, 0, LoopInput::noise },
                                 { DelayMode::tap, 0, LoopInput::noise },            { DelayMode::classicPingPong, 0, LoopInput::noise },
                                 { DelayMode::normal, 1, LoopInput::noise } };
    SweepCounts counts;
    int faster = 0, mixed = 0;
    double largestStep = 1.0, largestEndStep = 1.0;
    std::string largestStepAt;
    const char* part = std::getenv ("TARNEL_SWEEP_VARIANT");
    for (const double rate : rates)
        for (const auto& v : variants)
        {
            if (part != nullptr && std::atoi (part) != (int) (&v - variants))
                continue;
            for (const auto& sh : shifts)
                for (const float feedback : feedbacks)
                {
                    std::vector<double> heard;
                    for (const float mix : mixes)
                    {
                        const MixedLoopShift c { sh.frequency, sh.shift, mix, feedback, false, sh.seconds, v.mode };
                        const auto what = std::to_string ((int) rate) + " Hz, loop x" + std::to_string (v.loopPath + 1) + ", " + describe (c)
                                          + ", input " + std::to_string ((int) v.input);
                        TarnelAudioProcessor processor;
                        setMixedLoopShifter (processor, c);
                        apply (processor, { { "dist_pre_path", (float) v.loopPath } });
                        const auto h = renderLoop (processor, rate, v.input, 30.0);
                        judgeSweptLoop (h, what, counts);
                        heard.push_back (timeHeard (h, std::max (std::min (h.told, 60.0), 30.0) + 1.0));
                    }
                    // Against the same setting at mix 0 (first) and 1 (last); each step to the next mix.
                    const double shortest = std::min (heard.front(), heard.back());
                    for (size_t m = 1; m + 1 < heard.size(); ++m)
                    {
                        ++mixed;
                        if (heard[m] < 0.7 * shortest && heard[m] > 0.0)
                        {
                            ++faster;
                            std::printf ("%d Hz, loop x%d, mode %d, %s %g, %g s, feedback %g, mix %g: heard %.2f s, %.2f s at mix 0, %.2f s at mix 1\n",
                                         (int) rate, v.loopPath + 1, (int) v.mode, sh.frequency ? "frequency" : "pitch", sh.shift, sh.seconds, feedback,
                                         mixes[m], heard[m], heard.front(), heard.back());
                        }
                    }
                    for (size_t m = 1; m < heard.size(); ++m)
                        if (heard[m] > 0.0 && heard[m - 1] > 0.0 && std::isfinite (heard[m]) && std::isfinite (heard[m - 1]))
                        {
                            const double step = std::max (heard[m] / heard[m - 1], heard[m - 1] / heard[m]);
                            if (mixes[m - 1] >= 0.9f && std::abs (feedback) == 0.9f)
                                largestEndStep = std::max (largestEndStep, step);
                            if (step > largestStep)
                            {
                                largestStep = step;
                                largestStepAt = std::to_string ((int) rate) + " Hz, mode " + std::to_string ((int) v.mode) + ", "
                                                + (sh.frequency ? "frequency " : "pitch ") + std::to_string (sh.shift) + " at "
                                                + std::to_string (sh.seconds) + " s, feedback " + std::to_string (feedback) + ", mix "
                                                + std::to_string (mixes[m - 1]) + " to " + std::to_string (mixes[m]);
                            }
                        }
                }
        }
    std::printf ("%d settings: %d hold or climb, %d heard past the tail told, %d told at the cap; %d of %d mixed settings heard for "
                 "less than 0.7 of the shorter of mix 0 and mix 1; largest step between neighbouring mixes %.3f (%s); from mix 0.9 "
                 "on at feedback 0.9 and -0.9 %.3f\n",
                 counts.count, counts.holding, counts.heardPast, counts.capped, faster, mixed, largestStep, largestStepAt.c_str(), largestEndStep);
}

// With the saturation's path in the loop the whole loop runs at twice the rate, between an
// up-sampler and a down-sampler. Clipped at that rate, the repeats leave the down-sampler above
// full scale: after 2 s of full-scale noise, feedback 0.9 at the default time was heard 1.1 s
// past a tail of 23.50 s that counted them from full scale, feedback -0.9 at 0.37 s 1.6 s past
// 34.78 s. The tail counts the down-sampler's peak gain: nothing is heard past it.
TEST_F (TarnelChainTest, TheLoopAtTwiceTheRateIsNeverHeardPastItsTail)
{
    const Settings cases[] = {
        { { "feedback", 0.9f } },
        { { "feedback", -0.9f }, { "sync_l", 0 }, { "rate_l", 0.37f }, { "sync_r", 0 }, { "rate_r", 0.37f } },
    };
    for (const auto& settings : cases)
    {
        TarnelAudioProcessor processor;
        apply (processor, { { "mix", 1.0f }, { "dist_pre_path", 1 } });
        apply (processor, settings);
        const auto h = renderLoop (processor, sampleRate, true);
        ASSERT_LT (h.told, 60.0) << settings.front().second;
        EXPECT_GT (h.heard, 0.0) << settings.front().second;
        EXPECT_LT (h.heard, h.told) << settings.front().second;
    }
}

// What the stages hold adds up along the chain, at 48 kHz after the 49 samples of a 1 ms
// delay: the tape's ring (4800), the post pitch shifter's two windows in "Smooth" (4096), and
// the post saturation's oversampler (180.556) with the default saturation's ring at twice the
// rate (97.05 / 2) (see the stages' own figures).
TEST_F (TarnelChainTest, TheTailAddsWhatTheStagesHoldAlongTheChain)
{
    TarnelAudioProcessor processor;
    setShortDelay (processor, {});
    processor.prepareToPlay (sampleRate, blockSize);
    EXPECT_NEAR (processor.getTailLengthSeconds(), shortDelayTail / sampleRate, 1e-9);
    apply (processor, { { "tape_amt", 0.5f }, { "pitch_shift", 3.0f }, { "pitch_mode", 2 }, { "dist_post", 0.5f } });
    EXPECT_NEAR (processor.getTailLengthSeconds(), (shortDelayTail + 4800 + 4096 + 180.556 + 97.05 / 2) / sampleRate, 1e-6);
}

// A host asks for the tail from any thread: with every stage on, in the loop and around it,
// the answer takes no memory and no lock.
TEST_F (TarnelChainTest, TheTailQueryAllocatesNothingAndTakesNoLock)
{
    TarnelAudioProcessor processor;
    apply (processor, { { "diff_amt", 0.5f }, { "diff_size", 0.7f }, { "pitch_path", 0 }, { "pitch_shift", 5.0f }, { "tape_amt", 0.5f },
                        { "dist_pre", 0.5f }, { "dist_pre_path", 1 }, { "dist_post", 0.5f }, { "crush_path", 2 }, { "crush_srate", 0.4f },
                        { "phaser_path", 0 }, { "phaser_mix", 0.5f }, { "phaser_res", 0.3f }, { "eq_path", 1 }, { "inputeq_band2_gain", 6.0f },
                        { "decayeq_band3_gain", -6.0f } });
    processor.prepareToPlay (sampleRate, blockSize);
    allocation_test::ScopedAllocationCounter counter;
    const double tail = processor.getTailLengthSeconds();
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (counter.locks(), 0u);
    EXPECT_GT (tail, 0.0);
}

// What a host hears of a unit impulse on both sides, rendered offline: the last output sample
// above -80 dBFS, in seconds, with the tail the processor reported before it. The render runs
// two seconds past the tail (past the 60 s cap where it is capped).
struct Heard
{
    double reported, heard, rendered;
};

Heard impulseHeard (TarnelAudioProcessor& processor)
{
    processor.setNonRealtime (true);
    processor.prepareToPlay (sampleRate, blockSize);
    const double reported = processor.getTailLengthSeconds();
    const int length = (int) ((std::min (reported, 60.0) + 2.0) * sampleRate);
    const auto out = render (processor, impulse (length, 1.0f, 1.0f), blockSize);
    int last = 0;
    for (int i = 0; i < length; ++i)
        if (std::abs (out.left[(size_t) i]) > 1e-4f || std::abs (out.right[(size_t) i]) > 1e-4f)
            last = i;
    return { reported, last / sampleRate, length / sampleRate };
}

// Ordinary settings, the rest at their defaults: the tail covers what is heard, and is at most
// the frame's own formula or twice what is heard, whichever is larger, plus a second. The
// formula counts ln 1e-4 / ln g repeats of 1.5 times the left time, 1.25 times over: the
// defaults' eighth notes at 120 bpm (0.25 s) with g = 0.5, 13.2877 * 0.375 * 1.25 = 6.2286 s;
// 80 ms with 0.6, 18.0302 * 0.12 * 1.25 = 2.7045 s; 20 ms with 0.6, 0.6761 s; 31 ms with 0.5,
// 13.2877 * 0.0465 * 1.25 = 0.7723 s; 50 ms with 0.5, 1.2457 s. A cut in the decay EQ lifts
// nothing, and what the crusher's DC blocker and the frequency shifter's low-passes ring on
// for counts once, not on every repeat.
TEST_F (TarnelChainTest, TheTailOfOrdinarySettingsIsNearWhatIsHeard)
{
    const struct
    {
        const char* name;
        Settings settings;
        double formula;
    } cases[] = {
        { "decay EQ band 4 at -6 dB", { { "decayeq_band4_gain", -6.0f } }, 6.2286 },
        { "decay EQ band 4 at -12 dB", { { "decayeq_band4_gain", -12.0f } }, 6.2286 },
        { "80 ms, feedback 0.6, decay EQ band 4 at -6 dB", with (freeTimes (0.08f, 0.6f), { { "decayeq_band4_gain", -6.0f } }), 2.7045 },
        { "20 ms, feedback 0.6, decay EQ band 1 at -6 dB", with (freeTimes (0.02f, 0.6f), { { "decayeq_band1_gain", -6.0f } }), 0.6761 },
        { "31 ms, feedback 0.5, crusher in the loop", with (freeTimes (0.031f, 0.5f), { { "crush_path", 2 }, { "crush_bits", 0.1f } }), 0.7723 },
        { "50 ms, feedback 0.5, frequency shifter in the loop",
          with (freeTimes (0.05f, 0.5f), { { "pitch_path", 0 }, { "shifter_mode", 1 }, { "freq_shift", 100.0f }, { "pitch_mix", 0.5f } }), 1.2457 },
    };
    for (const auto& c : cases)
    {
        TarnelAudioProcessor processor;
        apply (processor, c.settings);
        const auto h = impulseHeard (processor);
        EXPECT_GT (h.heard, 0.1) << c.name;
        EXPECT_GE (h.reported, h.heard) << c.name;
        EXPECT_LE (h.reported, std::max (c.formula, 2.0 * h.heard) + 1.0) << c.name << ", heard " << h.heard;
    }
}

// The times as set, in seconds, at 120 bpm: left and right.
std::pair<double, double> timesSeconds (TarnelAudioProcessor& processor)
{
    const auto side = [&] (const char* suffix)
    {
        const int sync = (int) getParameter (processor, juce::String ("sync") + suffix);
        if (sync == 0)
            return std::max (1.0 / sampleRate, (double) getParameter (processor, juce::String ("rate") + suffix));
        return syncedBeats ((int) getParameter (processor, juce::String ("rate_sync") + suffix), sync, delayDivisionCount) * 0.5;
    };
    return { side ("_l"), side ("_r") };
}

// The frame's own formula for the tail, from the left time and the larger feedback gain as set
// (classic ping-pong holds one side at 1): ln 1e-4 / ln g repeats (at least one) of 1.5 times
// the left time, 1.25 times over, and once more that time in the tap mode; the time alone at
// feedback 0.
double frameFormulaSeconds (TarnelAudioProcessor& processor)
{
    const auto mode = (DelayMode) (int) getParameter (processor, "mode");
    const double t = std::ceil (1.5 * std::ceil (timesSeconds (processor).first * sampleRate)) / sampleRate;
    const double g = mode == DelayMode::classicPingPong ? 1.0 : std::abs (getParameter (processor, "feedback"));
    if (g <= 0.0)
        return t;
    const double repeats = g < 1.0 ? std::max (1.0, std::log (1e-4) / std::log (g)) : 1.0;
    return std::min (60.0, repeats * t * 1.25 + (mode == DelayMode::tap ? t : 0.0));
}

// What a host hears of a unit impulse on both sides, rendered offline block by block two
// seconds past the tail (past the 60 s cap where it is capped). The echoes have died out when
// the output ends below -80 dBFS for a pause longer than any between the repeats: three
// ping-pong periods of both times and 3 s for what the stages hold back on the way. The render
// goes on to its end even so: a loop that lifts its repeats grows from far below the floor
// and may be heard again long after such a pause. Reverse grains fade their ends: there the
// impulse comes at 0.3 of the shorter time, where a grain plays it whole. What is heard counts
// from the impulse.
struct SweepResult
{
    double reported = 0.0, heard = 0.0, formula = 0.0;
    bool quietAtTheEnd = false; // the echoes have died out
};

SweepResult renderPastTheTail (TarnelAudioProcessor& processor)
{
    const auto [left, right] = timesSeconds (processor);
    const int impulseAt = getParameter (processor, "reverse") >= 0.5f ? (int) (0.3 * std::min (left, right) * sampleRate) : 0;
    const int pause = (int) ((3.0 * 1.5 * (left + right) + 3.0) * sampleRate);
    SweepResult result;
    result.formula = frameFormulaSeconds (processor);
    processor.setNonRealtime (true);
    processor.prepareToPlay (sampleRate, blockSize);
    result.reported = processor.getTailLengthSeconds();
    const int length = impulseAt + (int) ((std::min (result.reported, 60.0) + 2.0) * sampleRate);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int last = impulseAt;
    for (int start = 0; start < length; start += blockSize)
    {
        block.clear();
        if (impulseAt >= start && impulseAt < start + blockSize)
        {
            block.setSample (0, impulseAt - start, 1.0f);
            block.setSample (1, impulseAt - start, 1.0f);
        }
        processor.processBlock (block, midi);
        for (int i = 0; i < blockSize; ++i)
            if (std::abs (block.getSample (0, i)) > 1e-4f || std::abs (block.getSample (1, i)) > 1e-4f)
                last = std::max (last, start + i);
    }
    result.quietAtTheEnd = length - last > pause;
    result.heard = (last - impulseAt) / sampleRate;
    return result;
}

// Where the repeats reach the output lowered or raised, or a crusher's gate silences them
// early, the tail counts them from there. An impulse, the rest at the defaults; the tail covers what is heard,
// stays within the frame's formula or twice what is heard, whichever is larger, plus a second,
// and is the figure derived here (n(G, a) = floor (ln (1e-4 / a) / ln G) + 1 rounds of two
// reads, G = g^2, counted from what both lines give together, 2 a). 50 ms with feedback 0.8:
// mix 0.1 at -12 dB passes 0.2 * 0.2511886 of the wet, ln (1e-4 / 0.1004754) / ln 0.64 =
// 15.49, 16 rounds of 0.1 s, 1.6 s; at mix 0 nothing but the dry input. A crusher after the
// delay at bits 0.9 (3.3 bits) silences what lies below 2^-3.3 = 0.101532, counted from half
// of it: ln (0.050766 / 2) / ln 0.81 = 17.43, 18 rounds of 0.1 s at feedback 0.9, 1.8 s, with
// its stage's own 0.8133 s (oversampler and DC blocker). In the loop, at bits 0.8 (5.6 bits, a
// gate at 0.0206173), 30 ms with feedback 0.8: the repeats (lifted 1.0000654 a pass by the DC
// blocker at 48 kHz) fall for ln (1e-4 / 0.0206174) / ln 0.8000523^2 = 11.94, 12 rounds of
// 0.06 s, 0.72 s, which the first repeat and the DC blocker's ring after it outlast
// (0.03 + 0.8647 s). At -12 dB the rings of both lines reach the output at 2 * 0.2511886 =
// 0.502377, and the DC blocker's 1 Hz ring falls to the floor ln (1 / 0.502377) / (2 pi) =
// 0.10957 s sooner. A raised output level lifts the repeats above full scale, and they take as
// much longer to fall: at the defaults (eighth notes at 120 bpm, rounds of 0.5 s) with
// feedback 0.9 (G = 0.81), from 2 at 0 dB, ln (1e-4 / 2) / ln 0.81 = 46.998, 47 rounds, 23.5 s;
// at +12 dB from 2 * 3.981072, 53.55, 54 rounds, 27 s; at +18 dB from 2 * 7.943282, 56.83,
// 57 rounds, 28.5 s; with feedback 0.5 (G = 0.25) at +18 dB 8.64, 9 rounds, 4.5 s. Their
// formula: ln 1e-4 / ln 0.9 = 87.4176 repeats of 0.375 s, 1.25 times over, 40.9769 s; 6.2286 s
// with 0.5.
TEST_F (TarnelChainTest, TheTailCountsTheRepeatsFromWhereTheyEnd)
{
    const struct
    {
        const char* name;
        Settings settings;
        double formula, reported;
    } cases[] = {
        { "mix 0.1 at -12 dB", with (freeTimes (0.05f, 0.8f), { { "mix", 0.1f }, { "out_gain", -12.0f } }), 3.8693, 1.6 },
        { "mix 0", with (freeTimes (0.05f, 0.8f), { { "mix", 0.0f } }), 3.8693, 0.0 },
        { "crusher after the delay, bits 0.9",
          with (freeTimes (0.05f, 0.9f), { { "mix", 1.0f }, { "crush_path", 1 }, { "crush_bits", 0.9f } }), 8.1954, 1.8 + 0.8133 },
        { "crusher in the loop, bits 0.8", with (freeTimes (0.03f, 0.8f), { { "mix", 1.0f }, { "crush_path", 2 }, { "crush_bits", 0.8f } }),
          2.3216, 0.03 + 0.8647 },
        { "crusher in the loop at -12 dB",
          with (freeTimes (0.03f, 0.8f), { { "mix", 1.0f }, { "crush_path", 2 }, { "crush_bits", 0.8f }, { "out_gain", -12.0f } }), 2.3216,
          0.03 + 0.8647 - 0.10957 },
        { "defaults, feedback 0.9 at 0 dB", { { "feedback", 0.9f } }, 40.9769, 23.5 },
        { "defaults, feedback 0.9 at +12 dB", { { "feedback", 0.9f }, { "out_gain", 12.0f } }, 40.9769, 27.0 },
        { "defaults, feedback 0.9 at +18 dB", { { "feedback", 0.9f }, { "out_gain", 18.0f } }, 40.9769, 28.5 },
        { "defaults at +18 dB", { { "out_gain", 18.0f } }, 6.2286, 4.5 },
    };
    for (const auto& c : cases)
    {
        TarnelAudioProcessor processor;
        apply (processor, c.settings);
        const auto h = impulseHeard (processor);
        EXPECT_GE (h.reported, h.heard) << c.name;
        EXPECT_LE (h.reported, std::max (c.formula, 2.0 * h.heard) + 1.0) << c.name << ", heard " << h.heard;
        EXPECT_NEAR (h.reported, c.reported, 1e-3) << c.name;
    }
}

// Classic ping-pong holds one side's loop gain at 1, so at feedback 0 a repeat still crosses to
// the other side's line once and is read again there at full level: the defaults' eighth notes
// at 120 bpm are told 0.5 s (not 0.25 s, which cut the second repeat whole), and free times of
// 0.1 s and 0.4 s either way round 0.5 s (not 0.4 s). Neither an impulse nor the end of 2 s of
// full-scale noise is heard past the tail.
TEST_F (TarnelChainTest, ClassicPingPongWithoutFeedbackCountsItsOneCrossing)
{
    const struct
    {
        const char* name;
        Settings settings;
    } cases[] = {
        { "defaults", {} },
        { "0.1 s / 0.4 s", { { "link", 0 }, { "sync_l", 0 }, { "rate_l", 0.1f }, { "sync_r", 0 }, { "rate_r", 0.4f } } },
        { "0.4 s / 0.1 s", { { "link", 0 }, { "sync_l", 0 }, { "rate_l", 0.4f }, { "sync_r", 0 }, { "rate_r", 0.1f } } },
    };
    const int noiseLength = 2 * (int) sampleRate;
    for (const auto& c : cases)
    {
        const auto settings = with ({ { "mode", 3 }, { "feedback", 0.0f } }, c.settings);
        TarnelAudioProcessor struck;
        apply (struck, settings);
        const auto h = impulseHeard (struck);
        EXPECT_NEAR (h.reported, 0.5, 1e-3) << c.name;
        EXPECT_GT (h.heard, 0.45) << c.name;
        EXPECT_GE (h.reported, h.heard) << c.name;

        TarnelAudioProcessor processor;
        apply (processor, settings);
        processor.prepareToPlay (sampleRate, blockSize);
        const double tail = processor.getTailLengthSeconds();
        const int length = noiseLength + (int) ((tail + 1.0) * sampleRate);
        auto in = noise (length, 4);
        for (auto* side : { &in.left, &in.right })
            for (size_t i = 0; i < side->size(); ++i)
                (*side)[i] = i < (size_t) noiseLength ? 2.0f * (*side)[i] : 0.0f;
        const int last = lastHeard (render (processor, in, blockSize), noiseLength);
        EXPECT_GT (last, 0.45 * sampleRate) << c.name;
        EXPECT_LT (last, tail * sampleRate) << c.name;
    }
}

// A stage after the delay rings on at the output as loud as a raised output level makes it.
// At +18 dB, a second of input, then silence, through a 1 ms delay without feedback: the
// current diffuser at size 1 after noise, and the output EQ's +24 dB peak at 20 Hz, q 20,
// after a full-scale tone of 20 Hz. What is heard above -80 dBFS ends before the tail, and
// the tail is at most twice that.
TEST_F (TarnelChainTest, AStageAfterTheDelayRingsOnAsARaisedOutputLevelLiftsIt)
{
    const struct
    {
        const char* name;
        Settings settings;
        float toneHz; // 0: noise
    } cases[] = {
        { "post diffusion, size 1", { { "diff_amt", 1.0f }, { "diff_path", 1 }, { "diff_size", 1.0f } }, 0.0f },
        { "output EQ, +24 dB peak at 20 Hz, q 20",
          { { "eq_path", 1 }, { "inputeq_band2_freq", 20.0f }, { "inputeq_band2_q", 20.0f }, { "inputeq_band2_gain", 24.0f } }, 20.0f },
    };
    const int inputLength = (int) sampleRate;
    for (const auto& c : cases)
    {
        TarnelAudioProcessor processor;
        setShortDelay (processor, with ({ { "out_gain", 18.0f } }, c.settings));
        processor.prepareToPlay (sampleRate, blockSize);
        const double tail = processor.getTailLengthSeconds();
        const int length = inputLength + (int) ((tail + 1.0) * sampleRate);
        auto in = noise (length, 4);
        if (c.toneHz > 0.0f)
            for (int i = 0; i < length; ++i)
                in.left[(size_t) i] = in.right[(size_t) i] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * c.toneHz * i / sampleRate);
        std::fill (in.left.begin() + inputLength, in.left.end(), 0.0f);
        std::fill (in.right.begin() + inputLength, in.right.end(), 0.0f);
        const auto out = render (processor, in, blockSize);
        int last = 0;
        for (int i = inputLength; i < length; ++i)
            if (std::abs (out.left[(size_t) i]) > 1e-4f || std::abs (out.right[(size_t) i]) > 1e-4f)
                last = i - inputLength;
        EXPECT_LT (last, tail * sampleRate) << c.name;
        EXPECT_LT (tail * sampleRate, 2.0 * last) << c.name;
    }
}

// The diffusers ring on for what a long loud input leaves in them, and not much longer: a
// second of noise, then silence, through a diffuser after a 1 ms delay without feedback. The
// current diffuser at size 0.5 counts its rounds at their mean length (1.2 times what is heard;
// it was 2.1 times, each round taking the longest tap and line); the legacy one at size 0.3
// sums what its chain gives out (twice what is heard; it was 3.5 times, each element ringing
// down after the one before).
TEST_F (TarnelChainTest, TheDiffusersTailIsNearWhatTheyRing)
{
    const struct
    {
        const char* name;
        Settings settings;
        double atMostTimesHeard;
    } cases[] = {
        { "current, size 0.5", { { "diff_amt", 1.0f }, { "diff_path", 1 }, { "diff_size", 0.5f } }, 1.4 },
        { "legacy, size 0.3", { { "diff_legacy", 1 }, { "diff_amt", 1.0f }, { "diff_path", 1 }, { "diff_size", 0.3f } }, 2.5 },
    };
    const int noiseLength = (int) sampleRate;
    for (const auto& c : cases)
    {
        TarnelAudioProcessor processor;
        setShortDelay (processor, c.settings);
        processor.prepareToPlay (sampleRate, blockSize);
        const double tail = processor.getTailLengthSeconds();
        const int length = noiseLength + (int) (tail * sampleRate) + blockSize;
        auto in = noise (length, 4);
        std::fill (in.left.begin() + noiseLength, in.left.end(), 0.0f);
        std::fill (in.right.begin() + noiseLength, in.right.end(), 0.0f);
        const int last = lastHeard (render (processor, in, blockSize), noiseLength);
        EXPECT_LT (last, tail * sampleRate) << c.name;
        EXPECT_LT (tail * sampleRate, c.atMostTimesHeard * last) << c.name;
    }
}

// The sweep's settings, drawn in one sequence so that each is the same whichever are rendered:
// every parameter at random, feedback now and then at its extremes, times from a sample to 5 s
// and each group of stages on now and then, wherever it may sit; the output gain from -18 dB
// to 0 dB, or to +18 dB with raisedOutGains (the same draws either way). As normalised values,
// with their plain values for the printout.
struct DrawnSettings
{
    std::vector<std::pair<juce::String, float>> values;
    std::string text;
};

std::vector<DrawnSettings> drawSweepSettings (int count, bool raisedOutGains = false)
{
    TarnelAudioProcessor scratch;
    std::vector<DrawnSettings> drawn ((size_t) count);
    Random15 random (1);
    const auto unit = [&] { return (float) random.nextUnit(); };
    for (auto& d : drawn)
    {
        std::ostringstream text;
        const auto set = [&] (const juce::String& id, float normalised)
        {
            d.values.emplace_back (id, normalised);
            text << id << "=" << parameter (scratch, id).convertFrom0to1 (normalised) << " ";
        };
        const auto setPlain = [&] (const juce::String& id, float plain) { set (id, parameter (scratch, id).convertTo0to1 (plain)); };
        const auto group = [&] (std::initializer_list<const char*> ids)
        {
            if (random.next() % 3 == 0)
                for (const auto* id : ids)
                    set (id, unit());
        };
        setPlain ("link", 0);
        for (const auto* id : { "mode", "sync_l", "sync_r", "rate_sync_l", "rate_sync_r", "pipo_width", "haas_width", "swing", "feel", "accent",
                                "mix", "stereo", "pan_dry", "pan_wet", "pan_dry_sum", "pan_wet_sum", "mod_rate" })
            set (id, unit());
        for (const auto* id : { "rate_l", "rate_r" })
            set (id, random.next() % 8 == 0 ? 0.0f : unit()); // 0 s plays as one sample
        set ("reverse", random.next() % 4 == 0 ? 1.0f : 0.0f);
        set ("disable_clipping", random.next() % 4 == 0 ? 1.0f : 0.0f);
        set ("mod_depth", random.next() % 2 == 0 ? unit() : 0.0f);
        const float extremes[] { -1.0f, -0.999f, -0.99f, 0.99f, 0.999f, 1.0f, 0.0f };
        if (random.next() % 4 == 0)
            setPlain ("feedback", extremes[random.next() % 7]);
        else
            set ("feedback", unit());
        set ("out_gain", (raisedOutGains ? 1.0f : 0.5f) * unit());
        group ({ "diff_legacy", "diff_amt", "diff_size", "diff_path" });
        group ({ "dist_pre", "dist_pre_path", "dist_post", "dist_mode", "dist_drive", "dist_trim", "dist_color", "dist_bias", "dist_dyn" });
        group ({ "crush_path", "crush_upsample", "crush_srate", "crush_bits" });
        group ({ "tape_amt", "flutter_rate", "flutter_depth", "wow_rate", "wow_depth", "wow_drift", "wow_var" });
        group ({ "shifter_mode", "freq_shift", "pitch_shift", "pitch_mode", "pitch_path", "pitch_mix" });
        group ({ "duck_thres", "duck_amt", "duck_atk", "duck_hld", "duck_rel" });
        group ({ "phaser_path", "phaser_center", "phaser_depth", "phaser_sync", "phaser_rate", "phaser_rate_sync", "phaser_res", "phaser_morph",
                 "phaser_stereo", "phaser_mix" });
        for (const auto* prefix : { "inputeq_band", "decayeq_band" })
            for (int band = 1; band <= 4; ++band)
                if (random.next() % 4 == 0)
                    for (const auto* kind : { "_mode", "_freq", "_q", "_gain" })
                        set (prefix + juce::String (band) + kind, unit());
        set ("eq_path", random.next() % 2 == 0 ? 1.0f : 0.0f);
        d.text = text.str();
    }
    return drawn;
}

// The sweeps by hand: each setting is rendered as a host would hear it, three at a time. The
// tail is never shorter than what is heard; where the echoes die out it is at most the frame's
// formula or twice what is heard, whichever is larger, plus a second (the 60 s cap only where
// they do not). Prints each setting's figures and, at the end, the counts and the median and
// worst ratio of tail to what is heard where the echoes die out (and at least 10 ms is heard).
// TARNEL_TAIL_SWEEP="3 17" renders only those settings.
void sweepTails (const std::vector<DrawnSettings>& drawn)
{
    const int count = (int) drawn.size();
    std::vector<bool> wanted ((size_t) count, true);
    if (const char* only = std::getenv ("TARNEL_TAIL_SWEEP"))
    {
        std::fill (wanted.begin(), wanted.end(), false);
        std::istringstream list (only);
        for (int n; list >> n;)
            if (n >= 0 && n < count)
                wanted[(size_t) n] = true;
    }

    // Processors are made, set and destroyed here, on the message thread, and rendered on
    // three threads of their own.
    struct Job
    {
        int n;
        std::unique_ptr<TarnelAudioProcessor> processor;
        std::thread thread;
        std::atomic<bool> done { false };
        SweepResult result;
    };
    std::vector<std::unique_ptr<Job>> running;
    std::vector<std::pair<int, SweepResult>> results;
    int next = 0;
    while (next < count || ! running.empty())
    {
        while (running.size() < 3 && next < count)
        {
            const int n = next++;
            if (! wanted[(size_t) n])
                continue;
            auto job = std::make_unique<Job>();
            job->n = n;
            job->processor = std::make_unique<TarnelAudioProcessor>();
            for (const auto& [id, value] : drawn[(size_t) n].values)
                parameter (*job->processor, id).setValueNotifyingHost (value);
            auto* j = job.get();
            job->thread = std::thread ([j]
                                       {
                                           j->result = renderPastTheTail (*j->processor);
                                           j->done = true;
                                       });
            running.push_back (std::move (job));
        }
        dispatchMessages();
        juce::Thread::sleep (5);
        for (auto it = running.begin(); it != running.end();)
        {
            if ((*it)->done)
            {
                (*it)->thread.join();
                results.emplace_back ((*it)->n, (*it)->result);
                it = running.erase (it);
            }
            else
                ++it;
        }
    }
    std::sort (results.begin(), results.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<double> ratios;
    int shorter = 0, over = 0, capped = 0, cappedDecaying = 0;
    for (const auto& [n, h] : results)
    {
        const bool atCap = h.reported >= 60.0;
        const bool decays = ! atCap || h.quietAtTheEnd;
        const bool isShorter = h.heard > h.reported && ! atCap;
        const double bound = std::max (h.formula, 2.0 * h.heard) + 1.0;
        const bool isOver = decays && h.reported > bound;
        shorter += isShorter ? 1 : 0;
        over += isOver ? 1 : 0;
        capped += atCap ? 1 : 0;
        cappedDecaying += atCap && decays ? 1 : 0;
        if (decays && h.heard >= 0.01)
            ratios.push_back (h.reported / h.heard);
        std::printf ("%3d: tail %7.3f s, heard %7.3f s, bound %7.3f s (formula %6.3f s)%s%s%s\n    %s\n", n, h.reported, h.heard, bound,
                     h.formula, isShorter ? ", SHORTER" : "", isOver ? ", OVER" : "", atCap ? (decays ? ", capped, dies out" : ", capped, sounds on") : "",
                     drawn[(size_t) n].text.c_str());
        EXPECT_FALSE (isShorter) << n << ": " << drawn[(size_t) n].text;
    }
    std::sort (ratios.begin(), ratios.end());
    ASSERT_FALSE (ratios.empty());
    std::printf ("%d settings: %d shorter than heard, %d over the bound, %d at the cap of which %d die out; where they die out, tail / heard: "
                 "median %.2f, worst %.2f\n",
                 (int) results.size(), shorter, over, capped, cappedDecaying, ratios[ratios.size() / 2], ratios.back());
}

// Not run by default (minutes): settings drawn at random across every parameter (above).
TEST_F (TarnelChainTest, DISABLED_TheTailOfRandomSettingsIsNearWhatIsHeard)
{
    sweepTails (drawSweepSettings (160));
}

// The same with output gains up to +18 dB.
TEST_F (TarnelChainTest, DISABLED_TheTailOfRandomSettingsWithRaisedOutputGainsIsNearWhatIsHeard)
{
    sweepTails (drawSweepSettings (400, true));
}

// Settings of the sweep whose echoes were counted long, each repeat at 1.5 times its time
// (room for a swing that stretches only every other one) and 1.25 times as many as fall to the
// floor: the tail was more than twice what is heard and a second over (3.885 s for 0.607 s
// heard, 4.280 s for 1.282 s, 9.889 s for 1.605 s with the frame's formula at 8.154 s).
// Rendered as the sweep renders them, the tail covers what is heard and stays within that, and
// a tenth of a second more where the loop runs at twice the rate and its repeats are counted
// from the down-sampler's peak gain (113: 3.481 s, with the frame's formula at 2.436 s).
TEST_F (TarnelChainTest, SweepSettingsWhoseEchoesWereCountedLongStayNearWhatIsHeard)
{
    const auto drawn = drawSweepSettings (160);
    for (const size_t n : { 81, 113, 117 })
    {
        TarnelAudioProcessor processor;
        for (const auto& [id, value] : drawn[n].values)
            parameter (processor, id).setValueNotifyingHost (value);
        const auto h = renderPastTheTail (processor);
        EXPECT_GE (h.reported, h.heard) << n;
        const double doubledLoop = getParameter (processor, "dist_pre_path") == 1.0f ? 0.1 : 0.0;
        EXPECT_LE (h.reported, std::max (h.formula, 2.0 * h.heard) + 1.0 + doubledLoop) << n << ", heard " << h.heard;
    }
}

// A stage in the loop that lifts the repeats by as much as the feedback lowers them keeps
// them going: the tail is the cap. The saturation in the loop lifts a quiet signal by 1.4 times
// its shapers' slope at the origin, 1.4 * 1.5 * 2.529822 * 0.350831 = 1.8638 by the defaults,
// so feedback 0.7 gives at least 1.3; the decay EQ's boosts act at a quarter in the loop:
// +6 dB (1.995262) lifts by 1.248816, with feedback 0.9 by 1.124. Each was heard to the end of a
// render of 30 s.
TEST_F (TarnelChainTest, AStageInTheLoopLiftingTheRepeatsPastTheFeedbackSustains)
{
    const Settings cases[] = {
        { { "dist_pre_path", 1 }, { "dist_pre", 1.0f }, { "feedback", 0.7f } },
        { { "decayeq_band2_freq", 1000.0f }, { "decayeq_band2_gain", 6.0f }, { "feedback", 0.9f } },
    };
    for (const auto& settings : cases)
    {
        TarnelAudioProcessor processor;
        setShortDelay (processor, settings);
        processor.prepareToPlay (sampleRate, blockSize);
        EXPECT_EQ (processor.getTailLengthSeconds(), 60.0) << settings.front().first;
    }
}

// The lift the tail counts for each stage in the loop is one the stage really gives, so a
// feedback that lowers the repeats by a little less keeps them going. An impulse through a
// loop of 100 ms (the phaser's of a quarter note), fully wet: still heard in the last second
// of a 10 s render, and the tail is the cap. A resonant low-pass in the decay EQ (q 5.6 at
// 4.7 kHz) peaks at q / sqrt(1 - 1 / (4 q^2)) = 5.622, with feedback 0.2 at 1.12. (A shifter
// mixed with its dry half no longer keeps a loop going: its repeats are held below a ceiling,
// see RepeatsThroughAMixedLoopShifterDieAwayWithinTheTail.) The phaser at resonance 0.99 lifts by up to 0.5 (1 + 1 / (1 - 0.99 * 0.999)) = 46 at
// its lowest corner, 500 Hz; with feedback 0.035, 1.6. Its LFO moves that peak, but here it
// turns twice per repeat, so every repeat meets it at the same corner: the tail cannot count
// on the motion (at a free 2.1 Hz the same loop dies out within 3 s).
TEST_F (TarnelChainTest, TheLiftsCountedInTheLoopAreOnesTheStagesReallyGive)
{
    const auto loop = [] (float feedback, const Settings& more)
    {
        Settings settings { { "mix", 1.0f }, { "sync_l", 0 }, { "rate_l", 0.1f }, { "sync_r", 0 }, { "rate_r", 0.1f }, { "feedback", feedback } };
        settings.insert (settings.end(), more.begin(), more.end());
        return settings;
    };
    const struct
    {
        const char* name;
        Settings settings;
    } cases[] = {
        { "decay EQ low-pass, q 5.6", loop (0.2f, { { "decayeq_band4_mode", 0 }, { "decayeq_band4_freq", 4700.0f }, { "decayeq_band4_q", 5.6f } }) },
        { "phaser whose LFO meets every repeat at the same corner",
          loop (0.035f, { { "sync_l", 1 }, { "rate_sync_l", 4 }, { "sync_r", 1 }, { "rate_sync_r", 4 }, { "phaser_path", 0 }, { "phaser_mix", 1.0f },
                          { "phaser_res", 0.99f }, { "phaser_depth", 24.0f }, { "phaser_center", 2000.0f }, { "phaser_sync", 1 },
                          { "phaser_rate_sync", 3 } }) },
    };
    const int length = 10 * (int) sampleRate;
    for (const auto& c : cases)
    {
        TarnelAudioProcessor processor;
        apply (processor, c.settings);
        processor.prepareToPlay (sampleRate, blockSize);
        EXPECT_EQ (processor.getTailLengthSeconds(), 60.0) << c.name;
        const auto out = render (processor, impulse (length, 1.0f, 1.0f), blockSize);
        EXPECT_GT (lastHeard (out, 0), length - (int) sampleRate) << c.name;
    }
}

TEST_F (TarnelChainTest, EveryEffectStaysFiniteAtLowRates)
{
    // At 8 kHz the saturation runs at 16 kHz, where the colour filter's corner at colour 1
    // (5 kHz) is near Nyquist. Everything on, the saturation also inside the loop: whatever a
    // stage does at such a rate, nothing may turn the output into NaN or infinity, which the
    // loop would keep for ever.
    const Settings everything {
        { "feedback", 0.9f }, { "dist_pre", 1.0f }, { "dist_pre_path", 1 }, { "dist_post", 1.0f }, { "dist_color", 1.0f },
        { "dist_bias", 1.0f }, { "dist_dyn", 1.0f }, { "dist_drive", 1.0f }, { "crush_path", 1 }, { "crush_srate", 0.5f },
        { "crush_bits", 0.5f }, { "tape_amt", 1.0f }, { "diff_amt", 1.0f }, { "pitch_shift", 7.0f }, { "pitch_mix", 1.0f },
        { "phaser_mix", 1.0f }, { "phaser_path", 0 }, { "duck_amt", 0.5f }, { "mod_depth", 1.0f }, { "swing", 0.5f },
        { "feel", 0.5f }, { "haas_width", 0.5f }, { "decayeq_band2_mode", 1 }, { "decayeq_band2_gain", 12.0f },
        { "inputeq_band3_mode", 1 }, { "inputeq_band3_gain", 12.0f }, { "mix", 1.0f },
    };
    for (const double rate : { 8000.0, 11025.0, 22050.0 })
    {
        for (const float colour : { 1.0f, 0.5f })
        {
            TarnelAudioProcessor processor;
            apply (processor, everything);
            setParameter (processor, "dist_color", colour);
            processor.prepareToPlay (rate, blockSize);
            const auto out = render (processor, noise (2 * (int) rate, 5), blockSize);
            for (size_t i = 0; i < out.left.size(); ++i)
                ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << rate << " Hz, colour " << colour << ", sample " << i;
        }
    }
}

TEST_F (TarnelChainTest, ANonFiniteInputSampleEntersAsSilence)
{
    // One NaN or infinity in a noise input, at several positions and host block sizes: only
    // the dry path may pass that very sample on. Every other output sample is exactly what the
    // same input with silence in its place gives: no line, loop effect, filter or the ducking
    // keeps anything of it, and the fresh input around it is answered as ever. Two repeats
    // (12000 and 24000 samples) carry it through the loop; the loop's own effects run too. The
    // ducking's threshold, 1 - 0.2, lies above the noise (at most 0.5): only an infinity in the
    // dry input could set it off.
    const Settings defaults {};
    const Settings inTheLoop {
        { "feedback", 0.9f }, { "dist_pre_path", 1 }, { "dist_pre", 0.5f }, { "pitch_path", 0 }, { "pitch_shift", 5.0f },
        { "phaser_path", 0 }, { "phaser_mix", 0.5f }, { "decayeq_band2_mode", 1 }, { "decayeq_band2_gain", 6.0f },
        { "inputeq_band1_mode", 0 }, { "inputeq_band1_freq", 200.0f }, { "duck_amt", 0.5f }, { "duck_thres", 0.2f },
        { "mod_depth", 0.5f }, { "swing", 0.3f }, { "reverse", 1 },
    };
    const struct
    {
        int position, hostBlock;
    } places[] = { { 0, 512 }, { 511, 64 }, { 12345, 37 }, { 3000, 1 } };
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    const int length = 26000;

    for (const auto* settings : { &defaults, &inTheLoop })
    {
        for (const auto& place : places)
        {
            const auto run = [&] (float sample)
            {
                TarnelAudioProcessor processor;
                apply (processor, *settings);
                processor.prepareToPlay (sampleRate, blockSize);
                auto in = noise (length, 21);
                in.left[(size_t) place.position] = sample;
                in.right[(size_t) (length - 1 - place.position)] = sample;
                return render (processor, in, place.hostBlock);
            };
            const auto silent = run (0.0f);
            for (const float sample : bad)
            {
                const auto out = run (sample);
                for (int i = 0; i < length; ++i)
                {
                    if (i != place.position)
                        ASSERT_EQ (out.left[(size_t) i], silent.left[(size_t) i]) << sample << " at " << place.position << ", left " << i;
                    if (i != length - 1 - place.position)
                        ASSERT_EQ (out.right[(size_t) i], silent.right[(size_t) i]) << sample << " at " << place.position << ", right " << i;
                }
            }
        }
    }
}

TEST_F (TarnelChainTest, RatesTheChainCannotRunAtLeaveItUnpreparedAndDry)
{
    // The legacy diffuser's shortest element holds int(rate / 343 * 3.75 * 2.12) samples:
    // none below about 43.1 Hz. Above 384 kHz the saturation in the loop would run the delay
    // past 768 kHz, where its longest times no longer play as set. No echo comes there: the
    // output is the dry input as Mix weighs it (1 up to mix 0.5, 0.5 at 0.75, none at 1, as
    // on an aux return), and there is no tail, also for an instance prepared at 48 kHz before.
    const struct
    {
        float mix, dryLevel;
    } mixes[] = { { 0.0f, 1.0f }, { 0.5f, 1.0f }, { 0.75f, 0.5f }, { 1.0f, 0.0f } };
    for (const double rate : { 40.0, 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), 384001.0, 768000.0 })
    {
        for (const bool preparedBefore : { false, true })
        {
            for (const auto& m : mixes)
            {
                TarnelAudioProcessor processor;
                setParameter (processor, "mix", m.mix);
                if (preparedBefore)
                {
                    processor.prepareToPlay (sampleRate, blockSize);
                    render (processor, noise (blockSize, 2), blockSize);
                }
                processor.prepareToPlay (rate, blockSize);
                const auto in = noise (blockSize, 3);
                const auto out = render (processor, in, blockSize);
                for (int i = 0; i < blockSize; ++i)
                {
                    ASSERT_EQ (out.left[(size_t) i], in.left[(size_t) i] * m.dryLevel) << rate << ", mix " << m.mix << ", " << i;
                    ASSERT_EQ (out.right[(size_t) i], in.right[(size_t) i] * m.dryLevel) << rate << ", mix " << m.mix << ", " << i;
                }
                EXPECT_EQ (processor.getTailLengthSeconds(), 0.0) << rate << ", prepared before: " << preparedBefore;
            }
        }
    }
    EXPECT_TRUE (TarnelAudioProcessor::supportsSampleRate (44.0));
    EXPECT_TRUE (TarnelAudioProcessor::supportsSampleRate (384000.0));
}

TEST_F (TarnelChainTest, AtARateTheChainCannotRunTheMetersAndTheAnalyserShowTheOutput)
{
    // Loud noise at 48 kHz with ducking on leaves levels, a duck amount and a full analyser
    // ring behind; at a refused rate the output is the dry input as Mix weighs it (1 at the
    // default 0.5) and nothing ducks: 200 silent blocks show silence, then a steady 0.25
    // shows 0.25 (its mono sum too).
    for (const double rate : { 384001.0, 768000.0, 40.0 })
    {
        SCOPED_TRACE (rate);
        TarnelAudioProcessor processor;
        apply (processor, { { "duck_amt", 0.999f }, { "duck_thres", 0.999f } });
        processor.prepareToPlay (sampleRate, blockSize);
        render (processor, noise (16 * blockSize, 4), blockSize);
        ASSERT_GT (processor.outputLevelLeft.load(), 0.3f);
        ASSERT_GT (processor.duckAmount.load(), 0.5f);

        processor.prepareToPlay (rate, blockSize);
        processor.analyserReady = false;
        render (processor, impulse (200 * blockSize, 0, 0), blockSize);
        EXPECT_EQ (processor.outputLevelLeft.load(), 0.0f);
        EXPECT_EQ (processor.outputLevelRight.load(), 0.0f);
        EXPECT_EQ (processor.duckAmount.load(), 0.0f);
        EXPECT_TRUE (processor.analyserReady.exchange (false));
        for (const auto& entry : processor.analyserRing)
            ASSERT_EQ (entry.load(), 0.0f);

        const auto index = processor.analyserWriteIndex.load();
        render (processor, { std::vector<float> (blockSize, 0.25f), std::vector<float> (blockSize, 0.25f) }, blockSize);
        EXPECT_EQ (processor.outputLevelLeft.load(), 0.25f);
        EXPECT_EQ (processor.outputLevelRight.load(), 0.25f);
        EXPECT_EQ (processor.duckAmount.load(), 0.0f);
        EXPECT_EQ (processor.analyserWriteIndex.load(), (index + blockSize) % TarnelAudioProcessor::analyserRingSize);
        EXPECT_EQ (processor.analyserRing[index].load(), 0.25f);
    }
}

TEST_F (TarnelChainTest, LinkMirrorsTheTimesThroughTheRealLayoutButNotDuringAStateLoad)
{
    TarnelAudioProcessor processor;
    setParameter (processor, "rate_l", 1.234f);
    EXPECT_FLOAT_EQ (getParameter (processor, "rate_r"), 1.234f);
    setParameter (processor, "rate_sync_r", 5.0f);
    EXPECT_EQ (getParameter (processor, "rate_sync_l"), 5.0f);
    setParameter (processor, "sync_l", 3.0f);
    EXPECT_EQ (getParameter (processor, "sync_r"), 3.0f);

    // A state with the channels linked but different times keeps them as they are stored.
    setState (processor, stateText ({ { "link", "1" }, { "rate_l", "0.3" }, { "rate_r", "2" }, { "sync_l", "0" }, { "sync_r", "2" } }));
    dispatchMessages();
    EXPECT_FLOAT_EQ (getParameter (processor, "rate_l"), 0.3f);
    EXPECT_FLOAT_EQ (getParameter (processor, "rate_r"), 2.0f);
    EXPECT_EQ (getParameter (processor, "sync_l"), 0.0f);
    EXPECT_EQ (getParameter (processor, "sync_r"), 2.0f);

    // Host automation of one side on the audio thread reaches the other on the message thread.
    std::thread automation ([&] { setParameter (processor, "rate_l", 0.75f); });
    automation.join();
    editortest::waitUntil ([&processor] { return getParameter (processor, "rate_r") == 0.75f; });
    EXPECT_FLOAT_EQ (getParameter (processor, "rate_r"), 0.75f);
}

// How long the automation runs: a minute of audio in CI; a soak by hand sets TARNEL_SOAK_SECONDS
// (600 for ten minutes).
int automationSeconds()
{
    if (const char* text = std::getenv ("TARNEL_SOAK_SECONDS"))
        if (const int seconds = std::atoi (text); seconds > 0)
            return seconds;
    return 60;
}

TEST_F (TarnelChainTest, RandomAutomationOfEveryParameterStaysFiniteAndAllocatesNothing)
{
    // On a thread of its own, as a host's audio thread playing in real time: before every block
    // a few parameters jump to random values (every parameter now and then at once), the tempo
    // and the transport move, and the block must come out finite. Neither the changes nor the
    // blocks allocate; the blocks take no lock (setting a parameter takes the framework's
    // listener locks, which are the host's business).
    //
    // Now and then reverse goes on for a few blocks, in any mode, and off again, and the times
    // grow to a few seconds: the delay's worker delivers longer lines while the blocks run, and
    // whatever the automation did before, they must arrive.
    TarnelAudioProcessor processor;
    ManualPlayHead playHead;
    playHead.info.setBpm (120.0);
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (sampleRate, blockSize);
    auto parameters = processor.getParameters();
    auto *reverse = &parameter (processor, "reverse"), *mode = &parameter (processor, "mode"),
         *feedback = &parameter (processor, "feedback"), *link = &parameter (processor, "link"),
         *syncLeft = &parameter (processor, "sync_l"), *syncRight = &parameter (processor, "sync_r"),
         *rateLeft = &parameter (processor, "rate_l"), *rateRight = &parameter (processor, "rate_r");
    const auto input = noise (4 * blockSize, 11);
    const int blocks = automationSeconds() * (int) sampleRate / blockSize;
    // The first time before anything else, while the lines hold the defaults' quarter second.
    constexpr int reverseEvery = 1000;

    size_t allocations = 0, locks = 0;
    int failedBlock = -1, stuckBlock = -1;
    std::thread audio ([&]
    {
        Random15 random (2024);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        int b = 0;
        const auto set = [&] (std::initializer_list<std::pair<juce::RangedAudioParameter*, float>> settings)
        {
            allocation_test::ScopedAllocationCounter counter;
            for (const auto& [p, value] : settings)
                p->setValueNotifyingHost (p->convertTo0to1 (value));
            allocations += counter.count();
        };
        const auto play = [&]
        {
            const int offset = (b % 4) * blockSize;
            buffer.copyFrom (0, 0, input.left.data() + offset, blockSize);
            buffer.copyFrom (1, 0, input.right.data() + offset, blockSize);
            {
                allocation_test::ScopedAllocationCounter counter;
                processor.processBlock (buffer, midi);
                allocations += counter.count();
                locks += counter.locks();
            }
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        failedBlock = b;
        };
        const auto reverseThenLongerTimes = [&]
        {
            set ({ { reverse, 1.0f }, { mode, (float) (random.next() % 4) } });
            for (int k = 0; k < 8; ++k)
                play();
            const float left = 2.0f + 3.0f * (float) random.nextUnit(), right = 2.0f + 3.0f * (float) random.nextUnit();
            set ({ { reverse, 0.0f }, { mode, 0.0f }, { feedback, 0.0f }, { link, 0.0f }, { syncLeft, 0.0f },
                   { syncRight, 0.0f }, { rateLeft, left }, { rateRight, right } });
            // Generous: a loaded machine may keep the worker from running for a while.
            const auto end = juce::Time::getMillisecondCounter() + 60000;
            do
            {
                if (juce::Time::getMillisecondCounter() > end)
                {
                    stuckBlock = b;
                    return;
                }
                play();
            } while (! processor.delayPlaysTimesAsSet() && failedBlock < 0);
        };

        for (; b < blocks && failedBlock < 0 && stuckBlock < 0; ++b)
        {
            if (b % reverseEvery == 0)
                reverseThenLongerTimes();
            {
                allocation_test::ScopedAllocationCounter counter;
                const int changes = b % 200 == 0 ? parameters.size() : 3;
                for (int k = 0; k < changes; ++k)
                {
                    auto* p = changes == parameters.size() ? parameters[k] : parameters[random.next() % parameters.size()];
                    p->setValueNotifyingHost ((float) random.nextUnit());
                }
                allocations += counter.count();
            }
            if (b % 97 == 0)
            {
                playHead.info.setBpm (20.0 + 979.0 * random.nextUnit());
                playHead.info.setIsPlaying (random.next() % 2 == 0);
                playHead.info.setTimeInSeconds (b * blockSize / sampleRate);
            }
            play();
        }
    });
    audio.join();
    processor.setPlayHead (nullptr);

    EXPECT_EQ (failedBlock, -1);
    EXPECT_EQ (stuckBlock, -1) << "the longer times never played as set";
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (locks, 0u);
    EXPECT_TRUE (std::isfinite (processor.getTailLengthSeconds()));
}

} // namespace
