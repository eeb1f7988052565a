#include "tarnel/engine/TarnelAudioProcessor.h"

#include "tarnel/engine/DryWetMix.h"
#include "tarnel/engine/LookupTable.h"
#include "tarnel/engine/PresetManager.h"
#include "tarnel/engine/TailLength.h"

#include "common/dsp/FiniteInput.h"
#include "common/plugin/MessageThreadHold.h"
#include "common/plugin/ParameterState.h"
#include "common/plugin/SettingsFile.h"
#include "common/plugin/StateDocument.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr const char* productName = "Tarnel";
constexpr const char* stateVersion = "1.2.3";

constexpr double defaultScale = 1.0;
constexpr double minScale = 1.0;
constexpr double maxScale = 2.0;

// Below this the pitch shifters are left out: no audible shift.
constexpr float smallestRatioDelta = 1e-6f;

float sanitisedScale (double scale)
{
    return (float) (std::isfinite (scale) ? juce::jlimit (minScale, maxScale, scale) : defaultScale);
}

// Each instance's diffuser modulation and tape wow draw from their own generators, seeded
// apart from every other instance's.
uint32_t freshSeed()
{
    static std::atomic<uint32_t> instances { 0 };
    return (uint32_t) juce::Time::currentTimeMillis() + 0x9e3779b9u * ++instances;
}

float equalPowerDry (float amount)
{
    return getCosineTable().get (amount);
}

float equalPowerWet (float amount)
{
    return getSineTable().get (amount);
}

} // namespace

TarnelAudioProcessor::TarnelAudioProcessor() : TarnelAudioProcessor (freshSeed(), freshSeed()) {}

TarnelAudioProcessor::TarnelAudioProcessor (uint32_t seed) : TarnelAudioProcessor (seed, seed + 1) {}

TarnelAudioProcessor::TarnelAudioProcessor (uint32_t diffuserSeed, uint32_t tapeSeed)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, &undoManager, "PARAMETERS", MessageThreadHold().around (createParameterLayout())),
      feedbackOversampler (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, true),
      diffuser (diffuserSeed, parameters.getRawParameterValue ("diff_legacy")->load() >= 0.5f),
      tape (tapeSeed)
{
    // The framework's rate stays 0 until a host announces one; the editor reads it before that.
    setRateAndBufferSizeDetails (sampleRate.load(), getBlockSize());

    const auto options = makeSettingsOptions (productName);
    settings.setStorageParameters (options);

    for (auto* parameter : getParameters())
        parameter->addListener (this);

    loadSettings();

    const auto presetFolder = options.getDefaultFile().getParentDirectory().getChildFile ("presets");
    presetManager = std::make_unique<PresetManager> (presetFolder.getFullPathName(), *this);

    chain = chainParameters.read();
    diffLegacy = chain.diffLegacy;
}

TarnelAudioProcessor::~TarnelAudioProcessor() = default;

//==============================================================================
bool TarnelAudioProcessor::supportsSampleRate (double rate)
{
    // Above 384 kHz the saturation in the loop would run the delay faster than it plays every
    // time as set.
    return rate > 0.0 && rate * OversampledStage::factor <= Delay::highestRate && DiffuserPair::supportsSampleRate (rate);
}

double TarnelAudioProcessor::delayRate (SaturationPath saturation) const
{
    // The saturation in the loop runs the whole delay oversampled.
    return saturation == SaturationPath::feedback ? OversampledStage::factor * sampleRate.load() : sampleRate.load();
}

void TarnelAudioProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    prepared = false;
    if (! supportsSampleRate (newSampleRate))
        return;

    maxBlockSize = std::max (1, maximumBlockSize);
    sampleRate = newSampleRate;
    // A caller that prepares without the framework's set-up (a test, an offline render) is
    // seen at the rate it prepared for too.
    setRateAndBufferSizeDetails (newSampleRate, maximumBlockSize);
    chain = chainParameters.read();

    if (workBuffer.getNumChannels() != 2 || workBuffer.getNumSamples() != maxBlockSize)
        workBuffer.setSize (2, maxBlockSize);
    feedbackOversampler.initProcessing ((size_t) maxBlockSize);
    feedbackPathRunning = false;
    preStage.prepare (newSampleRate, maxBlockSize);
    postStage.prepare (newSampleRate, maxBlockSize);

    // Switching the path moves the delay to the other rate on the audio thread, where nothing
    // may allocate: what does not grow with the settings is reserved for the oversampled loop,
    // the long lines ask the worker for more as a longer time does.
    updateDelaySettings();
    delay->updateDecayEq (buildEQBands (true));
    delay->reserve (OversampledStage::factor * newSampleRate);
    delay->prepare (delayRate (chain.distPrePath));

    diffuser.prepare (newSampleRate);
    pitchShifter.setMode (chain.pitchMode);
    frequencyShifter.prepare (newSampleRate);
    tape.prepare (newSampleRate);
    phaser.prepare (newSampleRate);

    prepared = true;
    restartPending = true;
    applyParameters();
    // With the loop effects' routing, which applying the parameters settles.
    updateDelaySettings();
    sendChangeMessage();
}

FeedbackEffects::Settings TarnelAudioProcessor::feedbackEffectsSettings (const ChainSettings& chainSettings, double beatSeconds)
{
    FeedbackEffects::Settings s;
    s.pitchMode = chainSettings.pitchMode;
    s.shiftHz = chainSettings.freqShift;
    s.shiftDryGain = equalPowerDry (chainSettings.pitchMix);
    s.shiftWetGain = equalPowerWet (chainSettings.pitchMix);
    s.saturation = chainSettings.distortion;
    s.crushUpsample = chainSettings.crushUpsample;
    s.crushRate = chainSettings.crushRate;
    s.crushBits = chainSettings.crushBits;
    s.phaser = chainSettings.phaser;
    s.secondsPerBeat = beatSeconds;
    return s;
}

void TarnelAudioProcessor::updateDelaySettings()
{
    auto delaySettings = delayParameters.read (secondsPerBeat);
    delaySettings.loop = feedbackRouting (chain);
    delay->setSettings (delaySettings);
}

FeedbackEffects::Routing TarnelAudioProcessor::feedbackRouting (const ChainSettings& chainSettings)
{
    const bool inLoop = chainSettings.pitchPath == EffectPath::feedback;
    const float ratioDelta = chainSettings.pitchRatioDelta();
    FeedbackEffects::Routing r;
    r.pitch = inLoop && chainSettings.shifterMode == ShifterMode::pitch && std::abs (ratioDelta) > smallestRatioDelta;
    r.pitchRatioDelta = ratioDelta;
    r.pitchDryGain = equalPowerDry (chainSettings.pitchMix);
    r.pitchWetGain = equalPowerWet (chainSettings.pitchMix);
    r.frequency = inLoop && chainSettings.shifterMode == ShifterMode::frequency;
    r.frequencyShiftHz = chainSettings.freqShift;
    r.crusher = chainSettings.crushPath == CrusherPath::feedback && chainSettings.crusherActive();
    r.saturation = chainSettings.distPrePath == SaturationPath::feedback ? chainSettings.distPre : 0.0f;
    r.phaser = chainSettings.phaserPath == EffectPath::feedback;
    // The loop's frequency shifter gives its shifted half out as its guard lets it.
    const bool frequencyShifts = r.frequency && chainSettings.freqShift != 0.0f;
    if ((r.pitch || frequencyShifts) && r.pitchDryGain > 0.0f && r.pitchWetGain > 0.0f)
        r.shiftMixLift = r.pitchDryGain
                         + r.pitchWetGain * (float) (frequencyShifts ? FrequencyShifter::largestGain (FrequencyShifter::InputBand::guarded) : 1.0);
    return r;
}

