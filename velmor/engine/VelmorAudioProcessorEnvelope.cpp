/*
 * Runs the envelope that drives the reverb and send levels, one sample at a time. renderEnvelope
 * wraps the transport, handles note-ons and pending pattern switches, moves the envelope clock as
 * the trigger mode asks (Sync or Free follow the position, MIDI and Audio run one-shot cycles),
 * and then reads both patterns at the clock's phase into envelopeLevels and the display feed.
 * resetPlaybackState runs when the transport starts and retriggerEnvelope when a MIDI note or
 * audio hit restarts a cycle. Work the message thread must do is raised through
 * messageThreadRequests, not done here.
 */
#include "velmor/engine/VelmorAudioProcessor.h"

namespace
{

// Converted to samples per block, e.g. 0.005 s at 48000 Hz gives 240 samples.
constexpr double clearTailsCooldownSeconds = 0.005;

} // namespace

//============================================================================== transport
void VelmorAudioProcessor::readPlayHead()
{
    // A transport start resets the playback state; a stop asks for a change message only when the
    // latency report says so.
    const auto change = transport.read (getPlayHead());
    if (change == Transport::Change::started)
        resetPlaybackState();
    if (change == Transport::Change::stopped && latencyReport.transportStopped())
        messageThreadRequests.raise (requestChangeMessage);
}

void VelmorAudioProcessor::updatePositions()
{
    transport.updatePositions (block.trigger == triggerFree, block.rate);
}

//============================================================================== patterns
void VelmorAudioProcessor::queuePatternChange (int patternNumber)
{
    // The switch time depends on whether the host was playing, the "patsync" choice, the beat
    // length in samples and the current position.
    patterns.queue (patternNumber, wasPlaying, (int) value (pPatSync), samplesPerBeat.load(), samplePosition.load());
}

void VelmorAudioProcessor::switchToPendingPattern()
{
    // The sequencer is closed and the edit mode reset on the message thread.
    if (sequencer->isActive())
        messageThreadRequests.raise (requestSequencerAbandon);

    patterns.switchToPending (globalTension());
    // After the switch both patterns' levels are marked for a new sync.
    levelSync.markBoth();
    parametersDirty = true;
    // The editor's view follows on the message thread, so that an edit the user is making
    // meanwhile stays on the pattern it was made on.
    messageThreadRequests.raise (requestPatternSwitched | requestChangeMessage);
    // A retrigger that came while the switch was pending runs now, on the new pattern.
    if (retriggerAfterSwitch)
    {
        retriggerAfterSwitch = false;
        retriggerEnvelope();
    }
}

//============================================================================== levels

double VelmorAudioProcessor::reverbLevelAt (double x, double min, double max, double offset)
{
    return patterns.levelAt (PatternPlayer::reverb, x, min, max, offset, globalTension());
}

double VelmorAudioProcessor::sendLevelAt (double x, double min, double max, double offset)
{
    return patterns.levelAt (PatternPlayer::send, x, min, max, offset, globalTension());
}

void VelmorAudioProcessor::resetEnvelopePhase (bool restart)
{
    // A restart only moves the clock to the phase parameter; the levels are left to the next
    // sample.
    const auto phase = (double) value (pPhase);
    if (restart)
    {
        envelopeClock.jumpTo (phase);
        return;
    }
    // Otherwise the clock follows the transport, and both levels jump at once to the patterns'
    // values at the new phase.
    envelopeClock.followPosition ((int) value (pSync), transport.beatPosition(), transport.cyclePosition(), phase);
    const auto min = (double) value (pMin), max = (double) value (pMax);
    const auto reverb = reverbLevelAt (envelopeClock.phase(), min, max, value (pRevOffset));
    const auto send = sendLevelAt (envelopeClock.phase(), min, max, value (pSendOffset));
    envelopeLevels.jumpTo (reverb, send);
}

void VelmorAudioProcessor::clearDisplayPeaks()
{
    feed.clearDisplayPeaks();
}

void VelmorAudioProcessor::retriggerEnvelope()
{
    const auto phase = (double) value (pPhase);
    clearDisplayPeaks();
    envelopeClock.startMidiCycle (phase, alwaysPlaying.current());
    resetEnvelopePhase (true);
}

