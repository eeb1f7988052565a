#include "tarnel/engine/FactoryPreset.h"
#include "tarnel/engine/PresetManager.h"
#include "tarnel/engine/TarnelAudioProcessor.h"

#include "common/dsp/Random15.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int noiseSamples = 48000;
constexpr int renderSamples = 6 * 48000;

// Settings no factory preset uses, rendered after the presets (as numbers 26 and on): reverse,
// the saturation inside the loop (the delay at twice the rate), tap mode with its taps, and
// classic ping-pong with swing, feel, modulation and Haas.
const std::vector<std::vector<std::pair<const char*, float>>> extraSettings {
    { { "reverse", 1.0f }, { "feedback", 0.7f } },
    { { "dist_pre_path", 1.0f }, { "dist_pre", 0.6f }, { "feedback", 0.8f }, { "mod_depth", 0.3f } },
    { { "mode", 2.0f }, { "link", 0.0f }, { "sync_l", 0.0f }, { "rate_l", 0.3f }, { "swing", 0.3f } },
    { { "mode", 3.0f }, { "pipo_width", 0.4f }, { "swing", -0.4f }, { "feel", 0.3f }, { "mod_depth", 0.6f },
      { "mod_rate", 2.0f }, { "haas_width", 0.5f } },
};

// A fixed input: a second of noise, then silence through which the repeats ring out.
std::vector<float> input (int channel)
{
    Random15 random (1234u + (uint32_t) channel);
    std::vector<float> samples ((size_t) renderSamples, 0.0f);
    for (int i = 0; i < noiseSamples; ++i)
        samples[(size_t) i] = (float) (random.nextUnit() - 0.5);
    return samples;
}

// Six seconds of every factory preset ("-- Init --", the defaults, first) and of the settings
// above through the whole
// processor at 48 kHz, 120 bpm, in blocks of the given size. With TARNEL_RENDER_DIR set, each
// render is written there as raw interleaved 32-bit floats named <block>-<preset>.f32, so
// that two builds (the code before and after a change) can be compared sample for sample.
// The units that draw random numbers are seeded from the clock, so only builds that seed
// them alike give comparable renders of the presets that use diffusion or tape wow.
void renderEveryPreset (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const int blockSize = (int) state.range (0);
    const char* folder = std::getenv ("TARNEL_RENDER_DIR");
    const std::vector<float> in[2] { input (0), input (1) };
    for (auto _ : state)
    {
        for (int preset = 0; preset < numFactoryPresets + (int) extraSettings.size(); ++preset)
        {
            TarnelAudioProcessor processor;
            processor.presetManager->loadFactoryPreset (preset < numFactoryPresets ? preset : 0);
            if (preset >= numFactoryPresets)
                for (const auto& [id, value] : extraSettings[(size_t) (preset - numFactoryPresets)])
                    if (auto* parameter = processor.parameters.getParameter (id))
                        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
            processor.prepareToPlay (sampleRate, blockSize);
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            std::vector<float> out ((size_t) renderSamples * 2);
            for (int start = 0; start + blockSize <= renderSamples; start += blockSize)
            {
                for (int c = 0; c < 2; ++c)
                    buffer.copyFrom (c, 0, in[c].data() + start, blockSize);
                processor.processBlock (buffer, midi);
                for (int i = 0; i < blockSize; ++i)
                    for (int c = 0; c < 2; ++c)
                        out[(size_t) (2 * (start + i) + c)] = buffer.getSample (c, i);
            }
            if (folder != nullptr)
            {
                const auto name = std::string (folder) + "/" + std::to_string (blockSize) + "-" + std::to_string (preset) + ".f32";
                std::ofstream (name, std::ios::binary).write (reinterpret_cast<const char*> (out.data()), (std::streamsize) (out.size() * sizeof (float)));
            }
            benchmark::DoNotOptimize (out.data());
        }
    }
}

} // namespace

BENCHMARK (renderEveryPreset)->Arg (64)->Arg (512)->Iterations (1)->Unit (benchmark::kMillisecond);