void TarnelAudioProcessor::applyParameters()
{
    const auto previous = chain;
    chain = chainParameters.read();
    const double fs = sampleRate;
    appliedSecondsPerBeat = secondsPerBeat;

    duckEnvelope.setTimes (fs, chain.duckThreshold, chain.duckAttackMs, chain.duckHoldMs, chain.duckReleaseMs);

    eqPath = (int) chain.eqPath;
    inputEq.setBands (buildEQBands (false), (float) fs);

    delay->updateDecayEq (buildEQBands (true));
    // Moving the saturation into the loop or out of it changes the delay's rate: it starts
    // again, empty, tuned for the new rate.
    if (chain.distPrePath != previous.distPrePath)
        delay->setRate (delayRate (chain.distPrePath));
    distPrePath = (int) chain.distPrePath;
    pitchRatioDelta = chain.pitchRatioDelta();
    delay->updateEffects (feedbackEffectsSettings (chain, appliedSecondsPerBeat));

    preStage.setParameters (chain.distortion, chain.crushUpsample, chain.crushRate, chain.crushBits);
    postStage.setParameters (chain.distortion, chain.crushUpsample, chain.crushRate, chain.crushBits);

    diffuser.setSize (chain.diffSize);
    // The other diffuser takes over at the start of the next block.
    diffLegacy = chain.diffLegacy;

    if (chain.pitchMode != pitchShifter.getMode())
        pitchShifter.setMode (chain.pitchMode);
    frequencyShifter.setParameters (chain.freqShift, equalPowerDry (chain.pitchMix), equalPowerWet (chain.pitchMix));
    phaser.setParameters (chain.phaser, appliedSecondsPerBeat);
    tape.setParameters (chain.tape);
}

void TarnelAudioProcessor::resetDspState()
{
    delay->clear();
    preStage.clear();
    postStage.clear();
    feedbackOversampler.reset();
    diffuser.clear();
    phaser.reset();
}

//==============================================================================
void TarnelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (prepared)
        diffuser.setLegacy (diffLegacy);
    if (readTransport())
        restartPending = true;

    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() == 0 || getTotalNumOutputChannels() == 0 || numSamples == 0)
        return;
    if (! prepared)
    {
        // Unprepared, at a rate the chain cannot run at: no echo, only what Mix keeps of the dry
        // input.
        float* dryLeft = buffer.getWritePointer (0);
        float* dryRight = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : dryLeft;
        mixDryOnly (dryLeft, dryRight, numSamples, chainParameters.read().mixing);
        // The meters and the analyser show that output as at any other rate; nothing ducks.
        duckAmount.exchange (0.0f);
        publishOutput (buffer);
        return;
    }

    // The delay's settings change only with a parameter or the tempo.
    bool delayChanged = true;
    if (parametersChanged.exchange (false))
        applyParameters();
    else if (secondsPerBeat != appliedSecondsPerBeat)
    {
        // The synced phaser rates follow the tempo.
        appliedSecondsPerBeat = secondsPerBeat;
        phaser.setParameters (chain.phaser, appliedSecondsPerBeat);
        delay->updateEffects (feedbackEffectsSettings (chain, appliedSecondsPerBeat));
    }
    else
        delayChanged = false;

    if (delayChanged)
        updateDelaySettings();
    // An offline render waits for longer lines rather than play shorter times for a while.
    delay->setWaitsForMemory (isNonRealtime());
    // After the settings, so that the emptied delay starts on this block's times instead of
    // gliding to them from those of the tempo before.
    if (restartPending)
    {
        resetDspState();
        restartPending = false;
    }

    // A host may hand over more than it announced: the chain runs in pieces it was prepared for.
    for (int start = 0; start < numSamples; start += maxBlockSize)
        processChunk (buffer, start, std::min (maxBlockSize, numSamples - start), start == 0);

    publishOutput (buffer);
}

void TarnelAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, int start, int n, bool firstChunk)
{
    float* dryLeft = buffer.getWritePointer (0, start);
    float* dryRight = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, start) : dryLeft;
    float* left = workBuffer.getWritePointer (0);
    float* right = workBuffer.getWritePointer (1);
    // The host's input enters the chain here: a sample that is not finite enters as silence.
    // The dry path passes it on as it came.
    finiteOrSilence (dryLeft, left, n);
    finiteOrSilence (dryRight, right, n);

    if (chain.eqPath == EqPath::input)
        inputEq.process (left, right, n);

    const bool crusher = chain.crusherActive();
    const bool preCrush = crusher && chain.crushPath == CrusherPath::pre;
    const float preSaturation = chain.distPrePath == SaturationPath::pre ? chain.distPre : 0.0f;
    if (preCrush || preSaturation > 0.0f)
        preStage.process (left, right, n, preCrush, preSaturation);
    else
        preStage.skip();

    const float diffusion = chain.diffAmount;
    if (diffusion > 0.0f && chain.diffPath == DiffusionPath::pre)
        diffuser.process (left, right, n, equalPowerDry (diffusion), equalPowerWet (diffusion));

    // The LFOs restart from the host position once per host block; later pieces run on.
    if (firstChunk && isPlaying && chain.phaserPath == EffectPath::feedback)
        delay->syncPhasers (timeInSeconds);
    runDelay (left, right, n);

    if (chain.pitchPath == EffectPath::post)
        shiftPitch (left, right, n);

    tape.process (left, right, n);

    const bool postCrush = crusher && chain.crushPath == CrusherPath::post;
    if (postCrush || chain.distPost > 0.0f)
        postStage.process (left, right, n, postCrush, chain.distPost);
    else
        postStage.skip();

    if (chain.phaserPath == EffectPath::post && phaser.isOn())
    {
        if (firstChunk && isPlaying)
            phaser.syncToPosition (timeInSeconds);
        for (int i = 0; i < n; ++i)
            phaser.process (left[i], right[i]);
    }

    if (diffusion > 0.0f && chain.diffPath == DiffusionPath::post)
        diffuser.process (left, right, n, equalPowerDry (diffusion), equalPowerWet (diffusion));

    if (chain.eqPath == EqPath::output)
        inputEq.process (left, right, n);

    duck (dryLeft, dryRight, left, right, n);
    mixDryAndWet (dryLeft, dryRight, left, right, n, chain.mixing);
}

void TarnelAudioProcessor::runDelay (float* left, float* right, int n)
{
    if (chain.distPrePath != SaturationPath::feedback)
    {
        feedbackPathRunning = false;
        delay->process (left, right, n);
        return;
    }

    if (! feedbackPathRunning)
        feedbackOversampler.reset();
    feedbackPathRunning = true;
    float* channels[] { left, right };
    juce::dsp::AudioBlock<float> block (channels, 2, (size_t) n);
    auto up = feedbackOversampler.processSamplesUp (block);
    delay->process (up.getChannelPointer (0), up.getChannelPointer (1), (int) up.getNumSamples());
    feedbackOversampler.processSamplesDown (block);
}

void TarnelAudioProcessor::shiftPitch (float* left, float* right, int n)
{
    if (chain.shifterMode == ShifterMode::pitch)
    {
        if (std::abs (pitchRatioDelta) <= smallestRatioDelta)
            return;
        const float dry = equalPowerDry (chain.pitchMix), wet = equalPowerWet (chain.pitchMix);
        for (int i = 0; i < n; ++i)
        {
            pitchShifter.setRatio (pitchRatioDelta);
            pitchShifter.process (left[i], right[i]);
            left[i] = dry * left[i] + wet * pitchShifter.getOutLeft();
            right[i] = dry * right[i] + wet * pitchShifter.getOutRight();
        }
    }
    else if (frequencyShifter.isOn())
    {
        for (int i = 0; i < n; ++i)
            frequencyShifter.process (left[i], right[i]);
    }
}

void TarnelAudioProcessor::duck (const float* dryLeft, const float* dryRight, float* left, float* right, int n)
{
    const float amount = chain.duckAmount;
    if (amount <= 0.0f)
    {
        duckEnvelope.reset();
        duckAmount.exchange (0.0f);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        const float peak = std::max (std::abs (finiteOrSilence (dryLeft[i])), std::abs (finiteOrSilence (dryRight[i])));
        const float level = duckEnvelope.process (peak);
        const float gain = 1.0f - level * amount;
        left[i] *= gain;
        right[i] *= gain;
    }
    duckAmount.exchange (amount * duckEnvelope.getLevel());
}

bool TarnelAudioProcessor::readTransport()
{
    auto* host = getPlayHead();
    if (host == nullptr)
        return false;
    const auto position = host->getPosition();
    if (! position.hasValue())
        return false;

    // Fields the host leaves out, or fills with nonsense, keep their last good values.
    if (const auto bpm = position->getBpm(); bpm.hasValue() && tempo.update (*bpm))
        secondsPerBeat = tempo.getSecondsPerBeat();
    const bool playing = position->getIsPlaying();
    const bool started = playing && ! isPlaying;
    isPlaying = playing;
    if (const auto seconds = position->getTimeInSeconds(); seconds.hasValue() && std::isfinite (*seconds))
        timeInSeconds = *seconds;
    return started;
}

