/*
 * Microbenchmarks for the filters, each on a 512-sample block of noise from a fixed seed: a peak
 * SVF band with steady settings, the same band with its frequency changing on every block, and the
 * band splitter at each of three slopes. Each benchmark reports items processed (samples for the
 * SVF runs, stereo frames for the splitter), so throughput can be compared across them.
 */
#include "common/dsp/SVF.h"
#include "velmor/engine/BandSplitter.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace
{

constexpr int blockSize = 512;
constexpr float sampleRate = 48000.0f;

// A linear congruential generator (multiply by 1664525, add 1013904223, wrapping at 2^32) makes
// each sample. The top 24 bits divided by 2^23 give 0 to just under 2, so samples lie in [-1, 1).
// The same seed always gives the same block.
std::vector<float> noise (size_t length, unsigned seed)
{
    std::vector<float> out (length);
    for (auto& x : out)
    {
        seed = seed * 1664525u + 1013904223u;
        x = (float) (seed >> 8) / (float) (1u << 23) - 1.0f;
    }
    return out;
}

// One mono block per iteration through a peak band at fixed settings; items are samples.
void svfFixed (benchmark::State& state)
{
    SVF filter;
    filter.setPeak (sampleRate, 1000.0f, 1.0f, 2.0f);
    auto block = noise (blockSize, 1);
    for (auto _ : state)
    {
        // The target frequency, Q and gain passed here repeat the values given to setPeak.
        filter.processBlock (block.data(), blockSize, blockSize, 1000.0f, 1.0f, 2.0f);
        benchmark::DoNotOptimize (block.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}

// Every block moves the frequency, so every block ramps all seven coefficients.
void svfRamped (benchmark::State& state)
{
    SVF filter;
    filter.setPeak (sampleRate, 1000.0f, 1.0f, 2.0f);
    auto block = noise (blockSize, 2);
    bool up = false;
    for (auto _ : state)
    {
        // Toggling first makes the first iteration target 1200 Hz, away from the 1000 Hz given to
        // setPeak. Every later iteration reverses the previous move.
        up = ! up;
        filter.processBlock (block.data(), blockSize, blockSize, up ? 1200.0f : 1000.0f, 1.0f, 2.0f);
        benchmark::DoNotOptimize (block.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}

// One stereo block per iteration; items are stereo sample frames.
void bandSplitter (benchmark::State& state)
{
    // The same slope goes to setup and again to every process call.
    const int slope = (int) state.range (0);
    BandSplitter splitter;
    splitter.setup (sampleRate, 200.0f, 4000.0f, slope);
    const auto inL = noise (blockSize, 3), inR = noise (blockSize, 4);
    std::vector<float> lowL (blockSize), lowR (blockSize), midL (blockSize), midR (blockSize), highL (blockSize),
        highR (blockSize);
    for (auto _ : state)
    {
        splitter.process (slope, inL.data(), inR.data(), lowL.data(), lowR.data(), midL.data(), midR.data(),
                          highL.data(), highR.data(), blockSize);
        // Only the mid left output is marked as used. ClobberMemory then makes every earlier write
        // count as observable.
        benchmark::DoNotOptimize (midL.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}

} // namespace

BENCHMARK (svfFixed);
BENCHMARK (svfRamped);
// One run per slope constant, so the report shows how the cost changes with slope.
BENCHMARK (bandSplitter)->Arg (BandSplitter::slope6dB)->Arg (BandSplitter::slope12dB)->Arg (BandSplitter::slope24dB);
