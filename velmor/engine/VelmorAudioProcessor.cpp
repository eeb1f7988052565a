#include "velmor/engine/VelmorAudioProcessor.h"

#include "velmor/engine/StateStorage.h"

#include "common/dsp/FiniteInput.h"
#include "common/dsp/Random15.h"
#include "common/plugin/MessageThreadHold.h"
#include "common/plugin/SettingsFile.h"

namespace
{

constexpr double clearTailsCooldownSeconds = 0.005;

constexpr auto value = &EngineParameters::value;

// Bits of what other threads ask of the message thread (handleRequests).
enum Request : uint32_t
{
    requestChangeMessage = 1u << 0,
    requestLatency = 1u << 1,
    requestLevels = 1u << 2,
    requestSequencerAbandon = 1u << 3,
    requestEditorState = 1u << 4,
    requestEditModeReset = 1u << 5,
    requestPatternSwitched = 1u << 6,
    requestTension = 1u << 7,
    requestReload = 1u << 8
};

void clearBandSplitter (OutputMixer& mixer, const EngineParameters& p, double sampleRate)
{
    mixer.clearSplitter ((float) sampleRate, value (p.pSplitLow), value (p.pSplitHigh), (int) value (p.pSplitSlope));
}

AudioTrigger::Detection detectionSettings (const BlockValues& block, int latency, const std::atomic<float>* offset)
{
    AudioTrigger::Detection detection;
    detection.algorithm = block.algo;
    detection.threshold = block.threshold;
    detection.sensitivity = block.sensitivity;
    detection.lowCutHz = block.lowCut;
    detection.highCutHz = block.highCut;
    detection.monitored = block.audioTriggerMonitor;
    detection.latency = latency;
    detection.offset = offset;
    return detection;
}

EnvelopeFollowers::Signals followerSignals (juce::AudioBuffer<float>& buffer, const OutputMixer& mixer, int mainIn,
                                            int sidechainIn)
{
    EnvelopeFollowers::Signals signals;
    signals.dryLeft = mixer.dry().getReadPointer (0);
    signals.dryRight = mixer.dry().getReadPointer (1);
    signals.sideLeft = sidechainIn > 0 ? buffer.getReadPointer (mainIn) : nullptr;
    signals.sideRight = sidechainIn > 1 ? buffer.getReadPointer (mainIn + 1) : signals.sideLeft;
    signals.outLeft = buffer.getWritePointer (0);
    signals.outRight = mainIn > 1 ? buffer.getWritePointer (1) : nullptr;
    return signals;
}

// A NaN or an infinity from the host enters the filters, detectors, followers, engines and the
// look-ahead line as silence; the dry path, and a bypassed block, play that sample as silence too.
void silenceNonFiniteSamples (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    if (buffer.hasBeenCleared())
        return;
    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);
        finiteOrSilence (samples, samples, numSamples);
    }
}

// Crossings of clear-tails points less than the cooldown apart ask for one reset.
void noteClearTailsCrossings (const PatternSlots& patterns, ReverbEngines& engines, int& cooldown, int cooldownSamples)
{
    if (patterns.hasCrossedClearTails())
    {
        if (cooldown == 0)
            engines.requestClearTails();
        cooldown = cooldownSamples;
    }
    if (cooldown > 0)
        --cooldown;
}

// Pattern levels and the "reverb" and "send" parameters follow each other, one way per block.
void syncPatternLevels (PatternSlots& patterns, LevelSync& levelSync, const EngineParameters& parameters,
                        MessageThreadRequests& requests)
{
    // Pattern to parameter: after an edit or a switch, the parameters follow the patterns
    // now current (picked up again, so that the edit that raised the flag is seen).
    const auto replacing = patterns.isReplacing();
    for (const auto role : { PatternPlayer::reverb, PatternPlayer::send })
        if (levelSync.takePatternChange (role, replacing))
        {
            patterns.pickUp();
            auto* level = role == PatternPlayer::reverb ? parameters.pReverb : parameters.pSend;
            const auto average = (float) patterns.playedLevel (role);
            if (average != value (level))
            {
                auto& parameter = role == PatternPlayer::reverb ? *parameters.reverbParameter : *parameters.sendParameter;
                EngineParameters::setParameterNotifyingHost (parameter, average);
                levelSync.parameterFollowed (role, value (level));
            }
        }

    // Parameter to pattern. While a switch is queued the levels may already be the incoming
    // patterns' (a restore sets them so); pushing them into the patterns still current would
    // rescale their points. The switch itself brings the parameters and the new patterns back
    // in step. The new level plays at once; the points are rescaled on the message thread.
    const auto switchPending = patterns.pendingNumber() != 0 || replacing;
    const auto reverb = value (parameters.pReverb), send = value (parameters.pSend);
    for (const auto& [role, level] : { std::pair { PatternPlayer::reverb, reverb }, std::pair { PatternPlayer::send, send } })
        if (levelSync.takeParameterMove (role, level, switchPending))
        {
            patterns.requestLevel (role, level);
            requests.raise (requestLevels);
        }
}

