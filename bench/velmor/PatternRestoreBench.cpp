// Restoring a state whose reverb pattern 1 holds n points: the time grows as n log n (the
// reported complexity), not as n squared. And one second of audio while the host automates
// "tension" or "reverb" in every block, against none: the patterns are not rebuilt per block.
#include "velmor/engine/PatternTexts.h"
#include "velmor/engine/VelmorAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

juce::MemoryBlock stateWithPoints (int count)
{
    VelmorAudioProcessor source;
    juce::MemoryBlock blank;
    source.getStateInformation (blank);
    auto xml = juce::AudioProcessor::getXmlFromBinary (blank.getData(), (int) blank.getSize());

    std::string text;
    for (int i = 0; i < count; ++i)
        text += formatPatternNumber ((double) i / count).toStdString() + " "
              + formatPatternNumber ((double) (i % 17) / 17.0).toStdString() + " 0 1 0 ";
    xml->setAttribute ("pattern0", juce::String (text));

    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*xml, state);
    return state;
}

void restorePoints (benchmark::State& state)
{
    const auto count = (int) state.range (0);
    const auto document = stateWithPoints (count);
    VelmorAudioProcessor processor;
    for (auto _ : state)
        processor.setStateInformation (document.getData(), (int) document.getSize());
    state.SetComplexityN (count);
}

// "parameter": none, or the one automated with a new value in every block.
void automatedSecond (benchmark::State& state, const char* parameter)
{
    VelmorAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    auto* automated = parameter != nullptr ? processor.parameters.getParameter (parameter) : nullptr;

    juce::AudioBuffer<float> buffer (4, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);
    const auto blocksPerSecond = (int) (sampleRate / blockSize);
    for (auto _ : state)
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            if (automated != nullptr)
                automated->setValueNotifyingHost (random.nextFloat());
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, random.nextFloat() - 0.5f);
            midi.clear();
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    state.SetLabel (parameter != nullptr ? std::string ("\"") + parameter + "\" automated" : std::string ("no automation"));
}

void noAutomation (benchmark::State& state) { automatedSecond (state, nullptr); }
void tensionAutomated (benchmark::State& state) { automatedSecond (state, "tension"); }
void reverbAutomated (benchmark::State& state) { automatedSecond (state, "reverb"); }

} // namespace

BENCHMARK (restorePoints)->RangeMultiplier (2)->Range (12500, 200000)->Complexity()->Unit (benchmark::kMillisecond);
BENCHMARK (noAutomation)->MeasureProcessCPUTime()->Unit (benchmark::kMillisecond);
BENCHMARK (tensionAutomated)->MeasureProcessCPUTime()->Unit (benchmark::kMillisecond);
BENCHMARK (reverbAutomated)->MeasureProcessCPUTime()->Unit (benchmark::kMillisecond);
