// True-stereo convolution with a 5 s response at 48 kHz: our engine against the two
// convolvers a user would otherwise reach for, zita-convolver and juce::dsp::Convolution,
// at equal host block sizes. Each figure is the process's CPU time (audio thread and every
// helper thread) per second of audio; the ratios are the peers' cost over ours.
#include "velmor/engine/ImpulseResponse.h"
#include "velmor/engine/TrueStereoConvolver.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>
#include <zita-convolver.h>

#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <memory>
#include <random>
#include <vector>

namespace
{

constexpr double sampleRateHz = 48000.0;
constexpr size_t responseSamples = 5 * 48000;
// Every engine first runs past the response's length, so that all its partitions hold
// signal, then is timed over a few seconds of audio; the best of the timed runs counts.
constexpr size_t primingSamples = 6 * 48000;
constexpr size_t timedSeconds = 4;
constexpr size_t timedSamples = timedSeconds * 48000;
constexpr size_t inputSamples = primingSamples + timedSamples;

double processCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1e-9;
}

std::vector<float> noise (size_t length, unsigned seed, double decaySeconds)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> level (-1.0f, 1.0f);
    std::vector<float> samples (length);
    for (size_t i = 0; i < length; ++i)
        samples[i] = level (random) * (decaySeconds > 0.0 ? (float) std::exp (-(double) i / (decaySeconds * sampleRateHz)) : 1.0f);
    return samples;
}

struct Fixture
{
    // Paths in the order left to left, left to right, right to right, right to left.
    std::vector<float> paths[4] { noise (responseSamples, 1, 1.0), noise (responseSamples, 2, 1.0),
                                  noise (responseSamples, 3, 1.0), noise (responseSamples, 4, 1.0) };
    std::vector<float> inL = noise (inputSamples, 5, 0.0);
    std::vector<float> inR = noise (inputSamples, 6, 0.0);
};

const Fixture& fixture()
{
    static const Fixture instance;
    return instance;
}

// Runs blocks starting at the given input offsets.
using BlockRunner = std::function<void (size_t offset)>;

void prime (const BlockRunner& run, size_t blockSize)
{
    for (size_t done = 0; done + blockSize <= primingSamples; done += blockSize)
        run (done);
}

// CPU milliseconds per second of audio.
double timedRun (const BlockRunner& run, size_t blockSize)
{
    const double start = processCpuSeconds();
    for (size_t done = 0; done + blockSize <= timedSamples; done += blockSize)
        run (primingSamples + done);
    return (processCpuSeconds() - start) * 1000.0 / (double) timedSeconds;
}

struct OurEngine
{
    explicit OurEngine (size_t blockSize) : blockSize (blockSize)
    {
        const auto& f = fixture();
        ImpulseResponse::Processed response;
        response.processedL = f.paths[0];
        response.processedLtoR = f.paths[1];
        response.processedR = f.paths[2];
        response.processedRtoL = f.paths[3];
        response.trueStereo = true;
        engine.prepare ((int) blockSize);
        engine.loadImpulseResponse (response);
    }

    void operator() (size_t offset)
    {
        const auto& f = fixture();
        engine.process (f.inL.data() + offset, f.inR.data() + offset, (int) blockSize);
        benchmark::DoNotOptimize (engine.outputRtoL.data());
    }

    size_t blockSize;
    TrueStereoConvolver engine;
};

struct ZitaEngine
{
    explicit ZitaEngine (size_t blockSize) : blockSize (blockSize)
    {
        const auto& f = fixture();
        const auto partition = std::max<uint32_t> ((uint32_t) blockSize, Convproc::MINPART);
        zita.configure (2, 2, (uint32_t) responseSamples, (uint32_t) blockSize, partition, Convproc::MAXPART, 1.0f);
        // inputs and outputs: 0 = left, 1 = right
        zita.impdata_create (0, 0, 1, const_cast<float*> (f.paths[0].data()), 0, (int32_t) responseSamples);
        zita.impdata_create (0, 1, 1, const_cast<float*> (f.paths[1].data()), 0, (int32_t) responseSamples);
        zita.impdata_create (1, 1, 1, const_cast<float*> (f.paths[2].data()), 0, (int32_t) responseSamples);
        zita.impdata_create (1, 0, 1, const_cast<float*> (f.paths[3].data()), 0, (int32_t) responseSamples);
        zita.start_process (0, SCHED_OTHER);
    }

