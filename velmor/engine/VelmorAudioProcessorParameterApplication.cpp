#include "velmor/engine/VelmorAudioProcessor.h"

namespace
{

constexpr int levelSyncHoldBlocks = 5;

// Pattern cycle length in beats for each "sync" choice; "Rate Hz" (0) does not use it.
constexpr std::array<double, 22> cycleBeatsBySync {
    1.0, 1.0 / 64, 1.0 / 32, 1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 2, 1.0, 2.0, 4.0, 8.0, 16.0,
    1.0 / 6, 1.0 / 3, 2.0 / 3, 4.0 / 3, 8.0 / 3, 3.0 / 8, 3.0 / 4, 3.0 / 2, 3.0, 6.0
};

} // namespace

std::vector<EQBand> VelmorAudioProcessor::buildEQBands (bool decayEQ) const
{
    return parameterSet.buildEQBands (decayEQ);
}

//==============================================================================
void VelmorAudioProcessor::updateParameters()
{
    for (auto* smoother : { &reverbSmoother, &sendSmoother })
        smoother->setTimes (dualSmooth, value (pAttack), value (pRelease), value (pSmooth), sampleRate);

    const auto trigger = (int) value (pTrigger);
    const auto latency = latencyReport.update (trigger, trigger == triggerAudio ? triggerLatencySamples() : 0, wasPlaying);
    // The host hears of a new latency from the message thread: reporting it here would make
    // the framework's wrapper post from the audio thread.
    if (latency.latencyChanged)
        messageThreadRequests.raise (requestLatency);
    if (latency.changedWhilePlaying)
        messageThreadRequests.raise (requestChangeMessage);
    if (latency.triggerChanged)
        resizeTriggerDelayLines();

    if (trigger == triggerSync)
        alwaysPlaying.overrule (false);
    if (trigger != triggerMidi)
        midiOneShotRunning = false;
    if (trigger != triggerAudio)
    {
        audioOneShotRunning = false;
        if (monitor.take() == Monitor::audioTrigger)
            monitor.overrule (Monitor::none);
    }

    const auto tension = (double) value (pTension);
    const auto tensionAttack = (double) value (pTensionAttack);
    const auto tensionRelease = (double) value (pTensionRelease);
    if (tension != lastTension || tensionAttack != lastTensionAttack || tensionRelease != lastTensionRelease)
    {
        applyTension();
        lastTension = tension;
        lastTensionAttack = tensionAttack;
        lastTensionRelease = tensionRelease;
    }

    const auto sync = (int) value (pSync);
    if (sync >= 0 && sync < (int) cycleBeatsBySync.size())
        cycleBeats = cycleBeatsBySync[(size_t) sync];

    const auto rate = (float) sampleRate;
    audioTrigger.setFilters (value (pLowCut), value (pHighCut));

    // Levels and patterns are left alone while a restore replaces the bank: the parameters
    // may already be the restored ones, the patterns not yet.
    const auto replacing = patternBank.isReplacing();

    // Pattern to parameter: after an edit or a switch, the parameters follow the patterns
    // now current (picked up again, so that the edit that raised the flag is seen).
    if (! replacing && reverbPatternChanged.exchange (false))
    {
        patternPlayer.pickUp();
        const auto average = (float) patternPlayer.getAverageLevel (PatternPlayer::reverb);
        if (average != value (pReverb))
        {
            setParameterNotifyingHost (*reverbParameter, average);
            lastReverbValue = value (pReverb);
        }
        reverbHoldBlocks = levelSyncHoldBlocks;
    }
    if (! replacing && sendPatternChanged.exchange (false))
    {
        patternPlayer.pickUp();
        const auto average = (float) patternPlayer.getAverageLevel (PatternPlayer::send);
        if (average != value (pSend))
        {
            setParameterNotifyingHost (*sendParameter, average);
            lastSendValue = value (pSend);
        }
        sendHoldBlocks = levelSyncHoldBlocks;
    }

    // Parameter to pattern. While a switch is queued the levels may already be the incoming
    // patterns' (a restore sets them so); pushing them into the patterns still current would
    // rescale their points. The switch itself brings the parameters and the new patterns back
    // in step. The new level plays at once; the points are rescaled on the message thread.
    const auto reverb = value (pReverb), send = value (pSend);
    const auto switchPending = pendingPattern.load() != 0 || replacing;
    if (reverbHoldBlocks > 0)
        lastReverbValue = reverb;
    else if (reverb != lastReverbValue && ! switchPending)
    {
        patternPlayer.requestLevel (PatternPlayer::reverb, reverb);
        messageThreadRequests.raise (requestLevels);
        lastReverbValue = reverb;
    }
    if (sendHoldBlocks > 0)
        lastSendValue = send;
    else if (send != lastSendValue && ! switchPending)
    {
        patternPlayer.requestLevel (PatternPlayer::send, send);
        messageThreadRequests.raise (requestLevels);
        lastSendValue = send;
    }

    auto setUpFollower = [rate] (EnvelopeFollower& follower, const FollowerParameters& p, bool autoRelease)
    {
        follower.setup (rate, p.threshold->load(), autoRelease, p.attack->load(), p.hold->load(), p.release->load(),
                        p.lowCut->load(), p.highCut->load());
    };
    if (value (pRevEnvOn) != 0.0f)
        setUpFollower (reverbEnvelope, reverbFollowerParameters, revenvAutoRel);
    if (value (pSendEnvOn) != 0.0f)
        setUpFollower (sendEnvelope, sendFollowerParameters, sendenvAutoRel);

    updateIRShaping();

    sendPath.setUpCutFilters (sampleRate, (int) value (pIRLowCutSlope), (int) value (pIRHighCutSlope), value (pIRLowCut),
                              value (pIRHighCut));

    mixer.setUpSplitter (rate, value (pSplitLow), value (pSplitHigh), (int) value (pSplitSlope));
}