// Takes the shaping parameters into the response. Returns false when, not allowed to wait, it
// found the response's values held by another thread.
bool reshapeResponse (EngineParameters& parameters, ReverbEngines& engines, ImpulseResponse::Shaping& scratch, bool mayWait)
{
    if (parameters.pullBackOverlappingTrim())
        return true;

    parameters.readShaping (scratch);
    return engines.takeShaping (scratch, mayWait);
}

} // namespace

VelmorAudioProcessor::VelmorAudioProcessor (ImpulseResponse::DefaultData defaultResponse)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      engines (defaultResponse, sessionSettings.irFile, [this] { messageThreadRequests.raise (requestChangeMessage); }),
      parameters (*this, &undoManager, "PARAMETERS", MessageThreadHold().around (createParameterLayout())),
      link ({ sessionSettings, userSettings, patterns, editing, levelSync, engines, transport, latencyReport, parameterSet,
              alwaysPlaying, monitor, parameterRefreshDue, *this },
            feed,
            { [this] (int index) { loadProgram (index); },
              [this] (int patternNumber) { queuePatternChange (patternNumber); },
              [this] (const juce::String& path) { setIRFile (path); }, [this] { return getCycleBeats(); },
              [this] { applyTension(); } })
{
    // Pattern randomisation draws from the process-wide generator, seeded in seconds.
    Random15::shared().seed ((uint32_t) (juce::Time::currentTimeMillis() / 1000));

    userSettings.setUpStorage();

    for (auto* parameter : getParameters())
        parameter->addListener (this);
    parameters.addParameterListener ("pattern", this);

    patterns.build();
    editing.build();

    scratchShaping.decayEqBands.reserve (4);
    scratchShaping.postEqBands.reserve (4);

    applyReverbLevel();
    applySendLevel();
    loadSettings();
    patterns.pickUp();
    engines.startReloadThread();
}

VelmorAudioProcessor::~VelmorAudioProcessor()
{
    // Nothing reaches the message thread after this.
    messageThreadRequests.close();

    parameters.removeParameterListener ("pattern", this);
    for (auto* parameter : getParameters())
        parameter->removeListener (this);

    // Asked to exit, the reload job stops at its next step (a chunk of decoding, a step or
    // block of shaping, or before the engine load), so this waits moments. It must wait for
    // that whatever it takes: the job uses the response and the engines freed after this.
    engines.stopReloadThread();
}

//==============================================================================
void VelmorAudioProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    // A reload an earlier block started may still run: stop it (this loads the response
    // anew) and keep the response to this thread until it is loaded.
    const auto jobHeldOff = engines.holdOffReloads();
    patterns.applyRequestedLevels();

    sampleRate = newSampleRate;
    preparedBlockSize = juce::jmax (0, maximumBlockSize);
    transport.prepare (sampleRate);

    sendPath.prepare (sampleRate, preparedBlockSize, transport.samplesPerBeatAt (Transport::minHostTempoBpm));

    mixer.prepare (preparedBlockSize);
    engines.prepare (preparedBlockSize);

    envelopeLevels.prepare (preparedBlockSize);

    engines.setHostSampleRate (sampleRate);
    if (! prepared)
    {
        parameterSet.readShaping (scratchShaping);
        engines.setShaping (scratchShaping);
    }

    engines.loadResponse (getIRFile());

    // A queued switch (a restore that names another pattern), or a switch or edit whose level
    // the refresh below has yet to take over, brings levels and patterns in step itself.
    patterns.prepare (value (parameterSet.pReverb), value (parameterSet.pSend), levelSync.isChangePending (PatternPlayer::reverb),
                      levelSync.isChangePending (PatternPlayer::send));

    followers.prepare (preparedBlockSize);
    audioTrigger.prepare (sampleRate);
    envelopeLevels.jumpTo (0.0, 0.0);
    clearBandSplitter (mixer, parameterSet, sampleRate);
    followers.reset();
    feed.clearTriggerDisplay();

    // A new sample rate changes the audio trigger's latency and line lengths, so the
    // trigger mode is applied afresh.
    latencyReport.forgetTrigger();
    resizeTriggerDelayLines();
    updateParameters();
    applyRequestedLatency();
    sendChangeMessage();
    prepared = true;
}

