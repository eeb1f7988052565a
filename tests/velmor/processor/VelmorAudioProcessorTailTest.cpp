#include "ProcessorTestSupport.h"

#include <cmath>

namespace
{

using namespace velmortest;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr float quietLevel = 1.0e-4f; // -80 dBFS

// Seconds from the end of the input until the output stays below -80 dBFS.
double heardAfter (const juce::AudioBuffer<float>& output, int inputLength)
{
    int lastLoud = inputLength - 1;
    for (int c = 0; c < output.getNumChannels(); ++c)
        for (int i = output.getNumSamples() - 1; i > lastLoud; --i)
            if (std::abs (output.getSample (c, i)) >= quietLevel)
            {
                lastLoud = i;
                break;
            }
    return (double) (lastLoud + 1 - inputLength) / rate;
}

// The input followed by silence, total samples long.
juce::AudioBuffer<float> padded (const juce::AudioBuffer<float>& input, int total)
{
    juce::AudioBuffer<float> audio (2, total);
    audio.clear();
    for (int c = 0; c < 2; ++c)
        audio.copyFrom (c, 0, input, c, 0, input.getNumSamples());
    return audio;
}

juce::AudioBuffer<float> fullScaleImpulse()
{
    juce::AudioBuffer<float> impulse (2, 1);
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    return impulse;
}

juce::AudioBuffer<float> fullScaleNoise (int length)
{
    auto audio = noise (2, length, 67);
    audio.applyGain (2.0f);
    return audio;
}

struct PreDelayCase
{
    const char* name;
    float preDelayMs;
    float syncChoice; // "predelaysync"; 0 leaves the pre-delay free
    double bpm;
    double preDelaySeconds;
};

void setUpPreDelay (VelmorAudioProcessor& processor, const PreDelayCase& c)
{
    setParameter (processor, "predelay", c.preDelayMs);
    setParameter (processor, "predelayusesync", c.syncChoice > 0.0f ? 1.0f : 0.0f);
    setParameter (processor, "predelaysync", c.syncChoice);
}

// The default response at 48 kHz and "drywet" at its default: an input ends, the reverb rings
// on past it for the pre-delay and the response's length. The tail told covers a full-scale
// impulse and two seconds of full-scale noise, and exceeds the response and the pre-delay by
// at most 0.1 s. Before the pre-delay was counted the tail stayed 2.516 s while 250 ms rang
// for 2.744 s and a beat at 60 bpm for 3.494 s.
TEST (VelmorAudioProcessorTail, CoversWhatAFullScaleInputLeavesRingingAfterThePreDelay)
{
    const PreDelayCase cases[] = { { "no pre-delay", 0.0f, 0.0f, 120.0, 0.0 },
                                   { "250 ms", 250.0f, 0.0f, 120.0, 0.25 },
                                   { "one beat at 60 bpm", 0.0f, 7.0f, 60.0, 1.0 } };
    double withoutPreDelay = 0.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (const auto& input : { fullScaleImpulse(), fullScaleNoise ((int) (2.0 * rate)) })
        {
            VelmorAudioProcessor processor;
            setUpPreDelay (processor, c);
            processor.prepareToPlay (rate, blockSize);
            ManualPlayHead playHead;
            playHead.bpm = c.bpm;
            playHead.playing = true;
            processor.setPlayHead (&playHead);
            // A block of no samples takes the tempo, as every block does.
            juce::AudioBuffer<float> noSamples (processor.getTotalNumInputChannels(), 0);
            juce::MidiBuffer midi;
            processor.processBlock (noSamples, midi);

            const auto told = processor.getTailLengthSeconds();
            if (c.preDelaySeconds == 0.0)
                withoutPreDelay = told;
            EXPECT_LE (told, withoutPreDelay + c.preDelaySeconds + 0.1);

            // Rendered for the tail told and 0.1 s beyond: anything heard there rings longer.
            const auto length = input.getNumSamples() + (int) std::ceil ((told + 0.1) * rate);
            const auto output = render (processor, padded (input, length), blockSize, {}, &playHead).audio;
            processor.setPlayHead (nullptr);
            EXPECT_GE (told, heardAfter (output, input.getNumSamples())) << input.getNumSamples() << " samples of input";
        }
    }
}

// A synced pre-delay counts at the tempo the blocks play it: a fresh instance knows none before
// its first block and tells 120 bpm; then each block's tempo moves the tail. A change of the
// pre-delay's own settings moves it at once, without a block.
TEST (VelmorAudioProcessorTail, FollowsTheTempoAndThePreDelaySettings)
{
    VelmorAudioProcessor processor;
    setParameter (processor, "predelayusesync", 1.0f);
    setParameter (processor, "predelaysync", 7.0f); // one beat
    processor.prepareToPlay (rate, blockSize);
    const auto response = (double) processor.impulseResponse().getProcessedLength();
    ASSERT_GT (response, 0.0);
    auto toldSamples = [&] { return processor.getTailLengthSeconds() * rate - response; };

    ManualPlayHead playHead;
    playHead.bpm = 60.0;
    processor.setPlayHead (&playHead);
    EXPECT_NEAR (toldSamples(), 24000.0, 1e-6) << "before the first block: 120 bpm";

    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    struct Step { double bpm, samples; };
    for (const auto& step : { Step { 60.0, 48000.0 }, Step { 240.0, 12000.0 }, Step { 80.0, 36000.0 } })
    {
        playHead.bpm = step.bpm;
        render (processor, silence, 64);
        EXPECT_NEAR (toldSamples(), step.samples, 1e-6) << step.bpm << " bpm";
    }

    setParameter (processor, "predelaysync", 5.0f); // a third of a beat at 80 bpm
    EXPECT_NEAR (toldSamples(), 12000.0, 1.0);
    setParameter (processor, "predelay", 100.0f);
    setParameter (processor, "predelayusesync", 0.0f);
    EXPECT_NEAR (toldSamples(), 4800.0, 1e-6);
    setParameter (processor, "predelay", 0.0f);
    EXPECT_NEAR (toldSamples(), 0.0, 1e-6);
    processor.setPlayHead (nullptr);
}

} // namespace
