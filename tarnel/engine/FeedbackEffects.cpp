/*
 * Runs the feedback-path effects on one stereo pair per call, and as static functions estimates
 * the lag, ring and largest gain of the units a Routing lets in. The estimates leave out a unit
 * that its routing or settings keep idle, such as a 0 Hz shift, a phaser mix of 0 or no saturation
 * share. prepare tunes every unit to the running rate and setParameters hands the units their
 * settings; process then uses both. setShiftBound configures the two MixEnergyBound instances that
 * process runs when shiftMixLift exceeds 1.
 */
#include "tarnel/engine/FeedbackEffects.h"

// Lags add because the units run in series. The pitch shifter counts whenever it is routed in,
// whatever its settings, while the frequency shifter and the phaser count only when a 0 Hz shift
// or a phaser mix of 0 does not leave them idle.
double FeedbackEffects::longestLag (const Routing& routing, const Settings& settings, double sampleRate) noexcept
{
    double samples = 0.0;
    if (routing.pitch)
        samples += PitchShifter::longestLag (settings.pitchMode);
    if (routing.frequency && settings.shiftHz != 0.0f)
        samples += FrequencyShifter::longestLag (FrequencyShifter::InputBand::guarded);
    if (routing.crusher)
        samples += BitCrusher::longestLag (settings.crushUpsample, settings.crushRate, sampleRate);
    if (routing.saturation > 0.0f)
        samples += Distortion::longestLag (settings.saturation, sampleRate);
    if (routing.phaser && settings.phaser.mix > 0.0f)
        samples += Phaser::longestLag (settings.phaser, sampleRate);
    return samples;
}

// Unlike longestLag, the pitch shifter adds nothing here; each remaining unit's ring is summed
// because its ring still passes through the units after it.
double FeedbackEffects::ringSamples (const Routing& routing, const Settings& settings, double sampleRate, double level) noexcept
{
    double samples = 0.0;
    if (routing.frequency && settings.shiftHz != 0.0f)
        samples += FrequencyShifter::tailSamples (FrequencyShifter::InputBand::guarded);
    if (routing.crusher)
        samples += BitCrusher::tailSamples (settings.crushUpsample, settings.crushRate, settings.crushBits, sampleRate, level);
    if (routing.saturation > 0.0f)
        samples += Distortion::tailSamples (settings.saturation, sampleRate);
    if (routing.phaser && settings.phaser.mix > 0.0f)
        samples += Phaser::tailSamples (settings.phaser, sampleRate, level);
    return samples;
}

double FeedbackEffects::largestGain (const Routing& routing, const Settings& settings, double sampleRate) noexcept
{
    double gain = 1.0;
    // A shift mixed with the signal it came from may meet it in phase.
    if (routing.pitch)
        gain *= routing.pitchDryGain + routing.pitchWetGain;
    // The shift factor is the dry gain plus the wet gain times what the guarded shifted half may
    // give; for example, dry 0.8, wet 0.6 and a shifted gain g give 0.8 + 0.6 g.
    if (routing.frequency && settings.shiftHz != 0.0f)
        gain *= settings.shiftDryGain + settings.shiftWetGain * FrequencyShifter::largestGain (FrequencyShifter::InputBand::guarded);
    return liftedAfterShift (gain, routing, settings, sampleRate);
}

double FeedbackEffects::largestGainAfterShift (const Routing& routing, const Settings& settings, double sampleRate) noexcept
{
    return liftedAfterShift (1.0, routing, settings, sampleRate);
}

// Stage gains multiply because the stages run in series. The saturation counts as a blend of its
// dry and wet shares; for example, share 0.25 and a distortion gain of 2 give 0.75 + 0.25 * 2 =
// 1.25.
double FeedbackEffects::liftedAfterShift (double gain, const Routing& routing, const Settings& settings, double sampleRate) noexcept
{
    if (routing.crusher)
        gain *= BitCrusher::largestGain (sampleRate);
    if (routing.saturation > 0.0f)
        gain *= (1.0f - routing.saturation) + routing.saturation * Distortion::largestGain (settings.saturation, sampleRate);
    if (routing.phaser && settings.phaser.mix > 0.0f)
        gain *= Phaser::largestGain (settings.phaser, sampleRate);
    return gain;
}

void FeedbackEffects::prepare (double sampleRate)
{
    // The pitch shifter takes no rate here; its current mode is applied again instead.
    pitch.setMode (pitch.getMode());
    boundLeft.prepare (sampleRate);
    boundRight.prepare (sampleRate);
    frequency.prepare (sampleRate);
    crusher.prepare (sampleRate);
    saturation.prepare (sampleRate);
    phaser.prepare (sampleRate);
}

void FeedbackEffects::clear()
{
    frequency.reset();
    crusher.reset();
    saturation.clearLevelDetector();
    phaser.reset();
    boundLeft.reset();
    boundRight.reset();
}

void FeedbackEffects::setShiftBound (float largestMakeUpGain, double memorySamples, double makeUpSeconds, double passSamples) noexcept
{
    boundLeft.setLoop (largestMakeUpGain, memorySamples, makeUpSeconds, passSamples);
    boundRight.setLoop (largestMakeUpGain, memorySamples, makeUpSeconds, passSamples);
}

void FeedbackEffects::setParameters (const Settings& settings)
{
    if (settings.pitchMode != pitch.getMode())
        pitch.setMode (settings.pitchMode);
    frequency.setParameters (settings.shiftHz, settings.shiftDryGain, settings.shiftWetGain);
    crusher.setParameters (settings.crushUpsample, settings.crushRate, settings.crushBits);
    saturation.setParameters (settings.saturation);
    phaser.setParameters (settings.phaser, settings.secondsPerBeat);
}

void FeedbackEffects::syncToPosition (double seconds) noexcept
{
    if (phaser.isOn())
        phaser.syncToPosition (seconds);
}

void FeedbackEffects::process (float& left, float& right, const Routing& routing, bool boundShift)
{
    // The input is kept before any stage changes it, because the bounds below measure the
    // shifters' output against what entered them and against the pitch shifter's dry part of it.
    const float enteredLeft = left, enteredRight = right;
    if (routing.pitch)
    {
        pitch.setRatio (routing.pitchRatioDelta);
        pitch.process (left, right);
        left = routing.pitchWetGain * pitch.getOutLeft() + routing.pitchDryGain * left;
        right = routing.pitchWetGain * pitch.getOutRight() + routing.pitchDryGain * right;
    }
    if (routing.frequency && frequency.isOn())
        frequency.process (left, right);
    // The bounds run only where mixing a shifter's two halves may lift a pass above 1; below that
    // the shifter's mix goes on to the later stages unchanged.
    if (routing.shiftMixLift > 1.0f)
    {
        left = boundLeft.process (enteredLeft, routing.pitchDryGain * enteredLeft, left, boundShift);
        right = boundRight.process (enteredRight, routing.pitchDryGain * enteredRight, right, boundShift);
    }
    if (routing.crusher && ! crusher.isBypassed())
        crusher.processSample (left, right);
    if (routing.saturation > 0.0f)
        saturation.processSample (left, right, 1.0f - routing.saturation, routing.saturation);
    if (routing.phaser && phaser.isOn())
        phaser.process (left, right);
}
