#include "vapella/ReverbController.h"
#include "vapella/TailLength.h"

#include "bench/vapella/BenchSupport.h"
#include "tests/vapella/network/NetworkPresets.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <array>
#include <memory>
#include <vector>

namespace
{

constexpr int preset = 9;
constexpr int blockSize = 512;
constexpr double bytesPerMiB = 1024.0 * 1024.0;

// The bytes in use, from the C allocator's own statistics, which also see the calloc'd
// sample buffers.
double bytesInUse()
{
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd);
}

void play (vapella::ReverbController& reverb, std::vector<float>& left, std::vector<float>& right, int block)
{
    const auto length = (int) left.size();

    for (int start = 0; start < length; start += block)
    {
        float* channels[] = { left.data() + start, right.data() + start };
        reverb.processStereo (channels, channels, std::min (block, length - start));
    }
}

// A network playing a preset: a second of noise per channel, one second of it played.
struct Playing
{
    Playing (int presetNumber, int sampleRate, int block)
        : left (vapella::bench::noise<float> ((std::size_t) sampleRate, 1)), right (vapella::bench::noise<float> ((std::size_t) sampleRate, 2))
    {
        reverb.prepare (sampleRate, block);
        vapella::testing::applyPreset (reverb, presetNumber);
        play (reverb, left, right, block);
    }

    vapella::ReverbController reverb;
    std::vector<float> left, right;
};

// One iteration is one second of stereo audio of a preset at a rate in blocks of a size, so
// the time per iteration is the share of one core it needs. Two seconds run first: every
// delay memory has been written and the network runs as it does in the middle of a piece.
void stereoSecond (benchmark::State& state)
{
    const auto sampleRate = (int) state.range (1);
    const auto block = (int) state.range (2);
    Playing playing ((int) state.range (0), sampleRate, block);
    auto& [reverb, left, right] = playing;
    play (reverb, left, right, block);

    const auto callsBefore = vapella::bench::newCallsSoFar();
    const auto bytesBefore = bytesInUse();

    for (auto _ : state)
    {
        play (reverb, left, right, block);
        benchmark::ClobberMemory();
    }

    state.counters["newCallsWhileProcessing"] = (double) (vapella::bench::newCallsSoFar() - callsBefore);
    state.counters["bytesAllocatedWhileProcessing"] = bytesInUse() - bytesBefore;
}

BENCHMARK (stereoSecond)
    ->ArgNames ({ "preset", "rate", "block" })
    ->Args ({ 9, 48000, 512 })
    ->Args ({ 1, 48000, 512 })
    ->Args ({ 9, 96000, 512 })
    ->Args ({ 1, 96000, 512 })
    ->Args ({ 9, 48000, 256 })
    ->Args ({ 1, 48000, 256 })
    ->Args ({ 9, 48000, 128 })
    ->Args ({ 9, 48000, 64 })
    ->Args ({ 1, 48000, 64 })
    ->Args ({ 9, 96000, 64 })
    ->Args ({ 9, 48000, 32 })
    ->Args ({ 3, 48000, 32 })
    ->Args ({ 3, 48000, 256 })
    ->Unit (benchmark::kMillisecond);

// Half a second of a playing preset right after a reset (the host's, the first bypassed
// block's), or the same half second without one: what the cleared memories cost while they
// are zeroed in slices and read as silence.
void halfSecondAfterReset (benchmark::State& state)
{
    const auto sampleRate = (int) state.range (1);
    const auto block = (int) state.range (2);
    const auto reset = state.range (3) != 0;
    Playing playing ((int) state.range (0), sampleRate, block);
    auto& reverb = playing.reverb;
    std::vector<float> left (playing.left.begin(), playing.left.begin() + sampleRate / 2);
    std::vector<float> right (playing.right.begin(), playing.right.begin() + sampleRate / 2);

    for (auto _ : state)
    {
        if (reset)
            reverb.reset();

        play (reverb, left, right, block);
        benchmark::ClobberMemory();
    }
}

BENCHMARK (halfSecondAfterReset)
    ->ArgNames ({ "preset", "rate", "block", "reset" })
    ->ArgsProduct ({ { 9 }, { 48000, 192000 }, { 512 }, { 0, 1 } })
    ->Unit (benchmark::kMillisecond);

// What silencing a playing network costs the thread that asks for it: the bypass's first
// block and the host's reset both do it.
void resetWhilePlaying (benchmark::State& state)
{
    Playing playing (preset, (int) state.range (0), blockSize);
    auto& [reverb, left, right] = playing;

    for (auto _ : state)
    {
        state.PauseTiming();
        float* channels[] = { left.data(), right.data() };
        reverb.processStereo (channels, channels, blockSize);
        state.ResumeTiming();

        reverb.reset();
    }
}

BENCHMARK (resetWhilePlaying)->Arg (48000)->Arg (96000)->Iterations (200)->Unit (benchmark::kMicrosecond);

// A whole preset change as the audio thread applies it: 46 parameters on both channels,
// with the seeded layouts recomputed.
void presetChange (benchmark::State& state)
{
    vapella::ReverbController reverb;
    reverb.prepare (48000, blockSize);
    int next = 1;

    for (auto _ : state)
    {
        vapella::testing::applyPreset (reverb, next);
        next = next % vapella::factoryPresetCount + 1;
    }
}

BENCHMARK (presetChange)->Unit (benchmark::kMicrosecond);