void TarnelAudioProcessor::publishOutput (const juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();
    const auto rightChannel = buffer.getNumChannels() > 1 ? 1 : 0;
    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (rightChannel);

    auto index = analyserWriteIndex.load (std::memory_order_relaxed);
    // In runs up to the ring's end, so that the index wraps once per run, not per sample.
    for (int i = 0; i < numSamples;)
    {
        const int run = std::min (numSamples - i, analyserRingSize - (int) index);
        auto* slot = analyserRing.data() + index;
        for (int k = 0; k < run; ++k)
            slot[k].store ((left[i + k] + right[i + k]) * 0.5f, std::memory_order_relaxed);
        i += run;
        index = (index + (std::uint64_t) run) & (analyserRingSize - 1);
    }
    analyserWriteIndex.store (index, std::memory_order_relaxed);
    analyserReady.store (true, std::memory_order_release);

    outputLevelLeft.exchange (buffer.getMagnitude (0, 0, numSamples));
    outputLevelRight.exchange (buffer.getMagnitude (rightChannel, 0, numSamples));
}

double TarnelAudioProcessor::getTailLengthSeconds() const
{
    // From the parameters as they are set, not from what the last block played.
    if (! prepared)
        return 0.0;
    const auto chainSettings = chainParameters.read();
    const double loopRate = delayRate (chainSettings.distPrePath);
    // Inside the loops the decay EQ and the effects hold back and lift every repeat, and ring on.
    const auto decayBands = Delay::loopBands (chainParameters.readEqBands (true));
    const auto routing = feedbackRouting (chainSettings);
    const auto effects = feedbackEffectsSettings (chainSettings, secondsPerBeat);
    const double loopLag = StereoEq::longestLag (decayBands, loopRate) + FeedbackEffects::longestLag (routing, effects, loopRate);
    const double loopLift = StereoEq::largestGain (decayBands, loopRate) * FeedbackEffects::largestGain (routing, effects, loopRate);
    const auto eqBands = chainParameters.readEqBands (false);
    const auto lifts = stageLifts (chainSettings, eqBands, sampleRate);
    auto reach = echoReach (chainSettings, lifts, sampleRate, loopLift);
    if (reach.output <= taillength::floorGain)
        return 0.0;
    // The loop at twice the rate: its repeats, clipped or saturated at that rate, leave through
    // the down-sampler, which may give them out above full scale.
    if (chainSettings.distPrePath == SaturationPath::feedback)
        reach.echoes *= OversampledStage::downsamplerPeakGain;
    // The stages of both lines ring on together and reach the output as the repeats do; a
    // crusher in the loop gates only what passes it.
    const double ringLevel = std::min (lifts.output, 2.0 * (routing.crusher ? reach.output : reach.echoes));
    const double loopRing = StereoEq::tailSamples (decayBands, loopRate, ringLevel) + FeedbackEffects::ringSamples (routing, effects, loopRate, ringLevel);
    const double longest = taillength::capSeconds * loopRate;
    auto delaySettings = delayParameters.read (secondsPerBeat);
    delaySettings.loop = routing;
    const double echoes = Delay::tailLengthSeconds (delaySettings, loopRate, std::min (loopLag, longest), loopLift, std::min (loopRing, longest),
                                                    reach.echoes, reach.input);
    return std::min (taillength::capSeconds, echoes + chainTailSeconds (chainSettings, eqBands, lifts, sampleRate));
}