void VelmorAudioProcessor::resetPlaybackState()
{
    clearBandSplitter();
    followers.reset();
    clearDisplayPeaks();
    resizeTriggerDelayLines();
    sendPath.clearHistory();

    const auto trigger = (int) value (pTrigger);
    const auto rate = (double) value (pRate);
    const auto phase = (double) value (pPhase);
    // Free mode stops after clearing the filters and histories above: its clock and positions are
    // not reset.
    if (trigger == triggerFree)
        return;

    sendPath.resetForPlayback();
    clearTailsPending = false;
    clearTailsCooldown = 0;
    patternPlayer.clearCrossedClearTails();
    envelopeClock.resetForPlayback (phase);
    transport.resetPositions (rate);
    audioTrigger.resetForPlayback();

    // Sync, or any mode set to always play, starts at the transport's position; one-shot modes
    // otherwise wait for a trigger.
    if (trigger == triggerSync || alwaysPlaying.current())
        resetEnvelopePhase (false);
}

//============================================================================== per-sample passes
void VelmorAudioProcessor::runEnvelopeFollowerPass (juce::AudioBuffer<float>& buffer, int mainIn, int sidechainIn,
                                                    int numSamples)
{
    EnvelopeFollowers::Signals signals;
    signals.dryLeft = mixer.dry().getReadPointer (0);
    signals.dryRight = mixer.dry().getReadPointer (1);
    // Sidechain channels follow the main inputs: with 2 main and 2 sidechain inputs they are
    // channels 2 and 3; one sidechain channel feeds both sides, none gives null.
    signals.sideLeft = sidechainIn > 0 ? buffer.getReadPointer (mainIn) : nullptr;
    signals.sideRight = sidechainIn > 1 ? buffer.getReadPointer (mainIn + 1) : signals.sideLeft;
    signals.outLeft = buffer.getWritePointer (0);
    signals.outRight = mainIn > 1 ? buffer.getWritePointer (1) : nullptr;
    followers.run (signals, { block.revEnvOn, revenvSidechain, block.reverbEnvMonitor },
                   { block.sendEnvOn, sendenvSidechain, block.sendEnvMonitor }, numSamples);
}

void VelmorAudioProcessor::renderEnvelope (juce::MidiBuffer& midi, int numSamples)
{
    const auto trigger = block.trigger;
    const auto phase = (double) block.phase;
    const auto min = (double) block.min, max = (double) block.max;
    // Phase step per sample in Hz mode, e.g. 1 Hz at 48000 Hz is about 0.0000208.
    const auto ratePerSample = (double) block.rate / sampleRate;
    const auto oneShotMode = trigger == triggerMidi || trigger == triggerAudio;
    // A zero phase parameter parks one-shot cycles at 1.0 instead of 0.0.
    const auto parkedPhase = phase != 0.0 ? phase : 1.0;
    const auto patternChannel = triggerChn.load(), retriggerChannel = midiTriggerChn.load();
    const auto keepPlaying = alwaysPlaying.current();
    const auto clearTailsCooldownSamples = (int) (sampleRate * clearTailsCooldownSeconds);
    const auto tension = globalTension();
    const auto& reverbEnvValues = followers.values (EnvelopeFollowers::reverb);
    const auto& sendEnvValues = followers.values (EnvelopeFollowers::send);

    for (int i = 0; i < numSamples; ++i)
    {
        // The loop wrap comes before note handling, so notes at this sample see the wrapped
        // position.
        transport.wrapLoop (trigger == triggerFree, block.rate);

        handleNoteOns (trigger, patternChannel, retriggerChannel);

        // While a switch is pending, each sample checks whether it is due and counts the wait
        // down.
        if (pendingPattern.load() != 0)
        {
            if (patterns.isSwitchDue (wasPlaying))
                switchToPendingPattern();
            patterns.countDownSwitch();
        }

        // The step is taken before the mode branch; only the MIDI and Audio branches use it.
        const auto step = envelopeClock.stepFor (block.sync, transport.beatsPerSample(), ratePerSample);
        if (trigger == triggerSync || trigger == triggerFree)
            envelopeClock.followPosition (block.sync, transport.beatPosition(), transport.cyclePosition(), phase);
        else if (trigger == triggerMidi)
            envelopeClock.advanceMidi (step, keepPlaying, parkedPhase);
        else if (trigger == triggerAudio)
        {
            envelopeClock.advanceAudio (step);
            stepAudioTrigger (midi, i, numSamples, phase, keepPlaying, parkedPhase);
        }

        // Offset plus the follower's scaled value at this sample, e.g. 0.1 + 2 × 0.25 gives 0.6.
        const auto reverbOffset = block.revOffset + (block.revEnvOn ? block.revEnvAmount * reverbEnvValues[(size_t) i] : 0.0f);
        const auto sendOffset = block.sendOffset + (block.sendEnvOn ? block.sendEnvAmount * sendEnvValues[(size_t) i] : 0.0f);
        const auto reverbTarget = patterns.levelAt (PatternPlayer::reverb, envelopeClock.phase(), min, max, reverbOffset, tension);
        const auto sendTarget = patterns.levelAt (PatternPlayer::send, envelopeClock.phase(), min, max, sendOffset, tension);

        const auto running = trigger == triggerMidi ? envelopeClock.midiCycleRunning() : envelopeClock.audioCycleRunning();
        // Only MIDI or Audio mode, not set to always play, with no cycle running, counts as
        // parked; Sync and Free never park.
        const auto parked = oneShotMode && ! keepPlaying && ! running;
        envelopeLevels.write (i, reverbTarget, sendTarget, envelopeClock.displayPhase (parked));
        // The display follows the side shown in the editor.
        feed.publishEnvelope (envelopeClock.phase(), showingSend ? sendLevel : reverbLevel);

        // The transport moves after the levels, so this sample's levels use its position before
        // the step.
        transport.advance (ratePerSample);

        // Called every sample so the cooldown counts down in samples.
        noteClearTailsCrossings (clearTailsCooldownSamples);

        if (trigger == triggerAudio)
            audioTrigger.countDown();
    }
}

