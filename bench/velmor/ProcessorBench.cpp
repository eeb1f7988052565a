// Whole-processor cost of one second of stereo audio at 48 kHz, with the convolver tail
// threads counted (process CPU time), for the default response and a 5 s true-stereo one;
// and for the default response while the host automates "tension" or "reverb" in every
// block (no pattern is rebuilt on the audio thread for either).
#include "velmor/engine/VelmorAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr double longResponseSeconds = 5.0;

// Four channels of exponentially decaying noise, written once per run.
juce::File longTrueStereoResponse()
{
    static const juce::File file = []
    {
        auto target = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("velmor-bench-5s.wav");
        const auto length = (int) (longResponseSeconds * sampleRate);
        juce::AudioBuffer<float> audio (4, length);
        juce::Random random (5);
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < length; ++i)
                audio.setSample (c, i, (random.nextFloat() - 0.5f) * std::exp (-3.0f * (float) i / (float) length));
        target.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (target.createOutputStream());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 4, 24, {}, 0));
        if (writer != nullptr)
        {
            stream.release();
            writer->writeFromAudioSampleBuffer (audio, 0, length);
        }
        return target;
    }();
    return file;
}

// automated: null, or the parameter that gets a new value before every block.
void processOneSecond (benchmark::State& state, bool longResponse, const char* automated = nullptr)
{
    const auto blockSize = (int) state.range (0);
    VelmorAudioProcessor processor;
    if (longResponse)
        processor.setIRFile (longTrueStereoResponse().getFullPathName());
    processor.prepareToPlay (sampleRate, blockSize);
    auto* automatedParameter = automated != nullptr ? processor.parameters.getParameter (automated) : nullptr;

    juce::AudioBuffer<float> buffer (4, blockSize);
    juce::Random random (1);
    juce::MidiBuffer midi;
    const auto blocksPerSecond = (int) (sampleRate / blockSize);
    for (auto _ : state)
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            if (automatedParameter != nullptr)
                automatedParameter->setValueNotifyingHost (random.nextFloat());
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, random.nextFloat() - 0.5f);
            midi.clear();
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    state.SetLabel (longResponse ? "5 s true stereo" : automated != nullptr ? std::string (automated) + " automated" : "default response");
}

void defaultResponse (benchmark::State& state) { processOneSecond (state, false); }
void fiveSecondTrueStereo (benchmark::State& state) { processOneSecond (state, true); }
void tensionAutomated (benchmark::State& state) { processOneSecond (state, false, "tension"); }
void reverbAutomated (benchmark::State& state) { processOneSecond (state, false, "reverb"); }

} // namespace

BENCHMARK (defaultResponse)->Arg (64)->Arg (256)->Arg (512)->MeasureProcessCPUTime()->Unit (benchmark::kMillisecond);
BENCHMARK (fiveSecondTrueStereo)->Arg (64)->Arg (512)->MeasureProcessCPUTime()->Unit (benchmark::kMillisecond);
BENCHMARK (tensionAutomated)->Arg (256)->MeasureProcessCPUTime()->Unit (benchmark::kMillisecond);
BENCHMARK (reverbAutomated)->Arg (256)->MeasureProcessCPUTime()->Unit (benchmark::kMillisecond);
