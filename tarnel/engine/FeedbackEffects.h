#pragma once

#include "tarnel/engine/BitCrusher.h"
#include "tarnel/engine/Distortion.h"
#include "tarnel/engine/FrequencyShifter.h"
#include "tarnel/engine/MixEnergyBound.h"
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
        float frequencyShiftHz = 0.0f; // what it shifts by
        bool crusher = false;         // the crusher runs unless its settings bypass it
        float saturation = 0.0f;      // wet share of the saturation; 0 leaves it out
        bool phaser = false;          // the phaser runs while it is on
        // What a shifter that runs with both halves heard may lift a repeat by on one pass,
        // where the halves meet in phase: dryGain + wetGain, the shifted half as much as the
        // shifter may give a tone out by; 1 otherwise.
        float shiftMixLift = 1.0f;
    };

    // From this much of a repeat kept on each pass where a shifter's halves meet in phase, the
    // shifter's mix is bounded: below it the in-phase part falls by 0.9 dB a pass or more, and
    // its repeats by 80 dB well within the 60 s a tail may tell even at quarter notes.
    static constexpr double boundedPass = 0.9;
    // Whether the shifter's mix has to be bounded in a loop that keeps passGain of a repeat on
    // each pass, its other stages lifting it by up to otherLift: where its halves meeting in
    // phase would hold the loop, lift it or keep it near that. Elsewhere the shifter mixes as it
    // always did.
    static bool boundsShift (const Routing& routing, double passGain, double otherLift) noexcept
    {
        return routing.shiftMixLift > 1.0f && std::abs (passGain) * otherLift * routing.shiftMixLift >= boundedPass;
    }
    // Within this many cycles of a whole number of turns of the frequency shift over a line
    // read, the shifted copies of a repeat that took different ways through the loop meet in
    // phase pass after pass.
    static constexpr double alignedCycles = 0.05;
    // Whether the loop's frequency shift lines up with a read of readSamples at this rate.
    static bool shiftLinesUp (const Routing& routing, double readSamples, double sampleRate) noexcept
    {
        if (! routing.frequency || routing.frequencyShiftHz == 0.0f)
            return false;
        const double turns = std::abs ((double) routing.frequencyShiftHz) * readSamples / sampleRate;
        return std::abs (turns - std::round (turns)) <= alignedCycles;
    }

    // What the bound may make up by: as much as the copies of a repeat meeting out of phase over
    // the passes take away, where the halves meeting in phase would lift the loop; from none
    // where they would keep boundedPass of a repeat, rising in between. Over very many passes
    // they take away max(dry, wet)^2 of the energy a pass, but over the tens of passes a repeat
    // is heard, at a shift that turns by a fixed angle a pass, they may take more (+17 Hz over
    // 0.37 s, 0.29 of a turn, took 3.4 dB a pass at mix 0.5): the make-up reaches half as much
    // again, 1 / max(dry, wet)^1.5. The energy bound still holds what it gives back to what
    // entered.
    static float shiftMakeUp (const Routing& routing, double passGain, double otherLift) noexcept
    {
        const double inPhase = std::abs (passGain) * otherLift * routing.shiftMixLift;
        const double share = std::clamp ((inPhase - boundedPass) / (1.0 - boundedPass), 0.0, 1.0);
        return (float) (1.0 + share * (std::pow (std::max (routing.pitchDryGain, routing.pitchWetGain), -1.5) - 1.0));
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
    // The same of the effects after the shifter.
    static double largestGainAfterShift (const Routing& routing, const Settings& settings, double sampleRate) noexcept;

    // Whether process would change anything: a unit routed in and on.
    bool runsAny (const Routing& routing) const noexcept
    {
        return routing.pitch || (routing.frequency && frequency.isOn()) || (routing.crusher && ! crusher.isBypassed())
               || routing.saturation > 0.0f || (routing.phaser && phaser.isOn());
    }

    // boundShift holds the shifter's mix to what entered it (MixEnergyBound); with both of its
    // halves heard the bound counts what they give back all the same.
    void process (float& left, float& right, const Routing& routing, bool boundShift);
    // The most the bound may raise the mix by where its repeats fall faster than what enters
    // it, the memory of its credit, the make-up's time and the loop's (MixEnergyBound::setLoop).
    void setShiftBound (float largestMakeUpGain, double memorySamples, double makeUpSeconds, double passSamples) noexcept;

private:
    // gain times what the effects after the shifter may lift a repeat by, in their order.
    static double liftedAfterShift (double gain, const Routing& routing, const Settings& settings, double sampleRate) noexcept;

    PitchShifter pitch;
    // It shifts every repeat again: through its guard, so that it lifts no tone on the way,
    // near Nyquist or near 0 Hz.
    FrequencyShifter frequency { FrequencyShifter::InputBand::guarded };
    BitCrusher crusher;
    Distortion saturation;
    Phaser phaser;
    MixEnergyBound boundLeft, boundRight;
};
