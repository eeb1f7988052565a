#pragma once

#include <algorithm>

// Holds what a shifter mixed with its dry half gives back into a feedback loop to the energy
// that entered it, pass after pass.
//
// Where the two halves meet in phase (DC and the lowest frequencies through a pitch shifter, a
// frequency shift that lands a comb mode on another, a downward shift mirrored at 0 Hz back
// onto itself) one pass gives back up to (dry + wet)^2 of what it took, and a loop with a
// feedback near 1 would hold or climb: the bound cuts that. Elsewhere the halves lie at
// different frequencies and a pass gives back about what it took (cos^2 + sin^2 = 1), but over
// many passes the copies of a repeat that took different ways through the loop meet with phases
// that the shift turns further on every pass, and mostly cancel: the repeats fall faster than
// the feedback says, by up to max(dry, wet)^2 a pass (the mean of log |dry + wet e^ia| over the
// angle a), 3 dB at mix 0.5. The bound makes that up, by no more than 1 / max(dry, wet), so
// that the repeats fall as the feedback says whatever the mix.
//
// The credit is what entered and was not given back, counted sample by sample, and it is never
// spent below 0: over any stretch the bound gives back no more than what entered and the credit
// at its start. It fades over its memory (as long as the loop takes to lose all but 1/e of a
// repeat's energy), so it follows the signal down as it dies away, and what louder repeats left
// cannot slow the fall of quieter ones. A repeat may spend it
// while it lasts: the shifted half comes out after the dry one, a beat's peak gives back what
// its dip held back.
//
// The cut follows the powers that enter and leave (smoothed over powerSeconds) and the credit:
// none while the credit beyond a small reserve covers what leaves, down to what enters at the
// reserve, to nothing as the credit runs out. The make-up follows the energies over the memory
// and the credit left unspent, slowly (makeUpSeconds), so that it evens out the fall over
// passes, not the shifted half's late start in each repeat. The gain glides to what they allow
// (glideSeconds); only a sample that would spend more than the credit holds is cut at once.
//
// One channel. No allocation; audio thread only (prepare also on the preparing thread).
class MixEnergyBound
{
public:
    static constexpr double powerSeconds = 0.02;
    static constexpr double makeUpSeconds = 0.5;
    // The credit fades over its memory: as long as the loop takes to lose all but 1/e of a
    // repeat's energy, no longer, lest the credit of louder repeats slow the fall of quieter
    // ones, and no shorter, as what the fade takes is lost to the repeats; at least what the
    // shifted half takes to come out, and at most longestMemorySeconds where the loop holds.
    static constexpr double shortestMemorySeconds = 0.1;
    static constexpr double longestMemorySeconds = 30.0;
    // The credit the cut keeps in hand, in seconds of what enters, so that what a single
    // sample asks for is always there.
    static constexpr double reserveSeconds = 0.004;
    // Credit beyond the reserve is spent over this long at most, as what the dry half gives at
    // once and the shifted half later, or a beat's dip and its peak, take it and give it back.
    static constexpr double spendSeconds = powerSeconds;
    // The gain glides to what the bound allows over this long, so that a bound that starts or
    // stops under a moving knob does not click; within settledGain of 1 it is 1.
    static constexpr double glideSeconds = 0.005;
    static constexpr double settledGain = 1e-6;
    // How much the make-up rises for each share of the memory's energy it leaves unspent
    // beyond twice the reserve.
    static constexpr double makeUpPerCredit = 10.0;

    void prepare (double sampleRate) noexcept;

    // Empty: no credit, no power, no make-up, the gain at 1.
    void reset() noexcept;

    // The credit's memory in samples for a loop whose repeats lose all but 1/e of their energy
    // over decaySamples.
    static double memorySamples (double decaySamples, double sampleRate) noexcept
    {
        return std::clamp (decaySamples, shortestMemorySeconds * sampleRate, longestMemorySeconds * sampleRate);
    }

    // The most the mix may be raised by where its repeats fall faster than what enters (1, as at
    // first, raises nothing and only cuts), and the credit's memory in samples.
    void setLoop (float largestMakeUpGain, double memory) noexcept;

    // One sample: `entered` went into the shifter stage, `mixed` is what its mix gives back;
    // returns `mixed`, scaled as the bound allows where `bounded`, else as it is (the credit is
    // counted all the same, so that a bound that starts to run starts from what the sound has
    // earned).
    float process (float entered, float mixed, bool bounded) noexcept;

    double getCredit() const noexcept { return credit; }
    double getWindowEnergy() const noexcept { return window; }

private:
    double sampleRate = 44100.0;
    double powerStep = 1.0, makeUpStep = 1.0;
    double memoryKeep = 0.0;
    double reserve = 0.0; // of the memory's energy
    double spendStep = 1.0;
    double largestMakeUp = 1.0; // of the energy
    double enteredPower = 0.0, mixedPower = 0.0;
    double window = 0.0, mixedWindow = 0.0;
    double makeUp = 1.0; // of the energy
    double glideStep = 1.0;
    double glided = 1.0; // of the energy
    double credit = 0.0;
};
