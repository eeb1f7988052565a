#include "tarnel/engine/TarnelAudioProcessor.h"

#include "common/dsp/Random15.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <fstream>
#include <memory>

namespace
{

constexpr double bytesPerMiB = 1024.0 * 1024.0;

// Resident pages of this process, from the kernel's count.
double residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE);
}

double heapBytes()
{
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd);
}

// What one instance at default settings holds once it has played a second of noise: the
// resident memory it added and the heap it took. One iteration: the figures do not depend on
// how often it runs, and an instance is built and torn down in each. A second argument is a
// rate the host prepared the instance for before.
void instanceMemory (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const double sampleRate = (double) state.range (0);
    const double earlierRate = (double) state.range (1);
    constexpr int blockSize = 512;
    double resident = 0.0, heap = 0.0;
    for (auto _ : state)
    {
        malloc_trim (0);
        const auto residentBefore = residentBytes();
        const auto heapBefore = heapBytes();
        {
            auto processor = std::make_unique<TarnelAudioProcessor>();
            if (earlierRate > 0.0)
                processor->prepareToPlay (earlierRate, blockSize);
            processor->prepareToPlay (sampleRate, blockSize);
            Random15 random;
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            for (int done = 0; done < (int) sampleRate; done += blockSize)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (c, i, (float) (random.nextUnit() - 0.5));
                processor->processBlock (buffer, midi);
            }
            resident = residentBytes() - residentBefore;
            heap = heapBytes() - heapBefore;
        }
    }
    state.counters["residentMiB"] = resident / bytesPerMiB;
    state.counters["heapMiB"] = heap / bytesPerMiB;
}

} // namespace

BENCHMARK (instanceMemory)
    ->Args ({ 48000, 0 })
    ->Args ({ 96000, 0 })
    ->Args ({ 192000, 0 })
    ->Args ({ 48000, 192000 })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
