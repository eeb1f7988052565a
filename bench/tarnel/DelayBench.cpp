#include "tarnel/engine/Delay.h"

#include "common/dsp/Random15.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr double bytesPerMiB = 1024.0 * 1024.0;

std::vector<float> noise (std::size_t length)
{
    Random15 random;
    std::vector<float> values (length);
    for (auto& v : values)
        v = (float) (2.0 * random.nextUnit() - 1.0);
    return values;
}

double bytesInUse()
{
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd);
}

struct Load
{
    DelaySettings settings;
    std::array<EQBand, 4> decayBands;
};

// The plug-in's defaults: an eighth note at 120 bpm, feedback 0.5, the decay EQ flat (off).
Load defaults()
{
    return { DelaySettings {}, {} };
}

// The per-sample path at its plainest: the defaults with time modulation and swing, so that
// every sample reads the four lines at four fractional delays.
Load modulated()
{
    Load load;
    load.settings.modDepth = 0.3f;
    load.settings.swing = 0.2f;
    return load;
}

// Everything the engine can do at once: tap mode with reverse, swing, feel, accent, Haas,
// modulation and all four decay EQ bands.
Load heaviest()
{
    Load load;
    auto& s = load.settings;
    s.mode = DelayMode::tap;
    s.reverse = true;
    s.left = { DelaySync::dotted, 0.5f, 4 };
    s.right = { DelaySync::rateHz, 0.37f, 3 };
    s.feedback = -0.8f;
    s.swing = 0.4f;
    s.feel = 0.3f;
    s.accent = -0.5f;
    s.haasWidth = 0.6f;
    s.modDepth = 0.7f;
    s.modRate = 2.5f;
    load.decayBands = { EQBand { SVF::HighPass, 120.0f, 0.707f, 1.0f }, EQBand { SVF::Peak, 700.0f, 1.5f, 2.0f },
                        EQBand { SVF::Peak, 2500.0f, 1.0f, 0.5f }, EQBand { SVF::LowPass, 7000.0f, 0.707f, 1.0f } };
    return load;
}

// One iteration is one second of stereo audio at 48 kHz in blocks of the given size, so the
// time per iteration is the share of one core the engine needs. The memory counter is what
// one engine holds, reserved for the loop's oversampled rate as the plug-in does.
void delaySecond (benchmark::State& state, Load (*makeLoad)())
{
    const int blockSize = (int) state.range (0);
    const auto load = makeLoad();
    const auto bytesBefore = bytesInUse();
    auto delay = std::make_unique<Delay>();
    delay->setSettings (load.settings);
    delay->updateDecayEq (load.decayBands);
    delay->reserve (2.0 * sampleRate);
    delay->prepare (sampleRate);
    const auto bytesHeld = bytesInUse() - bytesBefore;

    const auto input = noise (2 * (std::size_t) sampleRate);
    std::vector<float> left ((std::size_t) sampleRate), right ((std::size_t) sampleRate);
    for (auto _ : state)
    {
        std::copy (input.begin(), input.begin() + (long) sampleRate, left.begin());
        std::copy (input.begin() + (long) sampleRate, input.end(), right.begin());
        for (int start = 0; start < (int) sampleRate; start += blockSize)
            delay->process (left.data() + start, right.data() + start, std::min (blockSize, (int) sampleRate - start));
        benchmark::DoNotOptimize (left.data());
        benchmark::ClobberMemory();
    }
    state.counters["MiB"] = bytesHeld / bytesPerMiB;
}

} // namespace

BENCHMARK_CAPTURE (delaySecond, defaults, defaults)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (delaySecond, modulated, modulated)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (delaySecond, heaviest, heaviest)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
