#pragma once

#include <algorithm>
#include <array>

// Holds what a shifter mixed with its dry half gives back into a feedback loop to what its two
// halves carry apart, and that to what entered them, pass after pass: it cuts what the halves
// add where they meet in phase and what the shifted half gives back beyond what it took, and
// makes up what the halves take away where they cancel. What the shifter itself loses (a pitch
// shifter's crossfades, the frequency shifter's guard) it leaves lost, as at mix 1.
//
// Where the halves meet in phase (DC and the lowest frequencies through a pitch shifter, a
// frequency shift that lands a comb mode on another, a downward shift mirrored at 0 Hz back
// onto itself) a pass gives back up to (dry + wet)^2 / (dry^2 + wet^2) of what they carry, and
// a loop with a feedback near 1 would hold or climb: the bound cuts that. Elsewhere they lie at
// different frequencies and a pass gives back what they carry, but over many passes the copies
// of a repeat that took different ways through the loop meet with phases that the shift turns
// further on every pass, and mostly cancel: the repeats fall faster than the feedback says, by
// up to max(dry, wet)^2 a pass (the mean of log |dry + wet e^ia| over the angle a), 3 dB at mix
// 0.5, and more over the first tens of passes. The bound makes that up, by no more than the
// loop allows (setLoop).
//
// The halves count for no more than what entered them and has not yet been counted, which is never
// more than what entered over the shifter's lag (shortestMemorySeconds): over any stretch they
// count for no more than what entered over it and just before it. (A pitch shifter that reads
// slowly repeats some spans and skips others, and may give back more than entered it for seconds
// at a time; a share judged over the whole memory let that lift the loop.) The credit is what the
// halves count for and the mix did not give back, counted sample by sample. Over any stretch the
// bound gives back no more than that, the credit at its start and a small overdraft (below). The
// credit fades over its memory (as long as the loop takes to lose all but 1/e of a repeat's
// energy) and is never more than the halves carried over the last half second (with the frequency
// shifter, two passes of a longer loop: see recentPasses), so it follows the signal down as it
// dies away, and what louder repeats left cannot lift quieter ones. A repeat may spend it while it
// lasts: the shifted half comes out after the dry one, a beat's peak gives back what its dip held
// back.
//
// The cut follows the powers of the halves and of the mix (smoothed over powerSeconds) and the
// credit: credit beyond a small reserve is spent over spendSeconds, a shortfall below it repaid as
// fast, but never by giving back less than half of what the halves carry. The make-up follows the
// energies over the last recentSeconds (see recentPasses) and the credit left unspent, gliding to
// them over a time setLoop takes. A frequency shifter's glides over quickMakeUpSeconds: its copies
// cancel more from pass to pass, and a make-up that lags them leaves a pass that cancels little
// made up as much as the ones before, the credit overdrawn and the passes after cut (+17 Hz at
// 0.37 s, mix 0.5, feedback 0.9, after a tone: heard 22.2 s over 0.5 s, 28.9 s over 0.1 s, 32.4 s
// at mix 0). A pitch shifter's glides over slowMakeUpSeconds and evens out the fall over passes:
// over 0.25 s, +12 at mix 0.1 after a tone held at feedback 0.99. (Over the memory, which weighs
// every repeat alike, it would follow what the copies took away passes ago, far less than they
// take once many have met.) The gain glides to what they allow (glideSeconds), so that nothing
// clicks; while it glides down to halves that start to meet in phase the credit may be overdrawn
// by what a few glides give back, and a sample that would overdraw more gives back only what the
// halves carry.
//
// A cut of the whole mix lets what lies where the halves meet in phase grow while it is a small
// part of the mix: it keeps (dry + wet)^2 of its energy a pass against what the cut takes from
// the whole. Through a pitch shifter that is DC and the lowest frequencies, which stay where
// they are on every pass; below lowestHz the bound cuts them on their own, to what their halves
// carry apart, before it bounds the whole, and a DC offset falls as the feedback says.
//
// One channel. No allocation; audio thread only (prepare also on the preparing thread).
class MixEnergyBound
{
public:
    static constexpr double powerSeconds = 0.02;
    // Below about this (two poles) the halves that meet in phase are cut on their own: far
    // below what a musician hears as a tone, and high enough to follow an offset that builds
    // over a few passes.
    static constexpr double lowestHz = 10.0;
    static constexpr double slowMakeUpSeconds = 0.5;
    static constexpr double quickMakeUpSeconds = 0.1;
    // The credit fades over its memory: as long as the loop takes to lose all but 1/e of a
    // repeat's energy, no longer, lest the credit of louder repeats slow the fall of quieter
    // ones, and no shorter, as what the fade takes is lost to the repeats; at least what the
    // shifted half takes to come out, and at most longestMemorySeconds where the loop holds.
    static constexpr double shortestMemorySeconds = 0.1;
    static constexpr double longestMemorySeconds = 30.0;
    // Nor is the credit ever more than the halves carried over about this long, so that what
    // a louder repeat left cannot lift the quieter ones after it, however fast they fall; with
    // the frequency shifter, over recentPasses passes of a longer loop, so that what a pass
    // whose halves cancel leaves is still there for the next, whose halves add (a single
    // click's copies swing from pass to pass, and a pass that cannot spend what the one before
    // left loses it for good).
    static constexpr double recentSeconds = 0.5;
    static constexpr double recentPasses = 2.0;
    // The credit the cut keeps in hand, in seconds of what the halves carry (over the memory,
    // and over the look-back at most), so that what a single sample asks for is there.
    static constexpr double reserveSeconds = 0.004;
    // Credit beyond the reserve is spent over this long at most, as what the dry half gives at
    // once and the shifted half later, or a beat's dip and its peak, take it and give it back.
    static constexpr double spendSeconds = powerSeconds;
    // The gain glides to what the bound allows over this long, so that a bound that starts or
    // stops under a moving knob does not click; within settledGain of 1 it is 1.
    static constexpr double glideSeconds = 0.005;
    static constexpr double settledGain = 1e-6;
    // The credit may be overdrawn by what this many glides give back of the mix; it is repaid
    // by giving back no less than half of what the halves carry.
    static constexpr double overdraftGlides = 4.0;
    // The cut, the make-up and what the halves count for are worked out every steerSamples
    // samples, far faster than any of them moves; the gain glides between.
    static constexpr int steerSamples = 16;
    // How much the make-up rises for each share of the memory's energy it leaves unspent beyond
    // twice the reserve.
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

