#pragma once

// The ducking envelope: a gate on the dry input's level with attack, hold and release. It
// rises towards 1 while the detector is above the threshold and falls towards 0 after the
// hold, each stage covering 80 % of the way in its time. The hold re-arms on every sample in
// which the envelope rises, so it counts from the last rising sample. Audio thread only.
class DuckEnvelope
{
public:
    // threshold on the absolute input; times in milliseconds.
    void setTimes (double sampleRate, float threshold, float attackMs, float holdMs, float releaseMs);

    // One step with the detector value (the input's magnitude); returns the new level.
    float process (float detector) noexcept;

    // Jumps to silence: the level and the hold count to 0.
    void reset() noexcept;

    float getLevel() const noexcept { return level; }

private:
    float level = 0.0f;
    float threshold = 0.0f;
    float holdSamples = 0.0f;
    float holdRemaining = 0.0f;
    float attackCoeff = 0.1f, releaseCoeff = 0.1f;
};
