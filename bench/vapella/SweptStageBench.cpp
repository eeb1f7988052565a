#include "vapella/AllpassStage.h"
#include "vapella/StartPhaseGenerator.h"

#include "bench/vapella/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <vector>

namespace
{

constexpr int sampleRate = 48000;

// A stage as the late diffusion sweeps it inside the loop: a delay of 40 ms, swept 1 ms
// either way at 0.7 Hz, interpolated, with its reads bounded.
constexpr int delaySamples = 1920;
constexpr double depthSamples = 48.0;
constexpr double rateHz = 0.7;
constexpr double gain = 0.7;

void play (vapella::AllpassStage& stage, bool swept, const std::vector<double>& input, std::vector<double>& output, int block)
{
    const auto length = (int) input.size();

    for (int start = 0; start < length; start += block)
    {
        const auto count = std::min (block, length - start);

        if (swept)
            stage.processModulated (input.data() + start, output.data() + start, count);
        else
            stage.process (input.data() + start, output.data() + start, count);
    }
}

// One bounded loop stage swept against the same stage still: one iteration is one second of
// audio in blocks of a size, so the time per iteration is the share of one core it needs.
// Two seconds run first, so the ring is full and no stale sample is left to silence.
void loopStageSecond (benchmark::State& state)
{
    const auto swept = state.range (0) != 0;
    const auto block = (int) state.range (1);

    vapella::StartPhaseGenerator phases;
    vapella::AllpassStage stage (phases);
    stage.prepare (delaySamples);
    stage.setDelay (delaySamples);
    stage.setGain (gain);
    stage.setModDepth (depthSamples);
    stage.setModRate (rateHz / sampleRate);
    stage.setInterpolate (true);
    stage.setScalesSweptReads (true);
    stage.setModulated (swept);

    // At -12 dBFS, as the host's noise.
    auto input = vapella::bench::noise<double> (sampleRate, 1);
    for (auto& v : input)
        v *= 0.25;
    std::vector<double> output (input.size());

    play (stage, swept, input, output, block);
    play (stage, swept, input, output, block);

    if (! stage.isClean())
    {
        state.SkipWithError ("the ring still holds stale samples after the warm-up");
        return;
    }

    const auto callsBefore = vapella::bench::newCallsSoFar();

    for (auto _ : state)
    {
        play (stage, swept, input, output, block);
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }

    state.counters["newCallsWhileProcessing"] = (double) (vapella::bench::newCallsSoFar() - callsBefore);
}

BENCHMARK (loopStageSecond)
    ->ArgNames ({ "swept", "block" })
    ->ArgsProduct ({ { 0, 1 }, { 32, 512 } })
    ->Unit (benchmark::kMillisecond);

} // namespace
