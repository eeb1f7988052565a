#include "velmor/engine/VelmorAudioProcessor.h"

#include "velmor/engine/StateStorage.h"

#include "common/dsp/Random15.h"
#include "common/plugin/MessageThreadHold.h"
#include "common/plugin/SettingsFile.h"

namespace
{

constexpr int waitUntilStopped = -1;

} // namespace

VelmorAudioProcessor::VelmorAudioProcessor (ImpulseResponse::DefaultData defaultResponse)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      engines (defaultResponse),
      parameters (*this, &undoManager, "PARAMETERS", MessageThreadHold().around (createParameterLayout())),
      irLoadJob (*engines.impulseResponse, irFile, engines.swap, [this] { messageThreadRequests.raise (requestChangeMessage); },
                 [this] (const ImpulseResponse& response) { engines.loadStandby (response); })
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
    patternPlayer.pickUp();
    irLoadPool.addJob (&irLoadJob, false);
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
    irLoadPool.removeAllJobs (true, waitUntilStopped);
}

//==============================================================================
void VelmorAudioProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    // A reload an earlier block started may still run: stop it (this loads the response
    // anew) and keep the response to this thread until it is loaded.
    const auto jobHeldOff = irLoadJob.holdOff();
    applyRequestedLevels();

    sampleRate = newSampleRate;
    preparedBlockSize = juce::jmax (0, maximumBlockSize);
    transport.prepare (sampleRate);

    sendPath.prepare (sampleRate, preparedBlockSize, transport.samplesPerBeatAt (Transport::minHostTempoBpm));

    mixer.prepare (preparedBlockSize);
    engines.prepare (preparedBlockSize);

    envelopeLevels.prepare (preparedBlockSize);

    impulseResponse->setHostSampleRate (sampleRate);
    if (! prepared)
    {
        parameterSet.readShaping (scratchShaping);
        impulseResponse->setShaping (scratchShaping);
    }

    engines.loadResponse (getIRFile());

    // A queued switch (a restore that names another pattern), or a switch or edit whose level
    // the refresh below has yet to take over, brings levels and patterns in step itself.
    patterns.prepare (value (pReverb), value (pSend), levelSync.isChangePending (PatternPlayer::reverb),
                      levelSync.isChangePending (PatternPlayer::send));

    followers.prepare (preparedBlockSize);
    audioTrigger.prepare (sampleRate);
    envelopeLevels.jumpTo (0.0, 0.0);
    clearBandSplitter();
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

void VelmorAudioProcessor::clearBandSplitter()
{
    mixer.clearSplitter ((float) sampleRate, value (pSplitLow), value (pSplitHigh), (int) value (pSplitSlope));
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
    return engines.tailLengthSeconds (sampleRate);
}

//==============================================================================
void VelmorAudioProcessor::parameterValueChanged (int, float)
{
    parametersDirty = true;
}

void VelmorAudioProcessor::parameterGestureChanged (int, bool) {}

void VelmorAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID != "pattern")
        return;
    const auto number = (int) newValue;
    if (number != reverbPattern.load()->index + 1 && number != pendingPattern.load())
        queuePatternChange (number);
}

//==============================================================================
void VelmorAudioProcessor::handlePendingRequests()
{
    messageThreadRequests.handlePending();
}

void VelmorAudioProcessor::handleRequests (uint32_t requests)
{
    if ((requests & requestLatency) != 0)
        applyRequestedLatency();
    if ((requests & requestLevels) != 0)
        applyRequestedLevels();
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

void VelmorAudioProcessor::applyRequestedLevels()
{
    patterns.applyRequestedLevels();
}

void VelmorAudioProcessor::syncPatternLevels()
{
    // Pattern to parameter: after an edit or a switch, the parameters follow the patterns
    // now current (picked up again, so that the edit that raised the flag is seen).
    const auto replacing = patternBank.isReplacing();
    for (const auto role : { PatternPlayer::reverb, PatternPlayer::send })
        if (levelSync.takePatternChange (role, replacing))
        {
            patternPlayer.pickUp();
            auto* level = role == PatternPlayer::reverb ? pReverb : pSend;
            const auto average = (float) patternPlayer.getAverageLevel (role);
            if (average != value (level))
            {
                setParameterNotifyingHost (role == PatternPlayer::reverb ? *reverbParameter : *sendParameter, average);
                levelSync.parameterFollowed (role, value (level));
            }
        }

    // Parameter to pattern. While a switch is queued the levels may already be the incoming
    // patterns' (a restore sets them so); pushing them into the patterns still current would
    // rescale their points. The switch itself brings the parameters and the new patterns back
    // in step. The new level plays at once; the points are rescaled on the message thread.
    const auto switchPending = pendingPattern.load() != 0 || replacing;
    const auto reverb = value (pReverb), send = value (pSend);
    for (const auto& [role, level] : { std::pair { PatternPlayer::reverb, reverb }, std::pair { PatternPlayer::send, send } })
        if (levelSync.takeParameterMove (role, level, switchPending))
        {
            patternPlayer.requestLevel (role, level);
            messageThreadRequests.raise (requestLevels);
        }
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