    // How long the credit and the make-up look back over (see recentSeconds), in seconds, for
    // a loop whose repeats come round every passSamples.
    static double lookBackSeconds (double sampleRate, double passSamples) noexcept
    {
        return std::max (recentSeconds, recentPasses * passSamples / sampleRate);
    }

    // The most the mix may be raised by where it gives back less than its halves carry (1, as at
    // first, raises nothing and only cuts), the credit's memory in samples, how long the make-up
    // takes to follow what the halves lose and how long the loop takes to come round.
    void setLoop (float largestMakeUpGain, double memory, double makeUpSeconds = slowMakeUpSeconds, double passSamples = 0.0) noexcept;

    // One sample: `entered` went into the shifter stage, `mixed` is what the mix gives back,
    // `dry` its dry half; returns `mixed`, scaled as the bound allows where `bounded`, else as
    // it is (the credit is counted all the same, so that a bound that starts to run starts from
    // what the sound has earned).
    float process (float entered, float dry, float mixed, bool bounded) noexcept;

    double getCredit() const noexcept { return credit; }
    // What the halves carried over the memory.
    double getCarriedEnergy() const noexcept { return carried; }

private:
    void steer (bool bounded) noexcept;

    double sampleRate = 44100.0;
    double powerStep = 1.0, makeUpSteerStep = 1.0;
    double memoryKeep = 0.0, recentKeep = 0.0, lookBack = recentSeconds;
    double reserve = 0.0; // of the memory's energy
    double spendStep = 1.0;
    double largestMakeUp = 1.0; // of the energy
    double carriedPower = 0.0, mixedPower = 0.0;
    double carried = 0.0, recent = 0.0, mixedRecent = 0.0;
    double lagKeep = 0.0, enteredRecent = 0.0, unspentEntered = 0.0;
    double lowStep = 1.0, lowShare = 0.0;
    std::array<double, 2> lowDry {}, lowWet {};
    double makeUp = 1.0; // of the energy
    double glideStep = 1.0;
    double glided = 1.0, targetGain = 1.0; // of the amplitude
    double overdraft = 0.0;
    int untilSteer = 0;
    double credit = 0.0;
    bool wasBounded = false;
};