bool VelmorAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

double VelmorAudioProcessor::getTailLengthSeconds() const
{
    // Hosts ask on any thread: every value read here is atomic or set only by prepare.
    const auto now = parameterSet.read (Monitor::none);
    const auto preDelay = SendPath::preDelayAsked (now.predelayUseSync, now.predelay, now.predelaySync,
                                                   transport.samplesPerBeatTold(), sampleRate);
    return engines.tailLengthSeconds (sampleRate, preDelay);
}

//==============================================================================
void VelmorAudioProcessor::parameterValueChanged (int, float)
{
    parameterRefreshDue = true;
}

void VelmorAudioProcessor::parameterGestureChanged (int, bool) {}

void VelmorAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID != "pattern")
        return;
    const auto number = (int) newValue;
    if (number != patterns.current (PatternPlayer::reverb).index + 1 && number != patterns.pendingNumber())
        queuePatternChange (number);
}

//==============================================================================
void VelmorAudioProcessor::handleRequests (uint32_t requests)
{
    if ((requests & requestReload) != 0)
        runIRLoadJob();
    if ((requests & requestLatency) != 0)
        applyRequestedLatency();
    if ((requests & requestLevels) != 0)
        patterns.applyRequestedLevels();
    if ((requests & requestTension) != 0)
        applyTension();
    if ((requests & requestEditorState) != 0)
        restoreEditorState();
    if ((requests & requestPatternSwitched) != 0)
        editing.followCurrentPatterns();
    if ((requests & requestSequencerAbandon) != 0)
        editing.abandonSequencer();
    if ((requests & requestEditModeReset) != 0)
        setUIMode (0);
    if ((requests & requestChangeMessage) != 0)
        sendChangeMessage();
}

void VelmorAudioProcessor::applyRequestedLatency()
{
    const auto latency = latencyReport.requested();
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VelmorAudioProcessor();
}

int VelmorAudioProcessor::getPredelaySyncSamples() const
{
    return SendPath::syncedPreDelaySamples (transport.samplesPerBeat.load(), (int) value (parameterSet.pPredelaySync));
}

void VelmorAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The input passes, delayed by the reported latency so that bypassing does not move the
    // track under the host's delay compensation; no MIDI passes.
    juce::ScopedNoDenormals noDenormals;
    midi.clear();
    const auto mainIn = getMainBusNumInputChannels();
    const auto numSamples = buffer.getNumSamples();
    for (auto channel = mainIn; channel < getMainBusNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);
    silenceNonFiniteSamples (buffer, mainIn, numSamples);
    if (mainIn > 0)
        audioTrigger.delayMainSignal (buffer, mainIn, numSamples);
}

void VelmorAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    // Before the play head: a transport start resets playback by this block's choice.
    alwaysPlaying.take();
    readPlayHead();

    const auto numSamples = buffer.getNumSamples();
    const auto mainIn = getBusCount (true) > 0 ? getChannelCountOfBus (true, 0) : 0;
    const auto sidechainIn = getBusCount (true) > 1 ? getChannelCountOfBus (true, 1) : 0;
    const auto numOutputs = getMainBusNumOutputChannels();
    if (mainIn == 0 || numOutputs == 0)
        return;
    if (numSamples > preparedBlockSize || buffer.getNumChannels() < mainIn + sidechainIn)
    {
        // A host that breaks its own maximum block size gets its input back unprocessed
        // rather than writes past the prepared buffers.
        midi.clear();
        return;
    }

    silenceNonFiniteSamples (buffer, mainIn + sidechainIn, numSamples);

    block = parameterSet.read (monitor.take());

    mixer.setDryWet (block.dryWet);

    const auto preDelaySamples = sendPath.preDelaySamples (block.predelayUseSync, block.predelay, block.predelaySync,
                                                           transport.samplesPerBeat.load(), sampleRate, numSamples);

    feed.beginBlock (sampleRate);

    patterns.pickUp();
    if (parameterRefreshDue.exchange (false))
        updateParameters();
    levelSync.countDownHolds();

    const auto& s = sessionSettings;
    midiIo.processMidiAtBlockStart (midi, numSamples, envelopeLevels.reverbLevel,
                                    { s.outputCC.load(), s.outputCCChan.load(), s.bipolarCC.load() });
    transport.updatePositions (block.trigger == triggerFree, block.rate);

    mixer.copyDry (buffer, mainIn, numSamples);
    audioTrigger.delayMainSignal (buffer, mainIn, numSamples);

    const auto monitoring = block.monitoring();
    const auto splitting = mixer.isSplitterActive() && ! monitoring;
    if (splitting)
        mixer.split (buffer, mainIn, block.splitSlope, numSamples);

    renderModulation (buffer, midi, mainIn, sidechainIn, numSamples);
    renderReverb (buffer, mainIn, preDelaySamples, numSamples);

    mixOutput (buffer, mainIn, numSamples, monitoring, splitting);
    feed.feedAnalysers (buffer.getReadPointer (0), buffer.getReadPointer (numOutputs > 1 ? 1 : 0),
                        buffer.getReadPointer (mainIn > 1 ? 1 : 0), numSamples);
}

// The audio trigger, both followers and the envelope: every sample's levels and phase.
void VelmorAudioProcessor::renderModulation (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int mainIn,
                                             int sidechainIn, int numSamples)
{
    if (block.trigger == triggerAudio)
    {
        auto display = feed.triggerDisplayWriter();
        const auto input = AudioTrigger::detectionInput (buffer, mixer.dry(), mainIn, sidechainIn, sessionSettings.useSidechain);
        audioTrigger.detect (input, buffer, getMainBusNumOutputChannels(), numSamples,
                             detectionSettings (block, latencyReport.active(), parameterSet.pOffset), display);
    }

    followers.clear();
    envelopeLevels.clear();

    followers.run (followerSignals (buffer, mixer, mainIn, sidechainIn),
                   { block.revEnvOn, sessionSettings.revenvSidechain, block.reverbEnvMonitor },
                   { block.sendEnvOn, sessionSettings.sendenvSidechain, block.sendEnvMonitor }, numSamples);
    renderEnvelope (midi, numSamples);

    feed.envelopeRunning = transport.wasPlaying
                           && (block.trigger == triggerSync || (block.trigger == triggerMidi && envelopeClock.midiCycleRunning())
                               || (block.trigger == triggerAudio && envelopeClock.audioCycleRunning()));
}

// The send signal through both engines into the wet buffer, at the block's levels and width.
void VelmorAudioProcessor::renderReverb (juce::AudioBuffer<float>& buffer, int mainIn, int preDelaySamples, int numSamples)
{
    mixer.clearWet();
    sendPath.feed (buffer.getReadPointer (0), buffer.getReadPointer (mainIn > 1 ? 1 : 0), envelopeLevels.sendLevels().data(),
                   block.irLowCut, block.irHighCut, numSamples);

    engines.startReloadIfAsked (sampleRate, isNonRealtime());
    if (engines.reloadAwaitsACaller())
        messageThreadRequests.raise (requestReload);
    engines.primeIfReady (sendPath.history(), sendPath.historyWritePosition(), sampleRate);
    engines.coolDown (numSamples);
    if (engines.clearTailsIfAsked())
        sendPath.clearHistory();

    sendPath.applyPreDelay (preDelaySamples, numSamples);
    sendPath.writeHistory (numSamples);

    engines.process (sendPath.preDelayed(), numSamples, block.trueStereo, mixer.wet());

    mixer.applyLevelAndWidth (envelopeLevels.reverbLevels().data(), block.width, numSamples);
}

