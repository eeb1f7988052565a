#include "tarnel/engine/MixEnergyBound.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
}

void MixEnergyBound::prepare (double newSampleRate) noexcept
{
    sampleRate = std::max (1.0, newSampleRate);
    powerStep = 1.0 / (powerSeconds * sampleRate + 1.0);
    lagKeep = 1.0 - 1.0 / (shortestMemorySeconds * sampleRate);
    lowStep = 1.0 - std::exp (-2.0 * pi * lowestHz / sampleRate);
    spendStep = 1.0 / (spendSeconds * sampleRate);
    glideStep = 1.0 / (glideSeconds * sampleRate + 1.0);
    setLoop (1.0f, shortestMemorySeconds * sampleRate);
    reset();
}

void MixEnergyBound::reset() noexcept
{
    carriedPower = mixedPower = 0.0;
    carried = recent = mixedRecent = 0.0;
    enteredRecent = unspentEntered = 0.0;
    lowDry = lowWet = {};
    lowShare = 0.0;
    makeUp = 1.0;
    glided = targetGain = 1.0;
    overdraft = 0.0;
    credit = 0.0;
    wasBounded = false;
    untilSteer = 0;
}

void MixEnergyBound::setLoop (float largestMakeUpGain, double memory, double makeUpSeconds, double passSamples) noexcept
{
    lookBack = lookBackSeconds (sampleRate, passSamples);
    recentKeep = 1.0 - 1.0 / (lookBack * sampleRate);
    makeUpSteerStep = 1.0 - std::pow (1.0 - 1.0 / (makeUpSeconds * sampleRate + 1.0), (double) steerSamples);
    largestMakeUp = std::max (1.0, (double) largestMakeUpGain * largestMakeUpGain);
    memory = std::max (1.0, memory);
    memoryKeep = 1.0 - 1.0 / memory;
    reserve = reserveSeconds * sampleRate / memory;
}

float MixEnergyBound::process (float entered, float dry, float mixedIn, bool bounded) noexcept
{
    // What the two halves give apart, the dry half and the rest of the mix, the shifted half;
    // counted as no more than what entered them and is not yet counted.
    const double wet = (double) mixedIn - dry, halves = (double) dry * dry + wet * wet;
    const double enteredPower = (double) entered * entered;
    enteredRecent = enteredRecent * lagKeep + enteredPower;
    unspentEntered = std::min (unspentEntered + enteredPower, enteredRecent);
    const double in = std::min (halves, unspentEntered);
    unspentEntered -= in;

    // Below lowestHz, where the halves meet in phase, the mix is cut to what they carry apart,
    // gliding in and out with the bound so that an offset does not step.
    for (size_t k = 0; k < lowDry.size(); ++k)
    {
        lowDry[k] += lowStep * ((k == 0 ? (double) dry : lowDry[k - 1]) - lowDry[k]);
        lowWet[k] += lowStep * ((k == 0 ? wet : lowWet[k - 1]) - lowWet[k]);
    }
    lowShare += glideStep * ((bounded ? 1.0 : 0.0) - lowShare);
    if (std::abs (lowShare - (bounded ? 1.0 : 0.0)) < settledGain)
        lowShare = bounded ? 1.0 : 0.0;
    const double lowD = lowDry.back(), lowW = lowWet.back();
    double mixed = mixedIn;
    if (lowShare > 0.0 && lowD * lowW > 0.0)
        mixed -= lowShare * (lowD + lowW - std::copysign (std::sqrt (lowD * lowD + lowW * lowW), lowD));
    const double out = mixed * mixed;
    carriedPower += powerStep * (in - carriedPower);
    mixedPower += powerStep * (out - mixedPower);
    carried = carried * memoryKeep + in;
    recent = recent * recentKeep + in;
    credit = std::min (credit * memoryKeep + in, recent);
    mixedRecent = mixedRecent * recentKeep + out;
    if (bounded != wasBounded || --untilSteer <= 0)
        steer (bounded);

    // The gain glides to what the bound allows, and back to 1 once it no longer bounds.
    glided += glideStep * (targetGain - glided);
    if (std::abs (glided - 1.0) < settledGain)
        glided = 1.0;
    double energyGain = glided * glided;
    // Never past the credit and the overdraft, nor, where they are spent, past what the
    // halves carry.
    if (bounded && energyGain * out > std::max (in, credit + overdraft))
        energyGain = std::max (in, credit + overdraft) / out;
    // Counting alone, nothing is owed.
    credit = bounded ? credit - energyGain * out : std::max (0.0, credit - energyGain * out);
    return energyGain == 1.0 && mixed == mixedIn ? mixedIn : (float) (mixed * std::sqrt (energyGain));
}

void MixEnergyBound::steer (bool bounded) noexcept
{
    untilSteer = steerSamples;
    // The reserve is a few ms of what the halves carried over the memory. Where the repeats fall,
    // that stays far above what the credit (the last half second at most) can reach: a shortfall
    // is repaid only below as much of what the credit may hold, lest a cut that kept repaying
    // what it could never fill hasten their fall, and so deepen its own.
    const double reserveEnergy = reserve * carried;
    const double inHand = std::min (reserveEnergy, reserveSeconds / lookBack * recent);
    // A bound that starts to run where the halves have been lifting holds no credit: it starts
    // with its reserve in hand and what its glide to the cut gives back beyond what the halves
    // carry, so that it glides down to that, not below.
    if (bounded && ! wasBounded)
        credit = std::max (credit, reserveEnergy + std::max (0.0, mixedPower - carriedPower) / glideStep);
    wasBounded = bounded;
    const double held = carried > 0.0 ? (credit - 2.0 * reserveEnergy) / carried : 0.0;

    // What the mix falls short by over the last lookBack seconds, raised while it leaves credit
    // unspent.
    double wanted = 1.0;
    if (largestMakeUp > 1.0 && mixedRecent > 0.0)
        wanted = std::clamp (recent / mixedRecent * (1.0 + makeUpPerCredit * held), 1.0, largestMakeUp);
    makeUp += makeUpSteerStep * (wanted - makeUp);

    // While the gain glides down to halves that start to meet in phase, the credit may be
    // overdrawn by what a few glides give back of the mix as it is now, and the cut then repays
    // it.
    overdraft = bounded ? overdraftGlides * std::max (1.0, glided * glided) * mixedPower / glideStep : 0.0;
    double target = 1.0;
    if (bounded)
    {
        // What the mix may give back now: more than the halves carry while it holds credit
        // beyond its reserve, spending it over spendSeconds, less while it holds less, repaying
        // the shortfall as fast, but never less than half of what they carry.
        const double beyond = credit > reserveEnergy ? credit - reserveEnergy : std::min (0.0, credit - inHand);
        const double allowed = std::max (0.5 * carriedPower, carriedPower + beyond * spendStep);
        target = mixedPower * makeUp > allowed ? allowed / mixedPower : makeUp;
    }
    targetGain = std::sqrt (target);
}