TarnelAudioProcessor::EchoReach TarnelAudioProcessor::echoReach (const ChainSettings& s, const StageLifts& lifts, double rate, double loopLift)
{
    // Each stage around the delay lifts by at most its largest gain at any frequency, in the
    // order of the chain.
    const bool crusher = s.crusherActive();

    double into = s.eqPath == EqPath::input ? lifts.eq : 1.0;
    if (crusher && s.crushPath == CrusherPath::pre)
        into *= lifts.crusher;
    into *= lifts.saturation (s.distPrePath == SaturationPath::pre ? s.distPre : 0.0f);
    if (s.diffPath == DiffusionPath::pre)
        into *= lifts.diffusion;

    double out = 1.0;
    if (s.pitchPath == EffectPath::post)
    {
        if (s.shifterMode == ShifterMode::pitch && std::abs (s.pitchRatioDelta()) > smallestRatioDelta)
            out *= equalPowerDry (s.pitchMix) + equalPowerWet (s.pitchMix);
        else if (s.shifterMode == ShifterMode::frequency && s.freqShift != 0.0f)
            out *= equalPowerDry (s.pitchMix) + equalPowerWet (s.pitchMix) * WeaverLowpass::largestGain;
    }
    const double atPostCrusher = into * out;
    if (crusher && s.crushPath == CrusherPath::post)
        out *= lifts.crusher;
    out *= lifts.saturation (s.distPost);
    if (s.phaserPath == EffectPath::post && s.phaser.mix > 0.0f)
        out *= Phaser::largestGain (s.phaser, rate);
    if (s.diffPath == DiffusionPath::post)
        out *= lifts.diffusion;
    if (s.eqPath == EqPath::output)
        out *= lifts.eq;
    out *= largestWetGain (s.mixing);

    EchoReach reach;
    reach.input = into;
    reach.output = std::min (lifts.output, into * out);
    reach.echoes = reach.output;
    // A crusher's gate silences the repeats once they are below its level there, halved for
    // what its filters may add to a peak; in the loop a repeat may have been lifted on its way.
    if (const double gate = 0.5 * BitCrusher::gateLevel (s.crushBits); crusher && gate > 0.0)
    {
        const double gateReach = taillength::floorGain / gate;
        if (s.crushPath == CrusherPath::post)
            reach.echoes = std::min (reach.echoes, std::min (1.0, atPostCrusher) * gateReach);
        else if (s.crushPath == CrusherPath::feedback)
            reach.echoes = std::min (reach.echoes, std::min (1.0, into * std::max (1.0, loopLift)) * gateReach);
    }
    return reach;
}

TarnelAudioProcessor::StageLifts TarnelAudioProcessor::stageLifts (const ChainSettings& s, const std::array<EQBand, 4>& eqBands, double rate)
{
    // The crusher and saturation stages run at twice the rate.
    const double stageRate = OversampledStage::factor * rate;
    StageLifts lifts;
    lifts.eq = StereoEq::largestGain (eqBands, rate);
    lifts.output = std::max (1.0, (double) outputGainOf (s.mixing));
    if (s.crusherActive())
        lifts.crusher = BitCrusher::largestGain (stageRate);
    if (s.distPre > 0.0f || s.distPost > 0.0f)
        lifts.shaper = Distortion::largestGain (s.distortion, stageRate);
    if (s.diffAmount > 0.0f)
        lifts.diffusion = equalPowerDry (s.diffAmount) + equalPowerWet (s.diffAmount);
    return lifts;
}

