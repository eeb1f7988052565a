/*
 * Reads the host play head once per block into the tempo, bar length, loop and play state, then
 * moves the beat and cycle positions to the host's. read wraps readPosition and then publishes
 * samplesPerBeat as the value told to the host for the tail. prepare sets that told value from the
 * last good tempo before any block runs. readTempo keeps only in-range tempos, so a bad one
 * repeats the previous.
 */
#include "velmor/engine/processor/Transport.h"

#include <cmath>

void Transport::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // Before the first block the tail follows the last good tempo at the new rate, e.g. 120 bpm at
    // 48000 Hz gives 24000 samples.
    toldSamplesPerBeat = samplesPerBeatAt (lastGoodBpm);
}

Transport::Change Transport::read (juce::AudioPlayHead* head)
{
    const auto change = readPosition (head);
    // From here on the told value is the blocks' samplesPerBeat, even when this block's head gave
    // no tempo.
    toldSamplesPerBeat = samplesPerBeat.load();
    return change;
}

Transport::Change Transport::readPosition (juce::AudioPlayHead* head)
{
    // Cleared before the early returns, so a block without a head or position never counts as
    // looping.
    looping = false;
    if (head == nullptr)
        return Change::none;
    const auto position = head->getPosition();
    if (! position.hasValue())
        return Change::none;

    if (const auto ppq = position->getPpqPosition())
        hostPpq = *ppq;

    readTempo (*position);

    const auto loop = position->getLoopPoints();
    loopStart = loop.hasValue() ? loop->ppqStart : 0.0;
    loopEnd = loop.hasValue() ? loop->ppqEnd : 0.0;
    looping = position->getIsLooping();

    const auto playing = position->getIsPlaying();
    // Only an edge counts: playing in two blocks in a row gives none, false then true gives
    // started.
    const auto change = ! wasPlaying && playing ? Change::started : wasPlaying && ! playing ? Change::stopped : Change::none;
    wasPlaying = playing;
    if (playing)
        if (const auto samples = position->getTimeInSamples())
            samplePosition = *samples;
    return change;
}

void Transport::readTempo (const juce::AudioPlayHead::PositionInfo& position)
{
    if (const auto bpm = position.getBpm())
    {
        // A tempo no song has (0, NaN, 0.001 or 100000 bpm) would stall or run away the clock
        // and ask for synced times beyond what prepare sized the rings for.
        if (std::isfinite (*bpm) && *bpm >= minHostTempoBpm && *bpm <= maxHostTempoBpm)
            lastGoodBpm = *bpm;
        // A rejected tempo such as 0 bpm still recomputes the values below from lastGoodBpm (120
        // before any is taken).
        const auto tempo = lastGoodBpm;
        beatsPerSecond = tempo / 60.0;
        beatsPerSampleValue = tempo / (sampleRate * 60.0);
        samplesPerBeat = samplesPerBeatAt (tempo);
        secondsPerBeatValue = 60.0 / tempo;
    }

    // Example: 6/8 at 120 bpm gives (4/8) * 6 * 0.5 = 1.5 s; a missing or zero denominator falls
    // back to four beats.
    const auto signature = position.getTimeSignature();
    if (signature.hasValue() && signature->denominator > 0)
        barSeconds = (4.0 / signature->denominator) * signature->numerator * secondsPerBeatValue;
    else
        barSeconds = 4.0 * secondsPerBeatValue;
}

void Transport::updatePositions (bool freeMode, double rate) noexcept
{
    // Free mode or a stopped transport keeps the positions advanced by advance().
    if (freeMode || ! wasPlaying)
        return;
    beatPositionValue = hostPpq;
    // Cycles are seconds times rate, e.g. ppq 2 at 120 bpm and rate 1 gives 1 cycle.
    cyclePositionValue = hostPpq * secondsPerBeatValue * rate;
}

void Transport::resetPositions (double rate) noexcept
{
    // Unlike updatePositions, this ignores the mode and the play state.
    beatPositionValue = hostPpq;
    cyclePositionValue = hostPpq * secondsPerBeatValue * rate;
}
