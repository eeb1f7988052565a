#pragma once

#include "tarnel/engine/BitCrusher.h"
#include "tarnel/engine/Distortion.h"
#include "tarnel/engine/FrequencyShifter.h"
#include "tarnel/engine/Phaser.h"
#include "tarnel/engine/PitchShifter.h"

#include <algorithm>
#include <cmath>

// The effects inside one of the delay's feedback paths, applied to a stereo pair of line
// outputs on every repeat: pitch or frequency shift, crusher, saturation and phaser, in that
// order. The delay holds one for its A lines and one for its B lines; both run at the delay's
// rate, which is twice the host rate while the saturation sits in the loop.
//
// Which effects run is decided per block (Routing); their settings change only when a
// parameter does (Settings). No allocation after construction; audio thread only (prepare also
// on the preparing thread).
class FeedbackEffects
{
public:
    struct Settings
    {
        int pitchMode = PitchShifter::general;
        float shiftHz = 0.0f;
        float shiftDryGain = 1.0f, shiftWetGain = 0.0f;
        Distortion::Settings saturation;
        bool crushUpsample = true;
        float crushRate = 0.0f, crushBits = 0.0f;
        Phaser::Settings phaser;
        double secondsPerBeat = 0.5;
    };

    struct Routing
    {
        bool pitch = false;           // the pitch shifter runs
        float pitchRatioDelta = 0.0f; // ratio - 1
        float pitchDryGain = 1.0f, pitchWetGain = 0.0f;
        bool frequency = false;       // the frequency shifter runs while it is on
        bool crusher = false;         // the crusher runs unless its settings bypass it
        float saturation = 0.0f;      // wet share of the saturation; 0 leaves it out
        bool phaser = false;          // the phaser runs while it is on
        // What a shifter that runs with both halves heard may lift a repeat by on one pass,
        // where the halves meet in phase: dryGain + wetGain, the shifted half as the frequency
        // shifter's low-passes may lift it; 1 otherwise.
        float shiftMixLift = 1.0f;
    };

    // The most a loop may keep of a repeat on each pass where a shifter's halves meet in phase:
    // below 1 for a feedback below 1, rising with it and above it, so a mix never keeps less
    // than the dry half alone would. 0.28 leaves every factory preset's loop shifter below it
    // and keeps the tail of feedback 0.85 at quarter notes under the 60 s cap; near 1 it stays
    // a quarter of the way from the feedback to 1.
    static double shiftCeiling (double feedback) noexcept
    {
        const double rest = 1.0 - std::min (1.0, std::abs (feedback));
        return 1.0 - std::min (0.28 * std::sqrt (rest), 0.75 * rest);
    }
    // What the mixed repeat of a loop with this feedback per pass is scaled by so that a shift
    // meeting its dry half in phase keeps it at the ceiling; 1 wherever it stays below.
    static float shiftScale (const Routing& routing, double feedback) noexcept
    {
        const double lifted = std::abs (feedback) * routing.shiftMixLift;
        const double ceiling = shiftCeiling (feedback);
        return lifted > ceiling ? (float) (ceiling / lifted) : 1.0f;
    }

    // Rate-dependent state of every unit for the delay's running rate; the saturation and the
    // crusher filters are tuned for it at once.
    void prepare (double sampleRate);

    // Empties every unit except the pitch shifter, whose windows carry on.
    void clear();

    void setParameters (const Settings& settings);

    // Restarts the phaser's LFOs from the host position while it is on.
    void syncToPosition (double seconds) noexcept;

    // The samples the effects routed in may hold a repeat back by on each pass, at these
    // settings and the loop's rate (see TailLength.h): each that runs, one after the other.
    static double longestLag (const Routing& routing, const Settings& settings, double sampleRate) noexcept;
    // The samples they may ring on for once the repeats have passed: each that runs, one after
    // the other, the crusher's and the phaser's ring reaching the output at `level` times what
    // they give.
    static double ringSamples (const Routing& routing, const Settings& settings, double sampleRate, double level = 1.0) noexcept;
    // The most the effects routed in may lift a repeat at any frequency: each that runs, one
    // after the other.
    static double largestGain (const Routing& routing, const Settings& settings, double sampleRate) noexcept;

    // Whether process would change anything: a unit routed in and on.
    bool runsAny (const Routing& routing) const noexcept
    {
        return routing.pitch || (routing.frequency && frequency.isOn()) || (routing.crusher && ! crusher.isBypassed())
               || routing.saturation > 0.0f || (routing.phaser && phaser.isOn());
    }

    // shiftScale scales the shifter's mixed output (see shiftScale).
    void process (float& left, float& right, const Routing& routing, float shiftScale);

private:
    PitchShifter pitch;
    // It shifts every repeat again: through its guard, so that it lifts no tone on the way,
    // near Nyquist or near 0 Hz.
    FrequencyShifter frequency { FrequencyShifter::InputBand::guarded };
    BitCrusher crusher;
    Distortion saturation;
    Phaser phaser;
};
