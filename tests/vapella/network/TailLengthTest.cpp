#include "vapella/ReverbController.h"
#include "vapella/TailLength.h"

#include "NetworkPresets.h"

#include <gtest/gtest.h>
#include <cmath>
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

PlainValues defaultValues()
{
    AudioPluginAudioProcessor processor;
    PlainValues values {};

    for (int index = 0; index < parameterCount; ++index)
    {
        const auto& parameter = dynamic_cast<const juce::RangedAudioParameter&> (*processor.getParameters()[index]);
        values[(size_t) index] = plainValue (index, parameter.getDefaultValue());
    }

    return values;
}

PlainValues presetValues (int preset)
{
    PlainValues values {};
    for (int index = 0; index < parameterCount; ++index)
        values[(size_t) index] = plainValue (index, factoryPresets[(size_t) (preset - 1)][(size_t) index]);
    return values;
}

// Plays a unit impulse on both inputs through the network as the plug-in runs it, for
// `seconds`; returns the time of the last output sample above -80 dB on either channel.
double heardSeconds (const PlainValues& values, double seconds)
{
    ReverbController reverb;
    reverb.prepare (sampleRate, ReverbController::networkBlockSize);
    for (int index = 0; index < parameterCount; ++index)
        reverb.setParameter (index, normalisedValue (index, values[(size_t) index]), values[(size_t) index]);

    constexpr int chunk = 4800;
    std::vector<float> left (chunk), right (chunk);
    long last = 0;

    for (long start = 0; start < (long) (seconds * sampleRate); start += chunk)
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        left[0] = right[0] = start == 0 ? 1.0f : 0.0f;
        float* channels[] = { left.data(), right.data() };
        reverb.processStereo (channels, channels, chunk);

        for (int i = 0; i < chunk; ++i)
            if (std::abs (left[(size_t) i]) > audibleLevel || std::abs (right[(size_t) i]) > audibleLevel)
                last = start + i;
    }

    return (double) last / sampleRate;
}

// Told at least what is heard, and where the sound decays, at most twice that plus 2 s.
void expectToldNearHeard (const PlainValues& values, const std::string& what)
{
    const auto told = tailLengthSeconds (values, sampleRate);
    const auto heard = heardSeconds (values, told + 1.0);
    EXPECT_LE (heard, told) << what;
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

TEST (TailLength, CoversTheDiffusersRingAndNotFarMore)
{
    // Heard 2.6 s, 6.4 s and 52 s for the early diffuser, 13.6 s for the late ones, where
    // stages times delay told 0.8 s and 5.5 s. The defaults leave the modulation off.
    const std::pair<const char*, Settings> cases[] = {
        { "early diffuser at 0.76", earlyDiffuser (0.76) },
        { "early diffuser at 0.9", earlyDiffuser (0.9) },
        { "early diffuser at 0.99", earlyDiffuser (0.99) },
        { "late diffusers at 0.95", lateDiffusers (0.95) },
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

} // namespace