void VelmorAudioProcessor::applyTension()
{
    const auto tension = (double) value (pTension);
    const auto attack = (double) value (pTensionAttack);
    const auto release = (double) value (pTensionRelease);
    const auto dual = dualTension.load();

    // Only stored: the curves leave the global tensions to whoever evaluates them.
    auto apply = [&] (Pattern& pattern) { pattern.setTension (tension, attack, release, dual); };
    apply (*reverbPattern.load());
    apply (*sendPattern.load());
    for (auto& pattern : paintPatterns)
        apply (*pattern);
}

void VelmorAudioProcessor::applyReverbLevel()
{
    reverbPattern.load()->setAverageLevel ((double) value (pReverb));
}

void VelmorAudioProcessor::applySendLevel()
{
    sendPattern.load()->setAverageLevel ((double) value (pSend));
}

void VelmorAudioProcessor::markReverbPatternChanged()
{
    reverbPatternChanged = true;
    parametersDirty = true;
}

void VelmorAudioProcessor::markSendPatternChanged()
{
    sendPatternChanged = true;
    parametersDirty = true;
}

void VelmorAudioProcessor::updateIRShaping()
{
    // The refresh's: on the audio thread it never waits for another thread holding the
    // response's shaping values; the change is then left to the next block.
    if (! updateIRShaping (scratchShaping, false))
        parametersDirty = true;
}

bool VelmorAudioProcessor::updateIRShaping (ImpulseResponse::Shaping& scratch, bool mayWait)
{
    if (parameterSet.pullBackOverlappingTrim())
        return true;

    // The response compares and takes the values in one step, so a reshape that starts
    // meanwhile sees either the old or the new values.
    using Update = ImpulseResponse::ShapingUpdate;
    parameterSet.readShaping (scratch);
    auto update = Update::busy;
    if (mayWait)
        update = impulseResponse->setShapingIfChanged (scratch, eqBandsEqual) ? Update::changed : Update::unchanged;
    else
        update = impulseResponse->trySetShapingIfChanged (scratch, eqBandsEqual);
    if (update == Update::changed)
        irReloadRequested = true;
    return update != Update::busy;
}

//==============================================================================
int VelmorAudioProcessor::triggerLatencySamples() const
{
    return AudioTrigger::latencySamples (sampleRate);
}

void VelmorAudioProcessor::resizeTriggerDelayLines()
{
    audioTrigger.resizeLines ((int) value (pTrigger) == triggerAudio, activeLatency);
}

double VelmorAudioProcessor::getCycleBeats() const
{
    return cycleBeatsBySync[(size_t) juce::jlimit (0, (int) cycleBeatsBySync.size() - 1, (int) value (pSync))];
}
