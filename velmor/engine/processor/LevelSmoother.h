#pragma once

// One smoothed level: per sample it moves by a fixed fraction of the distance to its target,
// the attack fraction while the target is above the last level and the release fraction
// otherwise. A time of t seconds gives the fraction 1 / (t x sampleRate + 1); a time of 0
// gives 1, no smoothing.
//
// Threads: audio side only (processBlock, or prepareToPlay and the parameter refresh while no
// block runs).
class LevelSmoother
{
public:
    // dual: attack and release from their own parameters (seconds a² / 4 and r² / 4), else both
    // from "smooth" (seconds s² / 16).
    void setTimes (bool dual, double attack, double release, double smooth, double sampleRate) noexcept;

    // previousLevel: the level the last sample played, which a jump does not move, so the
    // first sample after a jump still chooses attack or release against the old level.
    double next (double target, double previousLevel) noexcept
    {
        const auto coefficient = target > previousLevel ? attackCoeff : releaseCoeff;
        value += (target - value) * coefficient;
        return value;
    }

    // The next sample starts from level, without smoothing.
    void jumpTo (double level) noexcept { value = level; }

    double attackCoefficient() const noexcept { return attackCoeff; }
    double releaseCoefficient() const noexcept { return releaseCoeff; }

private:
    double attackCoeff = 0.0, releaseCoeff = 0.0, value = 0.0;
};
