#include "tarnel/engine/PitchShifter.h"

#include "common/dsp/Random15.h"
#include "tarnel/engine/ToneAnalysis.h"

#include <gtest/gtest.h>

using namespace tarnel_test;

namespace
{
constexpr double sampleRate = 44100.0;

float ratioDelta (double semitones)
{
    return (float) (std::pow (2.0, semitones / 12.0) - 1.0);
}

// Runs the input through the shifter sample by sample, as the owners do, and returns the
// shifted left channel.
std::vector<float> shift (PitchShifter& shifter, const std::vector<float>& input, float delta)
{
    std::vector<float> output (input.size());
    for (size_t n = 0; n < input.size(); ++n)
    {
        shifter.setRatio (delta);
        shifter.process (input[n], input[n]);
        output[n] = shifter.getOutLeft();
        EXPECT_EQ (shifter.getOutLeft(), shifter.getOutRight());
    }
    return output;
}

int zeroCrossings (const std::vector<float>& samples, int start, int length)
{
    int count = 0;
    for (int n = start + 1; n < start + length; ++n)
        count += (samples[(size_t) n - 1] < 0.0f) != (samples[(size_t) n] < 0.0f) ? 1 : 0;
    return count;
}

struct PitchCase
{
    int mode;
    double semitones, inputHz, expectedHz;
};
} // namespace

// 440 Hz an octave up and down is 880 and 220 Hz. The ratio glides in with a time constant of
// 1000 samples, so the first half second is left out and the next half second measured. Each
// head change leaves a small phase step, which pulls the measured frequency by up to 0.3 %.
//
// "Drums" fades without alignment, so on a steady tone every head jump shifts the phase (at
// 440 Hz by about a quarter cycle per jump). It is measured on tones whose period is its jump,
// where the jumps are whole periods. The new head starts one sample before the old one moves
// on, so a jump is one sample more than the distance between them: up an octave the head
// runs from 1.5 W = 192 down to W/2 = 64 and jumps 129 samples; down an octave it runs from
// W = 128 up past 192 (to 192.5 in steps of 0.5) and jumps 65 samples.
TEST (PitchShifter, ShiftsAToneByAnOctave)
{
    const double jumpUpHz = sampleRate / 129.0, jumpDownHz = sampleRate / 65.0;
    const PitchCase cases[] { { PitchShifter::general, 12.0, 440.0, 880.0 },
                              { PitchShifter::general, -12.0, 440.0, 220.0 },
                              { PitchShifter::smooth, 12.0, 440.0, 880.0 },
                              { PitchShifter::smooth, -12.0, 440.0, 220.0 },
                              { PitchShifter::drums, 12.0, jumpUpHz, 2.0 * jumpUpHz },
                              { PitchShifter::drums, -12.0, jumpDownHz, 0.5 * jumpDownHz } };
    for (const auto& c : cases)
    {
        PitchShifter shifter;
        shifter.setMode (c.mode);
        const int settle = (int) (0.5 * sampleRate), span = (int) (0.5 * sampleRate);
        const auto output = shift (shifter, sine (c.inputHz, sampleRate, settle + span), ratioDelta (c.semitones));
        EXPECT_NEAR (dominantFrequency (output, settle, span, sampleRate, 0.8 * c.expectedHz, 1.2 * c.expectedHz), c.expectedHz, 0.005 * c.expectedHz)
            << "mode " << c.mode << ", " << c.semitones << " semitones";
        EXPECT_GT (toneAmplitude (output, settle, span, c.expectedHz, sampleRate),
                   10.0 * toneAmplitude (output, settle, span, c.inputHz, sampleRate));
    }
}

// A mode change keeps the smoothed ratio: an octave down stays an octave down right after the
// change instead of starting an octave up and gliding back over thousands of samples. In the
// first 1024 samples 220 Hz crosses zero about 10 times; a glide from 880 Hz would give twice
// as many.
TEST (PitchShifter, ModeChangeKeepsTheRatio)
{
    PitchShifter shifter;
    shifter.setMode (PitchShifter::general);
    const float delta = ratioDelta (-12.0);
    shift (shifter, sine (440.0, sampleRate, (int) sampleRate), delta);

    shifter.setMode (PitchShifter::smooth);
    const auto after = shift (shifter, sine (440.0, sampleRate, 4096), delta);
    const int crossings = zeroCrossings (after, 0, 1024);
    EXPECT_GE (crossings, 8);
    EXPECT_LE (crossings, 13);
}

// Identical spans align at lag 0; a span whose content starts j samples later than the
// current one aligns at j. The search stops below W/4.
TEST (PitchShifter, BestOffsetFindsTheLagOfTheTargetSpan)
{
    PitchShifter shifter;
    shifter.setMode (PitchShifter::general);
    const int window = shifter.getWindowSize();
    const int span = window / 2;

    Random15 random (7);
    std::vector<float> noise ((size_t) span);
    for (auto& x : noise)
        x = (float) random.nextUnit() * 2.0f - 1.0f;

    for (const int lag : { 0, 1, 37, 100, window / 4 - 3 })
    {
        std::fill (shifter.getBufferA(), shifter.getBufferA() + 2 * window, 0.0f);
        std::fill (shifter.getBufferB(), shifter.getBufferB() + 2 * window, 0.0f);
        for (int n = 0; n < span; ++n)
        {
            shifter.getBufferA()[n] = noise[(size_t) n];
            if (n + lag < window)
                shifter.getBufferB()[n + lag] = noise[(size_t) n];
        }
        const float offset = shifter.findBestOffset();
        EXPECT_NEAR (offset, (float) lag, 1.0f) << "lag " << lag;
        EXPECT_GE (offset, 0.0f);
        EXPECT_LT (offset, (float) window / 4.0f);
    }
}