//==============================================================================
void VelmorAudioProcessor::mixOutput (juce::AudioBuffer<float>& buffer, int mainIn, int numSamples, bool monitoring,
                                      bool splitting)
{
    const auto numOutputs = getMainBusNumOutputChannels();
    const auto* wetL = mixer.wet().getReadPointer (0);
    const auto* wetR = mixer.wet().getReadPointer (1);
    if (! monitoring)
        mixer.applyGains (buffer, numOutputs, numSamples);

    const EditorFeed::PeakInput peaks { envelopeLevels.displayPhases().data(), buffer.getReadPointer (0),
                                        buffer.getReadPointer (mainIn > 1 ? 1 : 0), wetL, wetR, monitoring };
    feed.notePatternPeaks (peaks, numSamples);

    if (monitoring)
        return;

    mixer.addToOutput (buffer, mainIn, numOutputs, numSamples, splitting);
}

//============================================================================== transport
void VelmorAudioProcessor::readPlayHead()
{
    const auto change = transport.read (getPlayHead());
    if (change == Transport::Change::started)
        resetPlaybackState();
    if (change == Transport::Change::stopped && latencyReport.transportStopped())
        messageThreadRequests.raise (requestChangeMessage);
}

//============================================================================== patterns
void VelmorAudioProcessor::queuePatternChange (int patternNumber)
{
    patterns.queue (patternNumber, transport.wasPlaying, (int) value (parameterSet.pPatSync), transport.samplesPerBeat.load(),
                    transport.samplePosition.load());
}

void VelmorAudioProcessor::switchToPattern (int number)
{
    // The sequencer is closed and the edit mode reset on the message thread.
    if (editing.isSequencerOpen())
        messageThreadRequests.raise (requestSequencerAbandon);

    patterns.switchTo (number);
    levelSync.markBoth();
    parameterRefreshDue = true;
    // The editor's view follows on the message thread, so that an edit the user is making
    // meanwhile stays on the pattern it was made on.
    messageThreadRequests.raise (requestPatternSwitched | requestChangeMessage);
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
    // Either way a new pass of the pattern begins: a clear-tails point it begins on is entered.
    const auto phase = (double) value (parameterSet.pPhase);
    if (restart)
    {
        envelopeClock.jumpTo (phase);
        patterns.beginPassAt (phase);
        return;
    }
    const auto& p = parameterSet;
    envelopeClock.followPosition ((int) value (p.pSync), transport.beatPosition(), transport.cyclePosition(), phase);
    patterns.beginPassWhereItLands();
    const auto min = (double) value (p.pMin), max = (double) value (p.pMax);
    const auto reverb = reverbLevelAt (envelopeClock.phase(), min, max, value (p.pRevOffset));
    const auto send = sendLevelAt (envelopeClock.phase(), min, max, value (p.pSendOffset));
    envelopeLevels.jumpTo (reverb, send);
}

void VelmorAudioProcessor::retriggerEnvelope()
{
    const auto phase = (double) value (parameterSet.pPhase);
    clearDisplayPeaks();
    envelopeClock.startMidiCycle (phase, alwaysPlaying.current());
    resetEnvelopePhase (true);
}

void VelmorAudioProcessor::resetPlaybackState()
{
    clearBandSplitter (mixer, parameterSet, sampleRate);
    followers.reset();
    clearDisplayPeaks();
    resizeTriggerDelayLines();
    sendPath.clearHistory();

    const auto trigger = (int) value (parameterSet.pTrigger);
    const auto rate = (double) value (parameterSet.pRate);
    const auto phase = (double) value (parameterSet.pPhase);
    if (trigger == triggerFree)
        return;

    sendPath.resetForPlayback();
    engines.dropClearTails();
    clearTailsCooldown = 0;
    patterns.clearCrossedClearTails();
    envelopeClock.resetForPlayback (phase);
    transport.resetPositions (rate);
    audioTrigger.resetForPlayback();

    if (trigger == triggerSync || alwaysPlaying.current())
        resetEnvelopePhase (false);
}

