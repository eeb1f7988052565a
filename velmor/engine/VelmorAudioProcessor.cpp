#include "velmor/engine/VelmorAudioProcessor.h"

#include "velmor/engine/StateStorage.h"

#include "common/dsp/Random15.h"
#include "common/plugin/MessageThreadHold.h"
#include "common/plugin/SettingsFile.h"

namespace
{

constexpr int waitUntilStopped = -1;
constexpr int midiListCapacity = 512;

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
    leftDetector.prepare (sampleRate);
    rightDetector.prepare (sampleRate);

    // Pattern randomisation draws from the process-wide generator, seeded in seconds.
    Random15::shared().seed ((uint32_t) (juce::Time::currentTimeMillis() / 1000));

    userSettings.setUpStorage();

    for (auto* parameter : getParameters())
        parameter->addListener (this);
    parameters.addParameterListener ("pattern", this);

    {
        const PatternBankPublisher::Batch batch (patternBank);
        for (int i = 0; i < PatternBankCurves::numPatterns; ++i)
        {
            auto& pattern = patternBank.getPattern (i);
            pattern.insertPoint (0.0, 0.0, 0.0, (int) PointMode::Curve, true, false);
            pattern.buildSegments();
        }
    }
    for (int i = 0; i < numPaintPatterns; ++i)
        paintPatterns[(size_t) i] = std::make_unique<Pattern> (i + Pattern::paintIndexBase);
    restorePaintPatterns();
    for (int i = 8; i < numPaintPatterns; ++i)
    {
        auto& pattern = *paintPatterns[(size_t) i];
        pattern.insertPoint (0.0, 1.0, 0.0, (int) PointMode::Curve, true, false);
        pattern.insertPoint (1.0, 0.0, 0.0, (int) PointMode::Curve, true, false);
        pattern.buildSegments();
    }

    sequencer = std::make_unique<Sequencer> (*this);
    reverbPattern = viewPattern = reverbPatterns[0].get();
    sendPattern = otherPattern = sendPatterns[0].get();

    pTrueStereo = raw ("tsenabled");
    pPattern = raw ("pattern");
    pPatSync = raw ("patsync");
    pTrigger = raw ("trigger");
    pSync = raw ("sync");
    pRate = raw ("rate");
    pPhase = raw ("phase");
    pMin = raw ("min");
    pMax = raw ("max");
    pSmooth = raw ("smooth");
    pAttack = raw ("attack");
    pRelease = raw ("release");
    pTension = raw ("tension");
    pTensionAttack = raw ("tensionatk");
    pTensionRelease = raw ("tensionrel");
    pSplitLow = raw ("split_low");
    pSplitHigh = raw ("split_high");
    pSplitSlope = raw ("split_slope");
    pSnap = raw ("snap");
    pGrid = raw ("grid");
    pSeqStep = raw ("seqstep");
    pReverb = raw ("reverb");
    pSend = raw ("send");
    pSendOffset = raw ("sendoffset");
    pRevOffset = raw ("revoffset");
    pPredelay = raw ("predelay");
    pPredelaySync = raw ("predelaysync");
    pPredelayUseSync = raw ("predelayusesync");
    pWidth = raw ("width");
    pIRDecayRate = raw ("irdecayrate");
    pIRAttack = raw ("irattack");
    pIRDecay = raw ("irdecay");
    pIRTrimLeft = raw ("irtrimleft");
    pIRTrimRight = raw ("irtrimright");
    pIRStretch = raw ("irstretch");
    pIRGain = raw ("irgain");
    pIRReverse = raw ("irreverse");
    pIRLowCut = raw ("irlowcut");
    pIRHighCut = raw ("irhighcut");
    pIRLowCutSlope = raw ("irlowcutslope");
    pIRHighCutSlope = raw ("irhighcutslope");
    pDryWet = raw ("drywet");
    pAlgo = raw ("algo");
    pThreshold = raw ("threshold");
    pSense = raw ("sense");
    pLowCut = raw ("lowcut");
    pHighCut = raw ("highcut");
    pOffset = raw ("offset");
    pSendEnvOn = raw ("sendenvon");
    pSendEnvAmount = raw ("sendenvamt");
    pRevEnvOn = raw ("revenvon");
    pRevEnvAmount = raw ("revenvamt");
    for (int eq = 0; eq < 2; ++eq)
        for (int band = 0; band < 4; ++band)
        {
            const auto id = juce::String (eq == 0 ? "posteq_band" : "decayeq_band") + juce::String (band + 1);
            auto& p = eqBandParameters[(size_t) eq][(size_t) band];
            p.mode = raw (id + "_mode");
            p.frequency = raw (id + "_freq");
            p.q = raw (id + "_q");
            p.gain = raw (id + "_gain");
            p.bypass = raw (id + "_bypass");
        }
    for (auto [follower, prefix] : { std::pair { &reverbFollowerParameters, "revenv" }, std::pair { &sendFollowerParameters, "sendenv" } })
    {
        const juce::String id (prefix);
        follower->threshold = raw (id + "thresh");
        follower->attack = raw (id + "atk");
        follower->hold = raw (id + "hold");
        follower->release = raw (id + "rel");
        follower->lowCut = raw (id + "lowcut");
        follower->highCut = raw (id + "highcut");
    }
    reverbParameter = parameters.getParameter ("reverb");
    sendParameter = parameters.getParameter ("send");
    trimLeftParameter = parameters.getParameter ("irtrimleft");
    scratchShaping.decayEqBands.reserve (4);
    scratchShaping.postEqBands.reserve (4);

