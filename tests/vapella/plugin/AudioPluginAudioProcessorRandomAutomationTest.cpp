#include "vapella/AudioPluginAudioProcessor.h"
#include "vapella/ParameterIndex.h"

#include "common/dsp/Random15.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>

namespace
{

// How many seconds of audio each case plays: a short while in CI; a soak by hand sets
// VAPELLA_SOAK_SECONDS (600 for ten minutes a case).
double automationSeconds()
{
    if (const char* text = std::getenv ("VAPELLA_SOAK_SECONDS"))
        if (const auto seconds = std::atof (text); seconds > 0.0)
            return seconds;

    return 0.5;
}

// The host's automation as the VST3 wrapper delivers it on the audio thread: a new value,
// then the listeners told.
void automate (juce::AudioProcessorParameter& parameter, float normalised)
{
    parameter.setValue (normalised);
    parameter.sendValueChangedMessageToListeners (normalised);
}

struct AutomationCase
{
    int blockSize;
    double sampleRate;
};

class RandomAutomation : public ::testing::TestWithParam<AutomationCase> {};

TEST_P (RandomAutomation, EveryParameterJumpingAtRandomSamplesKeepsTheOutputFinite)
{
    // A host that automates sample by sample splits its blocks where a value jumps: each
    // host block here is cut at up to three random samples, and before each piece a few
    // parameters jump to random values (now and then all of them at once), so delays drop
    // and rise, stages and lines come and go and switches flip in the middle of the
    // networks' refresh periods. A stage gain jumps before every other piece, to one of its
    // ends as often as between them, so stages turn normalised and back and drop what they
    // held at 1. Every output
    // sample must be finite; the sanitizer build stops at any read outside a unit's memory.
    const auto [blockSize, sampleRate] = GetParam();
    AudioPluginAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    auto& parameters = processor.getParameters();
    const auto count = parameters.size();
    Random15 random ((uint32_t) blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    const auto blocks = (int) std::ceil (automationSeconds() * sampleRate / blockSize);

    for (int block = 0; block < blocks; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, (float) (random.nextUnit() - 0.5));

        int cuts[] = { 0, random.next() % (blockSize + 1), random.next() % (blockSize + 1),
                       random.next() % (blockSize + 1), blockSize };
        std::sort (std::begin (cuts), std::end (cuts));

        for (int piece = 0; piece + 1 < (int) std::size (cuts); ++piece)
        {
            const auto start = cuts[piece];
            const auto length = cuts[piece + 1] - start;

            const auto changes = random.next() % 50 == 0 ? count : 1 + random.next() % 4;
            for (int k = 0; k < changes; ++k)
                automate (*parameters[changes == count ? k : random.next() % count], (float) random.nextUnit());

            if (random.next() % 2 == 0)
            {
                const auto gain = random.next() % 2 == 0 ? vapella::DiffusionFeedback : vapella::LateDiffusionFeedback;
                const auto end = random.next() % 4;
                automate (*parameters[gain], end < 2 ? (float) end : (float) random.nextUnit());
            }

            if (length == 0)
                continue;

            juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), 2, start, length);
            processor.processBlock (part, midi);
        }

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << "block " << block << ", channel " << c << ", sample " << i;
    }
}

// Every block size at one rate or two, so that every rate of 44.1 to 192 kHz is played too.
const AutomationCase automationCases[] = {
    { 1, 44100.0 }, { 37, 48000.0 }, { 37, 192000.0 }, { 101, 88200.0 }, { 101, 48000.0 },
    { 256, 96000.0 }, { 1000, 192000.0 }, { 1000, 44100.0 },
};

INSTANTIATE_TEST_SUITE_P (Vapella, RandomAutomation, ::testing::ValuesIn (automationCases),
                          [] (const auto& info)
                          {
                              return "BlocksOf" + std::to_string (info.param.blockSize) + "At"
                                   + std::to_string ((int) info.param.sampleRate);
                          });

} // namespace
