#include "velmor/engine/VelmorAudioProcessor.h"

#include "common/dsp/EQBandModes.h"

namespace
{

constexpr float decibelToGainFactor = 0.115129255f;
constexpr float eqBandTolerance = 1e-6f;
constexpr float detectionFilterQ = 0.707f;
constexpr int levelSyncHoldBlocks = 5;
constexpr double triggerLookAheadMs = 4.0;

} // namespace

bool eqBandsEqual (const std::vector<EQBand>& a, const std::vector<EQBand>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].type != b[i].type
            || std::abs (a[i].frequency - b[i].frequency) > eqBandTolerance
            || std::abs (a[i].q - b[i].q) > eqBandTolerance
            || std::abs (a[i].gain - b[i].gain) > eqBandTolerance)
            return false;
    return true;
}

std::vector<EQBand> VelmorAudioProcessor::buildEQBands (bool decayEQ) const
{
    std::vector<EQBand> bands;
    bands.reserve (4);
    fillEQBands (decayEQ, bands);
    return bands;
}

void VelmorAudioProcessor::fillEQBands (bool decayEQ, std::vector<EQBand>& bands) const
{
    // Fills a list whose capacity is already four, so the audio thread's refresh allocates nothing.
    bands.clear();
    for (int i = 0; i < 4; ++i)
    {
        const auto& band = eqBandParameters[decayEQ ? 1 : 0][(size_t) i];
        const auto mode = (int) value (band.mode);
        const auto frequency = value (band.frequency);
        const auto gainDb = value (band.gain);
        const auto q = value (band.q);
        const auto bypass = value (band.bypass);

        const auto eqBand = velmorEQBandModes.makeBand (i, mode, frequency, q, gainDb);
        const auto type = eqBand.type;
        const auto alwaysShapes = type == SVF::LowPass || type == SVF::BandPass || type == SVF::HighPass
                                  || type == SVF::OnePoleHighPass || type == SVF::OnePoleLowPass;
        if (bypass == 0.0f && (alwaysShapes || std::abs (eqBand.gain - 1.0f) > 0.000001f))
            bands.push_back (eqBand);
    }
}

//==============================================================================
void VelmorAudioProcessor::updateParameters()
{
    envelopeLevels.setTimes (dualSmooth, value (pAttack), value (pRelease), value (pSmooth), sampleRate);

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
    envelopeClock.stopCycles (trigger == triggerMidi, trigger == triggerAudio);
    if (trigger != triggerAudio)
    {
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

    envelopeClock.setSync ((int) value (pSync));

    const auto rate = (float) sampleRate;
    for (int channel = 0; channel < 2; ++channel)
    {
        triggerLowPass[(size_t) channel].setLowPass (rate, value (pHighCut), detectionFilterQ);
        triggerHighPass[(size_t) channel].setHighPass (rate, value (pLowCut), detectionFilterQ);
    }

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

void VelmorAudioProcessor::readShaping (ImpulseResponse::Shaping& shaping) const
{
    shaping.attack = value (pIRAttack);
    shaping.decay = value (pIRDecay);
    shaping.trimLeft = value (pIRTrimLeft);
    shaping.trimRight = value (pIRTrimRight);
    shaping.stretch = value (pIRStretch);
    shaping.decayRate = value (pIRDecayRate);
    shaping.gain = std::exp (value (pIRGain) * decibelToGainFactor);
    shaping.reverse = value (pIRReverse) != 0.0f;
    fillEQBands (true, shaping.decayEqBands);
    fillEQBands (false, shaping.postEqBands);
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
    const auto trimLeft = value (pIRTrimLeft), trimRight = value (pIRTrimRight);
    if (trimLeft > 1.0f - trimRight)
    {
        setParameterNotifyingHost (*trimLeftParameter, 1.0f - trimRight);
        return true;
    }

    // The response compares and takes the values in one step, so a reshape that starts
    // meanwhile sees either the old or the new values.
    using Update = ImpulseResponse::ShapingUpdate;
    readShaping (scratch);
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
    return (int) std::ceil (sampleRate * triggerLookAheadMs / 1000.0);
}

void VelmorAudioProcessor::resizeTriggerDelayLines()
{
    // The lines' capacity is reserved by prepareToPlay, so resizing them here allocates nothing.
    const auto lookAhead = (int) value (pTrigger) == triggerAudio ? triggerLatencySamples() : 0;
    lookAheadLeft.resize ((size_t) lookAhead, 0.0f);
    lookAheadRight.resize ((size_t) lookAhead, 0.0f);
    monitorLeft.resize ((size_t) activeLatency, 0.0f);
    monitorRight.resize ((size_t) activeLatency, 0.0f);
    lookAheadWritePos = 0;
    monitorWritePos = 0;
}

double VelmorAudioProcessor::getCycleBeats() const
{
    return EnvelopeClock::cycleBeatsFor ((int) value (pSync));
}