    midiNoteEvents.reserve (midiListCapacity);
    pendingMidiOut.reserve (midiListCapacity);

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

PatternBank VelmorAudioProcessor::makeBank (int firstIndex)
{
    PatternBank bank;
    for (int i = 0; i < numBankPatterns; ++i)
        bank[(size_t) i] = std::make_unique<Pattern> (firstIndex + i);
    return bank;
}

std::atomic<float>* VelmorAudioProcessor::raw (const juce::String& parameterID) const
{
    auto* pointer = parameters.getRawParameterValue (parameterID);
    jassert (pointer != nullptr);
    return pointer;
}

void VelmorAudioProcessor::setParameterNotifyingHost (juce::RangedAudioParameter& parameter, float plainValue)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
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
    const auto lookAheadCapacity = (size_t) triggerLatencySamples();
    for (auto* line : { &lookAheadLeft, &lookAheadRight, &monitorLeft, &monitorRight })
        line->reserve (lookAheadCapacity);

    impulseResponse->setHostSampleRate (sampleRate);
    if (! prepared)
    {
        readShaping (scratchShaping);
        impulseResponse->setShaping (scratchShaping);
    }

    engines.loadResponse (getIRFile());

    // A queued switch (a restore that names another pattern), or a switch or edit whose level
    // the refresh below has yet to take over, brings levels and patterns in step itself.
    if (pendingPattern.load() == 0)
    {
        if (! reverbPatternChanged)
            reverbPattern.load()->setAverageLevel (value (pReverb));
        if (! sendPatternChanged)
            sendPattern.load()->setAverageLevel (value (pSend));
    }
    patternPlayer.pickUp();

    reverbEnvValues.resize ((size_t) preparedBlockSize, 0.0f);
    sendEnvValues.resize ((size_t) preparedBlockSize, 0.0f);
    for (auto* filter : { &triggerHighPass[0], &triggerHighPass[1], &triggerLowPass[0], &triggerLowPass[1] })
        filter->resetTo (0.0f);
    leftDetector.prepare (sampleRate);
    rightDetector.prepare (sampleRate);
    envelopeLevels.jumpTo (0.0, 0.0);
    clearBandSplitter();
    reverbEnvelope.reset();
    sendEnvelope.reset();
    for (auto& column : triggerDisplay)
        column.store (0.0f, std::memory_order_relaxed);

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
        followCurrentPatterns();
    if ((requests & requestSequencerAbandon) != 0)
    {
        // The switch made another pattern current: the one the sequencer rendered into gets
        // its points back, as closing before the switch would have given them.
        if (sequencer->isActive())
            sequencer->abandon();
        setUIMode (0);
    }
    if ((requests & requestEditModeReset) != 0)
        setUIMode (0);
    if ((requests & requestChangeMessage) != 0)
        sendChangeMessage();
}

void VelmorAudioProcessor::applyRequestedLevels()
{
    // Held across the check and the rescale: a restore replacing the bank meanwhile would
    // otherwise receive a level asked of the patterns it replaced.
    const PatternBankPublisher::Batch batch (patternBank);
    for (int i = 0; i < PatternBankCurves::numPatterns; ++i)
        if (const auto request = patternPlayer.takeLevelRequest (i))
            if (request->generation == (patternBank.getGeneration() & PatternPlayer::generationMask))
                patternBank.getPattern (request->bankIndex).setAverageLevel (request->level);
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