//============================================================================== per-sample passes
void VelmorAudioProcessor::renderEnvelope (juce::MidiBuffer& midi, int numSamples)
{
    const auto trigger = block.trigger;
    const auto phase = (double) block.phase;
    const auto min = (double) block.min, max = (double) block.max;
    const auto ratePerSample = (double) block.rate / sampleRate;
    const auto oneShotMode = trigger == triggerMidi || trigger == triggerAudio;
    const auto parkedPhase = phase != 0.0 ? phase : 1.0;
    const auto patternChannel = sessionSettings.triggerChn.load(), retriggerChannel = sessionSettings.midiTriggerChn.load();
    const auto keepPlaying = alwaysPlaying.current();
    const auto clearTailsCooldownSamples = (int) (sampleRate * clearTailsCooldownSeconds);
    const auto tension = globalTension();
    const auto& reverbEnvValues = followers.values (EnvelopeFollowers::reverb);
    const auto& sendEnvValues = followers.values (EnvelopeFollowers::send);

    for (int i = 0; i < numSamples; ++i)
    {
        transport.wrapLoop (trigger == triggerFree, block.rate);

        handleNoteOns (trigger, patternChannel, retriggerChannel);

        if (patterns.pendingNumber() != 0)
        {
            if (const auto number = patterns.dueSwitch (transport.wasPlaying))
                switchToPattern (number);
            patterns.countDownSwitch();
        }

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

        const auto reverbOffset = block.revOffset + (block.revEnvOn ? block.revEnvAmount * reverbEnvValues[(size_t) i] : 0.0f);
        const auto sendOffset = block.sendOffset + (block.sendEnvOn ? block.sendEnvAmount * sendEnvValues[(size_t) i] : 0.0f);
        const auto reverbTarget = patterns.levelAt (PatternPlayer::reverb, envelopeClock.phase(), min, max, reverbOffset, tension);
        const auto sendTarget = patterns.levelAt (PatternPlayer::send, envelopeClock.phase(), min, max, sendOffset, tension);

        const auto running = trigger == triggerMidi ? envelopeClock.midiCycleRunning() : envelopeClock.audioCycleRunning();
        const auto parked = oneShotMode && ! keepPlaying && ! running;
        if (parked)
            patterns.holdPhase (envelopeClock.phase());
        else
            patterns.followPhase (envelopeClock.phase(), step);
        envelopeLevels.write (i, reverbTarget, sendTarget, envelopeClock.displayPhase (parked));
        feed.publishEnvelope (envelopeClock.phase(),
                              editing.isShowingSend() ? envelopeLevels.sendLevel : envelopeLevels.reverbLevel);

        transport.advance (ratePerSample);

        noteClearTailsCrossings (patterns, engines, clearTailsCooldown, clearTailsCooldownSamples);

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
        if (MidiIo::isForChannel (event.channel, patternChannel))
            queuePatternChange (event.note % 12 + 1);
        if (trigger == triggerMidi && MidiIo::isForChannel (event.channel, retriggerChannel))
        {
            if (patterns.pendingNumber() != 0)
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
        midiIo.sendHitNotes (midi, i, numSamples, sessionSettings.outputATMIDI.load(), audioTrigger.hitLevel(), sampleRate);
        if (envelopeClock.acceptsHit (keepPlaying, sessionSettings.audioIgnoreHitsWhilePlaying))
        {
            clearDisplayPeaks();
            envelopeClock.startAudioCycle (phase, keepPlaying);
            resetEnvelopePhase (true);
        }
    }
    envelopeClock.parkAudio (keepPlaying, parkedPhase);
}

//==============================================================================
void VelmorAudioProcessor::updateParameters()
{
    const auto& p = parameterSet;
    envelopeLevels.setTimes (sessionSettings.dualSmooth, value (p.pAttack), value (p.pRelease), value (p.pSmooth), sampleRate);

    const auto trigger = (int) value (p.pTrigger);
    const auto audioLatency = trigger == triggerAudio ? AudioTrigger::latencySamples (sampleRate) : 0;
    const auto latency = latencyReport.update (trigger, audioLatency, transport.wasPlaying);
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

    // The patterns' tensions only bend the editor's drawing: the message thread stores them.
    if (patterns.takeTensionChange (globalTension()))
        messageThreadRequests.raise (requestTension);

    envelopeClock.setSync ((int) value (p.pSync));

    const auto rate = (float) sampleRate;
    audioTrigger.setFilters (value (p.pLowCut), value (p.pHighCut));

    syncPatternLevels (patterns, levelSync, parameterSet, messageThreadRequests);

    auto setUpFollower = [this, rate] (EnvelopeFollowers::Role role, const EngineParameters::FollowerParameters& f,
                                       bool autoRelease)
    {
        followers.setUp (role, rate, f.threshold->load(), autoRelease, f.attack->load(), f.hold->load(),
                         f.release->load(), f.lowCut->load(), f.highCut->load());
    };
    if (value (p.pRevEnvOn) != 0.0f)
        setUpFollower (EnvelopeFollowers::reverb, p.reverbFollowerParameters, sessionSettings.revenvAutoRel);
    if (value (p.pSendEnvOn) != 0.0f)
        setUpFollower (EnvelopeFollowers::send, p.sendFollowerParameters, sessionSettings.sendenvAutoRel);

    updateIRShaping();

    sendPath.setUpCutFilters (sampleRate, (int) value (p.pIRLowCutSlope), (int) value (p.pIRHighCutSlope),
                              value (p.pIRLowCut), value (p.pIRHighCut));

    mixer.setUpSplitter (rate, value (p.pSplitLow), value (p.pSplitHigh), (int) value (p.pSplitSlope));
}

GlobalTension VelmorAudioProcessor::globalTension() const
{
    return parameterSet.globalTension (sessionSettings.dualTension.load (std::memory_order_relaxed));
}

void VelmorAudioProcessor::applyReverbLevel()
{
    patterns.applyReverbLevel ((double) value (parameterSet.pReverb));
}

void VelmorAudioProcessor::applySendLevel()
{
    patterns.applySendLevel ((double) value (parameterSet.pSend));
}

void VelmorAudioProcessor::markReverbPatternChanged()
{
    editing.markPatternEdited (PatternPlayer::reverb);
}

void VelmorAudioProcessor::markSendPatternChanged()
{
    editing.markPatternEdited (PatternPlayer::send);
}

void VelmorAudioProcessor::updateIRShaping()
{
    // The refresh's: on the audio thread it never waits for another thread holding the
    // response's shaping values; the change is then left to the next block.
    if (! reshapeResponse (parameterSet, engines, scratchShaping, false))
        parameterRefreshDue = true;
}

//==============================================================================
void VelmorAudioProcessor::resizeTriggerDelayLines()
{
    audioTrigger.resizeLines ((int) value (parameterSet.pTrigger) == triggerAudio, latencyReport.active());
}

double VelmorAudioProcessor::getCycleBeats() const
{
    return EnvelopeClock::cycleBeatsFor ((int) value (parameterSet.pSync));
}

//==============================================================================
void VelmorAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Levels the audio thread plays ahead of the points are stored as points.
    patterns.applyRequestedLevels();

    // A restored pattern switch waits for the next block; the document already names it.
    const auto pending = patterns.pendingNumber();
    const auto reverbNumber = pending != 0 ? pending : patterns.current (PatternPlayer::reverb).index + 1;
    const auto sendNumber = pending != 0 ? pending : patterns.current (PatternPlayer::send).index - numBankPatterns + 1;
    const auto document = stateDocument.write (alwaysPlaying.shown(), reverbNumber, sendNumber, editing.getSequencer(),
                                               editing.getCellsText());

    if (auto xml = document.createXml())
        copyXmlToBinary (*xml, destData);
}

void VelmorAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    editing.closeSequencer();

    const auto document = PluginStateDocument::parse (data, sizeInBytes);
    if (! document.isValid())
        return;

    const auto hasVersion = document.hasProperty ("version");
    auto patternNumber = 1;
    float restoredReverb = 0.0f, restoredSend = 0.0f;
    // The parameters, the bank and the switch to the restored pattern reach the audio thread
    // together: until the bank is published it neither switches nor moves levels between
    // patterns and parameters.
    patterns.editBank (hasVersion, [&]
    {
        stateDocument.restoreParameters (document.getChild (0));
        restoredReverb = value (parameterSet.pReverb);
        restoredSend = value (parameterSet.pSend);
        if (hasVersion)
        {
            const auto restoredNumber = (int) value (parameterSet.pPattern);
            patternNumber = readStoredInt (document, "currpattern", juce::jlimit (1, numBankPatterns, restoredNumber), 1,
                                           numBankPatterns);
            stateDocument.restorePatterns (document, patternNumber, value (parameterSet.pReverb), value (parameterSet.pSend));
            queuePatternChange (patternNumber);
        }
    });

    if (hasVersion)
        restoreStoredSettings (document, patternNumber, restoredReverb, restoredSend);

    restoreEditorState();
    if (! editing.resetEditModeSoon())
        messageThreadRequests.raise (requestEditModeReset);
    {
        // A scratch of its own: the refresh's belongs to the audio thread.
        ImpulseResponse::Shaping shaping;
        reshapeResponse (parameterSet, engines, shaping, true);
    }
    engines.requestReload();
}

