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

// The block that follows a turn of the time back up to 18 s with reverse on, at 192 kHz and
// 64-sample blocks, after it was down at a tenth of a second: the grains grow back over what
// the shrink gave up. One iteration is that one block; the turn down and the blocks between
// are not counted. The lines and grains hold 18 s from the start, so no storage moves.
void growGrainsBack (benchmark::State& state)
{
    constexpr double rate = 192000.0;
    constexpr int blockSize = 64;
    DelaySettings longest;
    longest.reverse = true;
    longest.left = longest.right = { DelaySync::dotted, 0.5f, 6 };
    longest.secondsPerBeat = 3.0;
    auto shortest = longest;
    shortest.left = shortest.right = { DelaySync::rateHz, 0.1f, 3 };

    auto delay = std::make_unique<Delay>();
    delay->setSettings (longest);
    delay->reserve (2.0 * rate);
    delay->prepare (rate);
    const auto input = noise (2 * blockSize);
    std::vector<float> left (blockSize), right (blockSize);
    const auto play = [&]
    {
        std::copy (input.begin(), input.begin() + blockSize, left.begin());
        std::copy (input.begin() + blockSize, input.end(), right.begin());
        delay->process (left.data(), right.data(), blockSize);
    };
    // Two grains of 18 s: every slot has held a sample once.
    for (int done = 0; done < (int) (36.0 * rate); done += blockSize)
        play();

    for (auto _ : state)
    {
        state.PauseTiming();
        delay->setSettings (shortest);
        for (int k = 0; k < 16; ++k)
            play();
        state.ResumeTiming();
        delay->setSettings (longest);
        play();
        benchmark::DoNotOptimize (left.data());
    }
}

} // namespace

BENCHMARK (growGrainsBack)->Iterations (200)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (delaySecond, defaults, defaults)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (delaySecond, modulated, modulated)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (delaySecond, heaviest, heaviest)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
