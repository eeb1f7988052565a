#include "tarnel/engine/FactoryPreset.h"
#include "tarnel/engine/PresetManager.h"
#include "tarnel/engine/TarnelAudioProcessor.h"

#include "common/dsp/Random15.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int samplesPerSecond = 48000;

// The factory preset that costs the most, as this program's "everyPreset" run measures them
// (Release, 512-sample blocks; "Smeared" costs the same within the noise: both run the
// octave shifter in the loop and the diffuser).
constexpr const char* heaviestPreset = "Shimmer Echo";

int presetIndex (const juce::String& name)
{
    const auto& presets = getFactoryPresets();
    for (int i = 0; i < (int) presets.size(); ++i)
        if (presets[(size_t) i].name == name)
            return i;
    return 0;
}

// One iteration is one second of stereo noise at 48 kHz in blocks of the given size through
// the whole processor, at 120 bpm without a transport: the time per iteration is the share of
// one core the plug-in needs.
void processorSecond (benchmark::State& state, int preset)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const int blockSize = (int) state.range (0);
    TarnelAudioProcessor processor;
    processor.presetManager->loadFactoryPreset (preset);
    processor.prepareToPlay (sampleRate, blockSize);

    Random15 random;
    juce::AudioBuffer<float> input (2, samplesPerSecond), buffer (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samplesPerSecond; ++i)
            input.setSample (c, i, (float) (random.nextUnit() - 0.5));
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        for (int start = 0; start + blockSize <= samplesPerSecond; start += blockSize)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, input, c, start, blockSize);
            processor.processBlock (buffer, midi);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    state.SetLabel (getFactoryPresets()[(size_t) preset].name.toStdString());
}

void defaultPreset (benchmark::State& state)
{
    processorSecond (state, 0);
}

void heaviestFactoryPreset (benchmark::State& state)
{
    processorSecond (state, presetIndex (heaviestPreset));
}

void everyPreset (benchmark::State& state)
{
    processorSecond (state, (int) state.range (1));
}

// One iteration is a reset (as a host's stop or a transport start makes) and the 64-sample
// block after it, at 192 kHz with default settings: what the reset costs the block's budget
// (0.33 ms).
void blockAfterReset (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    constexpr double rate = 192000.0;
    constexpr int blockSize = 64;
    TarnelAudioProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    Random15 random;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // Lines full of sound first.
    for (int done = 0; done < (int) rate; done += blockSize)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, (float) (random.nextUnit() - 0.5));
        processor.processBlock (buffer, midi);
    }
    for (auto _ : state)
    {
        processor.reset();
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}

} // namespace

BENCHMARK (blockAfterReset)->Unit (benchmark::kMicrosecond);
BENCHMARK (defaultPreset)->Arg (64)->Arg (256)->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK (heaviestFactoryPreset)->Arg (64)->Arg (256)->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK (everyPreset)->ArgsProduct ({ { 512 }, benchmark::CreateDenseRange (0, numFactoryPresets - 1, 1) })->Unit (benchmark::kMillisecond);