// After the parameters and patterns: the levels as restored, the stored flags and file, the
// "pattern" parameter, the tensions (which the message thread stores) and the sequencer's cells.
void VelmorAudioProcessor::restoreStoredSettings (const juce::ValueTree& document, int patternNumber, float restoredReverb,
                                                  float restoredSend)
{
    // An audio block that synced the levels from the patterns it left while the
    // parameters were being replaced may have overwritten them.
    if (value (parameterSet.pReverb) != restoredReverb)
        EngineParameters::setParameterNotifyingHost (*parameterSet.reverbParameter, restoredReverb);
    if (value (parameterSet.pSend) != restoredSend)
        EngineParameters::setParameterNotifyingHost (*parameterSet.sendParameter, restoredSend);

    alwaysPlaying.request (sessionSettings.read (document, numFactoryPrograms, PatternSlots::numPaintPatterns));
    if (document.hasProperty ("irfile"))
        setIRFile (document["irfile"].toString());

    auto& patternParameter = *parameters.getParameter ("pattern");
    patternParameter.setValueNotifyingHost (patternParameter.convertTo0to1 ((float) patternNumber));

    messageThreadRequests.raise (requestTension);

    if (document.hasProperty ("seqcells"))
        editing.storeRestoredCells (PluginStateDocument::readCells (document["seqcells"].toString(), PatternSlots::numPaintPatterns));
}

void VelmorAudioProcessor::restoreEditorState()
{
    // The undo histories and the sequencer's cells are the message thread's: a restore on
    // another thread leaves them to it.
    if (! editing.restoreEditorState())
        messageThreadRequests.raise (requestEditorState);
}


//==============================================================================
int VelmorAudioProcessor::getNumPrograms()
{
    return numFactoryPrograms;
}

int VelmorAudioProcessor::getCurrentProgram()
{
    return juce::jmax (0, (int) sessionSettings.currentProgram);
}

void VelmorAudioProcessor::setCurrentProgram (int index)
{
    // The host's program parameter turns a value that is not finite into an index far outside
    // the list; loading "Init" for it would replace the whole project's state.
    if (index < 0 || index >= numFactoryPrograms)
        return;
    if (index != sessionSettings.currentProgram)
        loadProgram (index);
}

const juce::String VelmorAudioProcessor::getProgramName (int index)
{
    return getFactoryProgramName (index);
}

void VelmorAudioProcessor::changeProgramName (int, const juce::String&) {}

void VelmorAudioProcessor::loadProgram (int index)
{
    // An index the host invents loads "Init" and is reported as "Init".
    if (index < -1 || index >= numFactoryPrograms)
        index = 0;

    sessionSettings.currentProgram = index;
    if (index == -1)
        return;

    const auto document = getFactoryProgramDocument (index);
    setStateInformation (document.data, document.size);
    sessionSettings.currentProgram = index;
}

void VelmorAudioProcessor::restorePaintPatterns()
{
    patterns.restorePaintPatterns();
    sendChangeMessage();
}

void VelmorAudioProcessor::setPatternPoints (Pattern& pattern, std::vector<PatternPoint> pointsBeforeEdit)
{
    editing.setPatternPoints (pattern, std::move (pointsBeforeEdit));
}

void VelmorAudioProcessor::setIRFile (const juce::String& path)
{
    sessionSettings.irFile.set (path);
    engines.requestReload();
}