// One parameter moved between two settings on a playing network, as the audio thread
// applies it: what a delay or a seed costs the block it arrives in, with the memories full.
void parameterMoveWhilePlaying (benchmark::State& state)
{
    const auto index = (int) state.range (0);
    const double settings[] = { (double) state.range (1), (double) state.range (2) };
    Playing playing (preset, 48000, blockSize);
    auto& [reverb, left, right] = playing;
    int next = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        float* channels[] = { left.data(), right.data() };
        reverb.processStereo (channels, channels, blockSize);
        state.ResumeTiming();

        reverb.setParameter (index, vapella::testing::normalisedValue (index, settings[next]), settings[next]);
        next = 1 - next;
    }
}

BENCHMARK (parameterMoveWhilePlaying)
    ->ArgNames ({ "parameter", "from", "to" })
    ->Args ({ vapella::DiffusionDelay, 10, 100 })
    ->Args ({ vapella::LateDiffusionDelay, 10, 100 })
    ->Args ({ vapella::LineDelay, 20, 1000 })
    ->Args ({ vapella::PreDelay, 0, 1000 })
    ->Args ({ vapella::DiffusionSeed, 1, 999 })
    ->Args ({ vapella::PostDiffusionSeed, 1, 999 })
    ->Args ({ vapella::DelaySeed, 1, 999 })
    ->Iterations (200)
    ->Unit (benchmark::kMicrosecond);

// A stage gain moved on a playing network after a quarter second still, long enough for its
// stages to have gone back to the Schroeder form: the move converts every ring that holds
// sound, the most a gain's move costs the block it arrives in. The late stages are still, so
// that they are Schroeder stages too (swept, they run normalised anyway).
void stageGainMoveWhilePlaying (benchmark::State& state)
{
    const auto index = (int) state.range (0);
    const double gains[] = { 0.5, 0.9 };
    Playing playing (preset, 48000, blockSize);
    auto& [reverb, left, right] = playing;
    reverb.setParameter (vapella::LateDiffusionModAmount, 0.0, 0.0);
    play (reverb, left, right, blockSize);
    std::vector<float> quarterLeft (left.begin(), left.begin() + 12000), quarterRight (right.begin(), right.begin() + 12000);
    int next = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        play (reverb, quarterLeft, quarterRight, blockSize);
        state.ResumeTiming();

        reverb.setParameter (index, vapella::testing::normalisedValue (index, gains[next]), gains[next]);
        next = 1 - next;
    }
}

BENCHMARK (stageGainMoveWhilePlaying)
    ->ArgName ("parameter")
    ->Arg (vapella::DiffusionFeedback)
    ->Arg (vapella::LateDiffusionFeedback)
    ->Iterations (100)
    ->Unit (benchmark::kMicrosecond);

// What a host's question about the tail costs: the tail worked out from a preset's plain
// values at a rate, with the right channel's layouts where CrossSeed sets them apart.
void tailLength (benchmark::State& state)
{
    const auto& row = vapella::factoryPresets[(size_t) (state.range (0) - 1)];
    std::array<double, vapella::parameterCount> values {};
    for (int index = 0; index < vapella::parameterCount; ++index)
        values[(size_t) index] = vapella::testing::plainValue (index, row[(size_t) index]);

    const auto callsBefore = vapella::bench::newCallsSoFar();

    for (auto _ : state)
        benchmark::DoNotOptimize (vapella::tailLengthSeconds (values, (double) state.range (1)));

    state.counters["newCalls"] = (double) (vapella::bench::newCallsSoFar() - callsBefore);
}

BENCHMARK (tailLength)
    ->ArgNames ({ "preset", "rate" })
    ->ArgsProduct ({ { 1, 2, 3, 4, 5, 6, 7, 8, 9 }, { 48000 } })
    ->Args ({ 3, 96000 })
    ->Unit (benchmark::kMillisecond);

// The bytes one instance holds after construction (ready for 48 kHz) and after prepare at
// the rate, the larger of the two being its peak, and what switching presets allocates on
// the audio thread.
void memoryPerInstance (benchmark::State& state)
{
    const auto sampleRate = (int) state.range (0);
    double constructed = 0.0, prepared = 0.0, presetCalls = 0.0, presetBytes = 0.0;

    // The ranges come from a processor of their own, built once; not part of the figures.
    vapella::testing::parameterRanges();

    for (auto _ : state)
    {
        const auto baseline = bytesInUse();
        auto reverb = std::make_unique<vapella::ReverbController>();
        constructed = bytesInUse() - baseline;

        reverb->prepare (sampleRate, blockSize);
        prepared = bytesInUse() - baseline;

        const auto callsBefore = vapella::bench::newCallsSoFar();
        const auto bytesBefore = bytesInUse();
        vapella::testing::applyPreset (*reverb, preset);
        vapella::testing::applyPreset (*reverb, 1);
        presetCalls = (double) (vapella::bench::newCallsSoFar() - callsBefore);
        presetBytes = bytesInUse() - bytesBefore;
    }

    state.counters["constructedMiB"] = constructed / bytesPerMiB;
    state.counters["preparedMiB"] = prepared / bytesPerMiB;
    state.counters["newCallsApplyingPresets"] = presetCalls;
    state.counters["bytesAllocatedApplyingPresets"] = presetBytes;
}

BENCHMARK (memoryPerInstance)->Arg (44100)->Arg (48000)->Arg (96000)->Iterations (1)->Unit (benchmark::kMillisecond);

} // namespace
