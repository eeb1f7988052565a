/*
 * Runs one stereo phaser sample at a time: a left and a right LFO, the right one offset by half
 * the stereo amount, sweep each channel's core corner around a smoothed centre by depth octaves,
 * and a smoothed mix crossfades the core's output with the input. prepare sets the rate and
 * smoothing length and makes the ramps jump; setParameters then feeds settings and tempo. The
 * static helpers derive tail, lag and gain from the sweep's lowest corner.
 */
#include "tarnel/engine/Phaser.h"

#include "tarnel/engine/TempoSync.h"

#include <algorithm>
#include <cmath>

namespace
{
// Used when the host gives no tempo (0 seconds per beat): 4 beats a second.
constexpr double fallbackSecondsPerBeat = 0.25;
// Caps the swept corner at 0.48 of the rate, 21168 Hz at 44.1 kHz.
constexpr float highestCornerRatio = 0.48f;
} // namespace

void Phaser::Ramp::setTarget (float newTarget, int length) noexcept
{
    target = newTarget;
    // A length below 1, or the first target after construction or jump, lands at once, so nothing
    // ramps from a stale value.
    if (length < 1 || first)
    {
        value = target;
        first = false;
        stepsLeft = 0;
        return;
    }
    // From 0 to 1 over 441 samples this adds about 0.00227 per advance.
    step = (target - value) / (float) length;
    stepsLeft = length;
}

void Phaser::Ramp::jump() noexcept
{
    value = target;
    stepsLeft = 0;
    // The next setTarget lands at once as well, so after prepare the first parameters do not ramp.
    first = true;
}

void Phaser::Ramp::advance() noexcept
{
    if (stepsLeft > 0)
    {
        --stepsLeft;
        value += step;
    }
}

void Phaser::prepare (double newSampleRate)
{
    sampleRate = (float) newSampleRate;
    lfoLeft.setSampleRate (sampleRate);
    lfoRight.setSampleRate (sampleRate);
    // Below one sample (a very low rate) the length is 0 and every target lands at once.
    smoothLength = (int) (newSampleRate * smoothingMs / 1000.0);
    centre.jump();
    mix.jump();
    reset();
}

float Phaser::lowestCorner (const Settings& settings) noexcept
{
    return settings.centreHz * std::exp2 (-settings.depthSemitones / 12.0f);
}

double Phaser::tailSamples (const Settings& settings, double sampleRate, double level) noexcept
{
    // A core gives out the mean of its input and its chain; the mix passes that much of it.
    return PhaserCore::tailSamples ((float) sampleRate, lowestCorner (settings), settings.resonance, 0.5 * settings.mix * level);
}

double Phaser::longestLag (const Settings& settings, double sampleRate) noexcept
{
    return PhaserCore::longestLag ((float) sampleRate, lowestCorner (settings), settings.resonance);
}

double Phaser::largestGain (const Settings& settings, double sampleRate) noexcept
{
    // The core is mixed with the input by the mix amount.
    const double core = PhaserCore::largestGain ((float) sampleRate, lowestCorner (settings), settings.resonance);
    return (1.0 - settings.mix) + settings.mix * core;
}

float Phaser::lfoRate (const Settings& settings, double secondsPerBeat)
{
    if (settings.sync == rateHz)
        return settings.rateHz;
    const int division = std::clamp (settings.rateSyncIndex, 0, (int) noteDivisions.size() - 1);
    const double beats = syncedBeats (division, settings.sync);
    const double spb = secondsPerBeat != 0.0 ? secondsPerBeat : fallbackSecondsPerBeat;
    // 0.5 beats at 0.5 seconds per beat: 1 / 0.25 = 4 Hz.
    return (float) (1.0 / (beats * spb));
}

void Phaser::setParameters (const Settings& settings, double secondsPerBeat)
{
    mix.setTarget (settings.mix, smoothLength);
    const bool wasOn = on;
    on = settings.mix > 0.0f;
    // The cores restart from silence when the mix rises from 0, never replaying old filter state.
    if (on && ! wasOn)
        reset();
    coreLeft.setMorph (settings.morph);
    coreRight.setMorph (settings.morph);
    resonance = settings.resonance;
    centre.setTarget (settings.centreHz, smoothLength);
    depthOctaves = settings.depthSemitones / 12.0f;
    stereoOffset = settings.stereo * 0.5f;
    const float rate = lfoRate (settings, secondsPerBeat);
    lfoLeft.setRate (rate);
    lfoRight.setRate (rate);
}

void Phaser::syncToPosition (double seconds) noexcept
{
    lfoLeft.syncToPosition (seconds);
    lfoRight.syncToPosition (seconds);
}

void Phaser::process (float& left, float& right) noexcept
{
    const float a = lfoLeft.next (0.0f);
    const float b = lfoRight.next (stereoOffset);
    const float highest = highestCornerRatio * sampleRate;
    // Centre 1000 Hz, depth 1 octave, LFO at -1: 500 Hz.
    const float cornerLeft = std::clamp (centre.value * std::exp2 (depthOctaves * a), 1.0f, highest);
    const float cornerRight = std::clamp (centre.value * std::exp2 (depthOctaves * b), 1.0f, highest);
    coreLeft.updateCoefficients (sampleRate, cornerLeft, resonance);
    coreRight.updateCoefficients (sampleRate, cornerRight, resonance);

    // At mix 0 the core still runs; only its share is 0.
    left = mix.value * coreLeft.process (left) + (1.0f - mix.value) * left;
    right = mix.value * coreRight.process (right) + (1.0f - mix.value) * right;

    // The ramps move after the sample, so this sample used the values from before.
    mix.advance();
    centre.advance();
}

void Phaser::reset() noexcept
{
    coreLeft.reset (0.0f);
    coreRight.reset (0.0f);
}