// The notes at this sample: a pattern choice on the pattern channel, a restart on the
// retrigger channel in MIDI mode (after a pending switch, if one waits).
void VelmorAudioProcessor::handleNoteOns (int trigger, int patternChannel, int retriggerChannel)
{
    midiIo.forEachNoteOnNow ([&] (const MidiIo::NoteEvent& event)
    {
        // Any note selects a pattern by pitch class: note 62 gives 62 % 12 + 1 = 3, so the values
        // stay within 1..12.
        if (MidiIo::isForChannel (event.channel, patternChannel))
            queuePatternChange (event.note % 12 + 1);
        if (trigger == triggerMidi && MidiIo::isForChannel (event.channel, retriggerChannel))
        {
            // With a switch pending, the restart waits until switchToPendingPattern has run.
            if (pendingPattern != 0)
                retriggerAfterSwitch = true;
            else
                retriggerEnvelope();
        }
    });
}

// Audio mode, after the clock's step: a hit at this sample sends its notes and restarts the
// cycle unless the ignore rule holds; a finished one-shot cycle parks.
void VelmorAudioProcessor::stepAudioTrigger (juce::MidiBuffer& midi, int i, int numSamples, double phase,
                                             bool keepPlaying, double parkedPhase)
{
    if (audioTrigger.isHit())
    {
        // Hit notes are sent for every hit, including ones the clock then ignores.
        midiIo.sendHitNotes (midi, i, numSamples, outputATMIDI.load(), audioTrigger.hitLevel(), sampleRate);
        if (envelopeClock.acceptsHit (keepPlaying, audioIgnoreHitsWhilePlaying))
        {
            clearDisplayPeaks();
            envelopeClock.startAudioCycle (phase, keepPlaying);
            resetEnvelopePhase (true);
        }
    }
    // Runs each sample, hit or not, so a finished one-shot cycle parks.
    envelopeClock.parkAudio (keepPlaying, parkedPhase);
}

// Crossings of clear-tails points less than the cooldown apart ask for one reset.
void VelmorAudioProcessor::noteClearTailsCrossings (int cooldownSamples)
{
    // With a 240-sample cooldown, crossings at samples 0, 200 and 400 give one request, since each
    // restarts the count; crossings at 0 and 300 give two.
    if (patternPlayer.hasCrossedClearTails())
    {
        if (clearTailsCooldown == 0)
            clearTailsPending = true;
        clearTailsCooldown = cooldownSamples;
    }
    if (clearTailsCooldown > 0)
        --clearTailsCooldown;
}
