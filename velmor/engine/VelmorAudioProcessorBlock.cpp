/*
 * Runs each audio block: checks the buses and block size, reads one parameter snapshot into block,
 * then drives the modulation, reverb and output stages in that order before handing the results to
 * the editor's analysers. The stages share the member block, so parameterSet.read must come before
 * any of them. renderReverb fills the mixer's wet buffer, and mixOutput adds it to the main
 * buffer. The bypassed path only delays the input, so it keeps the same alignment as the processed
 * path.
 */
#include "velmor/engine/VelmorAudioProcessor.h"

// Converts the chosen synced note value to samples at the tempo last read from the play head.
int VelmorAudioProcessor::getPredelaySyncSamples() const
{
    return SendPath::syncedPreDelaySamples (samplesPerBeat.load(), (int) value (pPredelaySync));
}

void VelmorAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The input passes, delayed by the reported latency so that bypassing does not move the
    // track under the host's delay compensation; no MIDI passes.
    juce::ScopedNoDenormals noDenormals;
    midi.clear();
    const auto mainIn = getMainBusNumInputChannels();
    const auto numSamples = buffer.getNumSamples();
    // Zeroes output channels that have no matching input; with one input and two outputs, only
    // channel 1 is cleared.
    for (auto channel = mainIn; channel < getMainBusNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);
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
    // Bus 0 is the main input and bus 1 the sidechain; a missing bus counts as zero channels.
    const auto mainIn = getBusCount (true) > 0 ? getChannelCountOfBus (true, 0) : 0;
    const auto sidechainIn = getBusCount (true) > 1 ? getChannelCountOfBus (true, 1) : 0;
    const auto numOutputs = getMainBusNumOutputChannels();
    // Returns before the parameter read, so the MIDI passes untouched and block keeps the previous
    // block's values.
    if (mainIn == 0 || numOutputs == 0)
        return;
    // The channel check also covers a buffer that holds fewer channels than the main and sidechain
    // buses together.
    if (numSamples > preparedBlockSize || buffer.getNumChannels() < mainIn + sidechainIn)
    {
        // A host that breaks its own maximum block size gets its input back unprocessed
        // rather than writes past the prepared buffers.
        midi.clear();
        return;
    }

    // Takes the editor's monitor request here, so every later stage in this block sees the same
    // choice.
    block = parameterSet.read (monitor.take());

    mixer.setDryWet (block.dryWet);

    const auto preDelaySamples = sendPath.preDelaySamples (block.predelayUseSync, block.predelay, block.predelaySync,
                                                           samplesPerBeat.load(), sampleRate, numSamples);

    feed.beginBlock (sampleRate);

    patternPlayer.pickUp();
    // exchange clears the flag, so any number of requests raised since the last block cause just
    // one refresh.
    if (parametersDirty.exchange (false))
        updateParameters();
    levelSync.countDownHolds();

    midiIo.processMidiAtBlockStart (midi, numSamples, reverbLevel, { outputCC.load(), outputCCChan.load(), bipolarCC.load() });
    updatePositions();

    mixer.copyDry (buffer, mainIn, numSamples);
    audioTrigger.delayMainSignal (buffer, mainIn, numSamples);

    const auto monitoring = block.monitoring();
    // Monitoring turns the splitter off for this block even when it is active.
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
    // The detection pass runs only in audio trigger mode, ahead of the followers and the envelope.
    if (block.trigger == triggerAudio)
        runDetectionPass (buffer, mainIn, sidechainIn, numSamples);

    // Both are emptied each block, then refilled by the pass that follows.
    followers.clear();
    envelopeLevels.clear();

    runEnvelopeFollowerPass (buffer, mainIn, sidechainIn, numSamples);
    renderEnvelope (midi, numSamples);

    // Free mode never counts as running, and MIDI or audio mode counts only while its cycle runs
    // and the host plays.
    feed.envelopeRunning = wasPlaying
                           && (block.trigger == triggerSync || (block.trigger == triggerMidi && envelopeClock.midiCycleRunning())
                               || (block.trigger == triggerAudio && envelopeClock.audioCycleRunning()));
}

// The send signal through both engines into the wet buffer, at the block's levels and width.
void VelmorAudioProcessor::renderReverb (juce::AudioBuffer<float>& buffer, int mainIn, int preDelaySamples, int numSamples)
{
    mixer.clearWet();
    sendPath.feed (buffer.getReadPointer (0), buffer.getReadPointer (mainIn > 1 ? 1 : 0), sendLevels.data(),
                   block.irLowCut, block.irHighCut, numSamples);

    // Housekeeping comes before writeHistory, so priming reads the history and write position as
    // they were before this block's samples.
    engines.startReloadIfAsked (irLoadJob, sampleRate);
    engines.primeIfReady (sendPath.history(), sendPath.historyWritePosition(), sampleRate);
    engines.coolDown (numSamples);
    engines.clearTailsIfAsked();

    sendPath.applyPreDelay (preDelaySamples, numSamples);
    sendPath.writeHistory (numSamples);

    engines.process (sendPath.preDelayed(), numSamples, block.trueStereo, mixer.wet());

    mixer.applyLevelAndWidth (reverbLevels.data(), block.width, numSamples);
}

//==============================================================================
void VelmorAudioProcessor::mixOutput (juce::AudioBuffer<float>& buffer, int mainIn, int numSamples, bool monitoring,
                                      bool splitting)
{
    const auto numOutputs = getMainBusNumOutputChannels();
    const auto* wetL = mixer.wet().getReadPointer (0);
    const auto* wetR = mixer.wet().getReadPointer (1);
    // Gains are skipped while monitoring, so the peaks below then see the buffer as the split and
    // delay left it.
    if (! monitoring)
        mixer.applyGains (buffer, numOutputs, numSamples);

    // Peaks read the main buffer before the wet signal is added, next to the wet channels on their
    // own.
    const EditorFeed::PeakInput peaks { blockPhases.data(), buffer.getReadPointer (0),
                                        buffer.getReadPointer (mainIn > 1 ? 1 : 0), wetL, wetR, monitoring };
    feed.notePatternPeaks (peaks, numSamples);

    // While monitoring, the wet signal is never added to the output.
    if (monitoring)
        return;

    mixer.addToOutput (buffer, mainIn, numOutputs, numSamples, splitting);
}

//==============================================================================
void VelmorAudioProcessor::runIRLoadJob()
{
    irLoadJob.run();
}
