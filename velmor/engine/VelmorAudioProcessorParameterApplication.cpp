/*
 * Moves the parameter values into the engine. updateParameters sets the envelope times, the
 * reported latency, the trigger-dependent state, the tension, the sync, the audio-trigger and
 * follower filters, the IR shaping, the IR cut filters and the band splitter, in that order.
 * Latency and change messages are raised for the message thread, not sent from here. The IR
 * shaping is handed over without waiting on the audio thread; if the response is busy,
 * parametersDirty is set again so the next block retries.
 */
#include "velmor/engine/VelmorAudioProcessor.h"

namespace
{


} // namespace

std::vector<EQBand> VelmorAudioProcessor::buildEQBands (bool decayEQ) const
{
    return parameterSet.buildEQBands (decayEQ);
}

//==============================================================================
void VelmorAudioProcessor::updateParameters()
{
    envelopeLevels.setTimes (dualSmooth, value (pAttack), value (pRelease), value (pSmooth), sampleRate);

    const auto trigger = (int) value (pTrigger);
    // Extra latency is reported only in Audio trigger mode; other modes pass 0.
    const auto latency = latencyReport.update (trigger, trigger == triggerAudio ? triggerLatencySamples() : 0, wasPlaying);
    // The host hears of a new latency from the message thread: reporting it here would make
    // the framework's wrapper post from the audio thread.
    if (latency.latencyChanged)
        messageThreadRequests.raise (requestLatency);
    if (latency.changedWhilePlaying)
        messageThreadRequests.raise (requestChangeMessage);
    if (latency.triggerChanged)
        resizeTriggerDelayLines();

    // Sync mode overrules always-playing to off.
    if (trigger == triggerSync)
        alwaysPlaying.overrule (false);
    // Cycles of the modes not selected are stopped, so a running MIDI cycle ends on a switch to
    // Audio.
    envelopeClock.stopCycles (trigger == triggerMidi, trigger == triggerAudio);
    if (trigger != triggerAudio)
    {
        // The audio-trigger monitor is overruled to none outside Audio mode.
        if (monitor.take() == Monitor::audioTrigger)
            monitor.overrule (Monitor::none);
    }

    patterns.applyTensionIfChanged (globalTension());

    envelopeClock.setSync ((int) value (pSync));

    const auto rate = (float) sampleRate;
    audioTrigger.setFilters (value (pLowCut), value (pHighCut));

    syncPatternLevels();

    auto setUpFollower = [this, rate] (EnvelopeFollowers::Role role, const FollowerParameters& p, bool autoRelease)
    {
        followers.setUp (role, rate, p.threshold->load(), autoRelease, p.attack->load(), p.hold->load(),
                         p.release->load(), p.lowCut->load(), p.highCut->load());
    };
    // A follower that is off keeps its previous setup.
    if (value (pRevEnvOn) != 0.0f)
        setUpFollower (EnvelopeFollowers::reverb, reverbFollowerParameters, revenvAutoRel);
    if (value (pSendEnvOn) != 0.0f)
        setUpFollower (EnvelopeFollowers::send, sendFollowerParameters, sendenvAutoRel);

    updateIRShaping();

    sendPath.setUpCutFilters (sampleRate, (int) value (pIRLowCutSlope), (int) value (pIRHighCutSlope), value (pIRLowCut),
                              value (pIRHighCut));

    mixer.setUpSplitter (rate, value (pSplitLow), value (pSplitHigh), (int) value (pSplitSlope));
}

void VelmorAudioProcessor::applyTension()
{
    patterns.applyTension (globalTension());
}

void VelmorAudioProcessor::applyReverbLevel()
{
    patterns.applyReverbLevel ((double) value (pReverb));
}

void VelmorAudioProcessor::applySendLevel()
{
    patterns.applySendLevel ((double) value (pSend));
}

void VelmorAudioProcessor::markReverbPatternChanged()
{
    levelSync.markChanged (PatternPlayer::reverb);
    parametersDirty = true;
}

void VelmorAudioProcessor::markSendPatternChanged()
{
    levelSync.markChanged (PatternPlayer::send);
    parametersDirty = true;
}

// Non-blocking path for the audio thread: on failure parametersDirty stays set so the next block
// tries again.
void VelmorAudioProcessor::updateIRShaping()
{
    // The refresh's: on the audio thread it never waits for another thread holding the
    // response's shaping values; the change is then left to the next block.
    if (! updateIRShaping (scratchShaping, false))
        parametersDirty = true;
}

bool VelmorAudioProcessor::updateIRShaping (ImpulseResponse::Shaping& scratch, bool mayWait)
{
    // When the trim is pulled back this call reports done without touching the response.
    if (parameterSet.pullBackOverlappingTrim())
        return true;

    // The response compares and takes the values in one step, so a reshape that starts
    // meanwhile sees either the old or the new values.
    using Update = ImpulseResponse::ShapingUpdate;
    parameterSet.readShaping (scratch);
    auto update = Update::busy;
    // The waiting setter only answers changed or unchanged; only the non-blocking one can return
    // busy.
    if (mayWait)
        update = impulseResponse->setShapingIfChanged (scratch, eqBandsEqual) ? Update::changed : Update::unchanged;
    else
        update = impulseResponse->trySetShapingIfChanged (scratch, eqBandsEqual);
    if (update == Update::changed)
        irReloadRequested = true;
    // False only when busy, which the non-blocking caller turns into a retry.
    return update != Update::busy;
}

//==============================================================================
int VelmorAudioProcessor::triggerLatencySamples() const
{
    return AudioTrigger::latencySamples (sampleRate);
}

void VelmorAudioProcessor::resizeTriggerDelayLines()
{
    // The delay lines are sized for the active latency only in Audio trigger mode.
    audioTrigger.resizeLines ((int) value (pTrigger) == triggerAudio, activeLatency);
}

double VelmorAudioProcessor::getCycleBeats() const
{
    return EnvelopeClock::cycleBeatsFor ((int) value (pSync));
}
