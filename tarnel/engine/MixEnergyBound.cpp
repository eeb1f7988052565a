#include "tarnel/engine/MixEnergyBound.h"

#include <algorithm>
#include <cmath>

void MixEnergyBound::prepare (double newSampleRate) noexcept
{
    sampleRate = std::max (1.0, newSampleRate);
    powerStep = 1.0 / (powerSeconds * sampleRate + 1.0);
    makeUpStep = 1.0 / (makeUpSeconds * sampleRate + 1.0);
    spendStep = 1.0 / (spendSeconds * sampleRate);
    glideStep = 1.0 / (glideSeconds * sampleRate + 1.0);
    setLoop (1.0f, shortestMemorySeconds * sampleRate);
    reset();
}

void MixEnergyBound::reset() noexcept
{
    enteredPower = mixedPower = 0.0;
    window = mixedWindow = 0.0;
    makeUp = 1.0;
    glided = 1.0;
    credit = 0.0;
}

void MixEnergyBound::setLoop (float largestMakeUpGain, double memory) noexcept
{
    largestMakeUp = std::max (1.0, (double) largestMakeUpGain * largestMakeUpGain);
    memory = std::max (1.0, memory);
    memoryKeep = 1.0 - 1.0 / memory;
    reserve = reserveSeconds * sampleRate / memory;
}

float MixEnergyBound::process (float entered, float mixed, bool bounded) noexcept
{
    const double in = (double) entered * entered, out = (double) mixed * mixed;
    enteredPower += powerStep * (in - enteredPower);
    mixedPower += powerStep * (out - mixedPower);
    credit = credit * memoryKeep + in;
    window = window * memoryKeep + in;
    mixedWindow = mixedWindow * memoryKeep + out;
    const double held = window > 0.0 ? credit / window : 0.0;

    // What the mix falls short by over the memory, raised while it leaves credit unspent.
    double wanted = 1.0;
    if (largestMakeUp > 1.0 && mixedWindow > 0.0)
        wanted = std::clamp (window / mixedWindow * (1.0 + makeUpPerCredit * (held - 2.0 * reserve)), 1.0, largestMakeUp);
    makeUp += makeUpStep * (wanted - makeUp);

    // The gain glides to what the bound allows, and back to 1 once it no longer bounds.
    double target = 1.0;
    if (bounded)
    {
        // What the mix may give back now: more than what enters while it holds credit beyond
        // its reserve, less below it, nothing once the credit is spent.
        const double allowed = held >= reserve ? enteredPower + (held - reserve) * window * spendStep : enteredPower * held / reserve;
        target = mixedPower * makeUp > allowed ? allowed / mixedPower : makeUp;
    }
    glided += glideStep * (target - glided);
    if (std::abs (glided - 1.0) < settledGain)
        glided = 1.0;
    double energyGain = glided;
    // Never past what entered and the credit.
    if (bounded && energyGain * out > credit)
        energyGain = credit / out;
    credit = std::max (0.0, credit - energyGain * out);
    return energyGain == 1.0 ? mixed : (float) (mixed * std::sqrt (energyGain));
}