double TarnelAudioProcessor::chainTailSeconds (const ChainSettings& s, const std::array<EQBand, 4>& eqBands, const StageLifts& lifts,
                                               double rate)
{
    // In the order of the chain; the stages of the pre and post positions that run. A stage
    // after the delay rings on at the output by what the stages after it and the mix pass of
    // it, at most full scale as a raised output gain lifts it (as the repeats). The EQ rings
    // from full scale; after the delay, from as much more as a raised output gain passes of it.
    const double wetGain = largestWetGain (s.mixing);
    double samples = StereoEq::tailSamples (eqBands, rate, s.eqPath == EqPath::output ? std::clamp (wetGain, 1.0, lifts.output) : 1.0);
    const bool crusher = s.crusherActive();
    const auto oversampled = [&] (bool crush, float saturation, double level)
    {
        return crush || saturation > 0.0f ? OversampledStage::tailSamples (rate, crush, s.crushUpsample, s.crushRate, s.crushBits, saturation > 0.0f,
                                                                           s.distortion, level)
                                          : 0.0;
    };
    samples += oversampled (crusher && s.crushPath == CrusherPath::pre, s.distPrePath == SaturationPath::pre ? s.distPre : 0.0f, 1.0);
    if (s.diffAmount > 0.0f && s.diffPath == DiffusionPath::pre)
        samples += DiffuserPair::tailSamples (s.diffLegacy, s.diffSize, rate);
    if (s.distPrePath == SaturationPath::feedback)
        samples += OversampledStage::oversamplerTailSamples();
    if (s.pitchPath == EffectPath::post)
    {
        if (s.shifterMode == ShifterMode::pitch && std::abs (s.pitchRatioDelta()) > smallestRatioDelta)
            samples += PitchShifter::longestLag (s.pitchMode);
        else if (s.shifterMode == ShifterMode::frequency && s.freqShift != 0.0f)
            samples += FrequencyShifter::tailSamples();
    }
    samples += TapeStage::tailSamples (s.tape, rate);

    double after = wetGain * (s.eqPath == EqPath::output ? lifts.eq : 1.0);
    if (s.diffAmount > 0.0f && s.diffPath == DiffusionPath::post)
    {
        samples += DiffuserPair::tailSamples (s.diffLegacy, s.diffSize, rate, std::min (lifts.output, after * equalPowerWet (s.diffAmount)));
        after *= lifts.diffusion;
    }
    if (s.phaserPath == EffectPath::post && s.phaser.mix > 0.0f)
    {
        samples += Phaser::tailSamples (s.phaser, rate, std::min (lifts.output, after));
        after *= Phaser::largestGain (s.phaser, rate);
    }
    samples += oversampled (crusher && s.crushPath == CrusherPath::post, s.distPost, std::min (lifts.output, after * lifts.saturation (s.distPost)));
    return samples / rate;
}

//==============================================================================
bool TarnelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

void TarnelAudioProcessor::parameterValueChanged (int, float)
{
    parametersChanged = true;
}

//==============================================================================
void TarnelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree document ("PluginState");
    document.appendChild (parameters.copyState(), nullptr);
    document.setProperty ("version", stateVersion, nullptr);
    document.setProperty ("preset", currentPresetName, nullptr);
    document.setProperty (tempoAttribute, 60.0 / secondsPerBeat.load(), nullptr);

    if (const auto xml = document.createXml())
        copyXmlToBinary (*xml, destData);
}

void TarnelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = statedocument::parseBinaryOrText (data, sizeInBytes);
    if (xml == nullptr || ! loadStateDocument (*xml))
        return;

    // The tempo the project last ran at, for what a host asks before its first block (the tail
    // of synced times); the host's own tempo replaces it from that block on. Untrusted as the
    // host's is: a state without a usable one keeps the tempo as it is.
    if (HostTempo saved; saved.update (xml->getDoubleAttribute (tempoAttribute)))
        secondsPerBeat = saved.getSecondsPerBeat();
}

bool TarnelAudioProcessor::loadStateDocument (const juce::XmlElement& xml)
{
    const auto document = juce::ValueTree::fromXml (xml);
    if (! document.isValid())
        return false;

    // Documents of every version load alike: only the parameter tree and the name are read.
    const auto state = parameterstate::sanitise (parameters, document.getChild (0));
    if (! state.isValid())
        return false;

    stateLoading = true;
    parameters.replaceState (state);
    delayLink.dropPending();
    currentPresetName = document["preset"].toString();
    stateLoading = false;

    sendChangeMessage();
    return true;
}

//==============================================================================
void TarnelAudioProcessor::loadSettings()
{
    if (auto* file = reopenSettingsFile (settings, productName))
    {
        uiScale = sanitisedScale (file->getDoubleValue ("scale", defaultScale));
        drawSpectrum = file->getBoolValue ("drawWaveform", true);
    }
}

void TarnelAudioProcessor::saveSettings()
{
    if (auto* file = reopenSettingsFile (settings, productName))
    {
        file->setValue ("scale", (double) uiScale);
        file->setValue ("drawWaveform", drawSpectrum);
        file->saveIfNeeded();
    }
}

void TarnelAudioProcessor::setUIScale (float scale)
{
    uiScale = sanitisedScale (scale);
    saveSettings();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TarnelAudioProcessor();
}