    ~ZitaEngine()
    {
        zita.stop_process();
        zita.cleanup();
    }

    void operator() (size_t offset)
    {
        const auto& f = fixture();
        std::copy (f.inL.data() + offset, f.inL.data() + offset + blockSize, zita.inpdata (0));
        std::copy (f.inR.data() + offset, f.inR.data() + offset + blockSize, zita.inpdata (1));
        // Synchronous: running faster than real time, the call waits for the later
        // partitions instead of dropping them.
        zita.process (true);
        benchmark::DoNotOptimize (zita.outdata (1));
    }

    size_t blockSize;
    Convproc zita;
};

struct JuceEngine
{
    JuceEngine (size_t blockSize, bool nonUniform) : blockSize (blockSize)
    {
        const auto& f = fixture();
        for (size_t p = 0; p < 4; ++p)
        {
            paths[p] = nonUniform ? std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::NonUniform { 256 })
                                  : std::make_unique<juce::dsp::Convolution>();
            juce::AudioBuffer<float> ir (1, (int) responseSamples);
            ir.copyFrom (0, 0, f.paths[p].data(), (int) responseSamples);
            paths[p]->loadImpulseResponse (std::move (ir), sampleRateHz, juce::dsp::Convolution::Stereo::no,
                                           juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
            paths[p]->prepare ({ sampleRateHz, (juce::uint32) blockSize, 1 });
            outputs[p].resize (blockSize);
        }
    }

    void operator() (size_t offset)
    {
        const auto& f = fixture();
        for (size_t p = 0; p < 4; ++p)
        {
            // Paths 0 and 1 read the left input, 2 and 3 the right one.
            const float* in = (p < 2 ? f.inL.data() : f.inR.data()) + offset;
            float* out = outputs[p].data();
            juce::dsp::AudioBlock<const float> inBlock (&in, 1, blockSize);
            juce::dsp::AudioBlock<float> outBlock (&out, 1, blockSize);
            paths[p]->process (juce::dsp::ProcessContextNonReplacing<float> (inBlock, outBlock));
        }
        benchmark::DoNotOptimize (outputs[3].data());
    }

    size_t blockSize;
    std::unique_ptr<juce::dsp::Convolution> paths[4];
    std::vector<float> outputs[4];
};

void TrueStereo5sResponse (benchmark::State& state)
{
    const auto blockSize = (size_t) state.range (0);
    // Shared pointers keep each engine's address fixed inside the copyable runner.
    const std::pair<const char*, BlockRunner> engines[] {
        { "ours_ms", [e = std::make_shared<OurEngine> (blockSize)] (size_t o) { (*e) (o); } },
        { "zita_ms", [e = std::make_shared<ZitaEngine> (blockSize)] (size_t o) { (*e) (o); } },
        { "juce_ms", [e = std::make_shared<JuceEngine> (blockSize, false)] (size_t o) { (*e) (o); } },
        { "juceNU256_ms", [e = std::make_shared<JuceEngine> (blockSize, true)] (size_t o) { (*e) (o); } },
    };
    for (const auto& engine : engines)
        prime (engine.second, blockSize);

    std::map<std::string, double> best;
    for (auto _ : state)
        for (const auto& [name, run] : engines)
        {
            const double cost = timedRun (run, blockSize);
            best[name] = best.count (name) > 0 ? std::min (best[name], cost) : cost;
        }

    for (const auto& [name, cost] : best)
        state.counters[name] = cost;
    state.counters["zita/ours"] = best["zita_ms"] / best["ours_ms"];
    state.counters["juce/ours"] = best["juce_ms"] / best["ours_ms"];
    state.counters["juceNU256/ours"] = best["juceNU256_ms"] / best["ours_ms"];
}

BENCHMARK (TrueStereo5sResponse)->Arg (64)->Arg (256)->Arg (1024)->Iterations (3)->Unit (benchmark::kSecond);

} // namespace
