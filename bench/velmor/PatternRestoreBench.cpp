// Restoring a state whose reverb pattern 1 holds n points: the time grows as n log n at
// worst (the reported complexity), not as n squared.
#include "velmor/engine/PatternTexts.h"
#include "velmor/engine/VelmorAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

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

} // namespace

BENCHMARK (restorePoints)->RangeMultiplier (2)->Range (12500, 200000)->Complexity()->Unit (benchmark::kMillisecond);
