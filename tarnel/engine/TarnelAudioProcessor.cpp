#include "tarnel/engine/TarnelAudioProcessor.h"

#include "tarnel/engine/PresetManager.h"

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

// Tempi outside this span are not music a host means: a zero, a glitch or garbage.
constexpr double minTempoBpm = 20.0;
constexpr double maxTempoBpm = 999.0;

float sanitisedScale (double scale)
{
    return (float) (std::isfinite (scale) ? juce::jlimit (minScale, maxScale, scale) : defaultScale);
}

} // namespace

TarnelAudioProcessor::TarnelAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, &undoManager, "PARAMETERS", createParameterLayout())
{
    const auto options = makeSettingsOptions (productName);
    settings.setStorageParameters (options);

    for (auto* parameter : getParameters())
        parameter->addListener (this);

    loadSettings();

    const auto presetFolder = options.getDefaultFile().getParentDirectory().getChildFile ("presets");
    presetManager = std::make_unique<PresetManager> (presetFolder.getFullPathName(), *this);

    diffLegacy = parameters.getRawParameterValue ("diff_legacy")->load() != 0.0f;
}

TarnelAudioProcessor::~TarnelAudioProcessor() = default;

//==============================================================================
void TarnelAudioProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    applyParameters();
    sendChangeMessage();
}

void TarnelAudioProcessor::applyParameters()
{
    auto value = [this] (const char* id) { return parameters.getRawParameterValue (id)->load(); };
    eqPath = (int) value ("eq_path");
    distPrePath = (int) value ("dist_pre_path");
    diffLegacy = value ("diff_legacy") != 0.0f;
}

void TarnelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    readTransport();

    if (buffer.getNumChannels() == 0 || getTotalNumOutputChannels() == 0 || buffer.getNumSamples() == 0)
        return;

    if (parametersChanged.exchange (false))
        applyParameters();

    publishOutput (buffer);
}

void TarnelAudioProcessor::readTransport()
{
    auto* host = getPlayHead();
    if (host == nullptr)
        return;
    const auto position = host->getPosition();
    if (! position.hasValue())
        return;

    // Fields the host leaves out, or fills with nonsense, keep their last good values.
    if (const auto bpm = position->getBpm(); bpm.hasValue() && *bpm >= minTempoBpm && *bpm <= maxTempoBpm)
        secondsPerBeat = 60.0 / *bpm;
    isPlaying = position->getIsPlaying();
    if (const auto seconds = position->getTimeInSeconds(); seconds.hasValue() && std::isfinite (*seconds))
        timeInSeconds = *seconds;
}

void TarnelAudioProcessor::publishOutput (const juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();
    const auto rightChannel = buffer.getNumChannels() > 1 ? 1 : 0;
    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (rightChannel);

    auto index = analyserWriteIndex.load (std::memory_order_relaxed);
    for (int i = 0; i < numSamples; ++i)
    {
        analyserRing[(size_t) index].store ((left[i] + right[i]) * 0.5f, std::memory_order_relaxed);
        index = (index + 1) & (analyserRingSize - 1);
    }
    analyserWriteIndex.store (index, std::memory_order_relaxed);
    analyserReady.store (true, std::memory_order_release);

    outputLevelLeft.exchange (buffer.getMagnitude (0, 0, numSamples));
    outputLevelRight.exchange (buffer.getMagnitude (rightChannel, 0, numSamples));
}

double TarnelAudioProcessor::getTailLengthSeconds() const
{
    // Nothing rings on until the delay engine reports the figures of a processed block.
    return delayTailSeconds (0, 0.0f, 0, sampleRate.load());
}

double delayTailSeconds (int tailSamples, float maxGain, int tapSamples, double sampleRate)
{
    constexpr double maxTailSeconds = 60.0;
    constexpr double silentGain = 0.0001; // 80 dB down
    constexpr double lastRepeatMargin = 1.25;

    if (tailSamples <= 0 || ! (sampleRate > 0.0))
        return 0.0;
    const auto lineSeconds = tailSamples / sampleRate;
    if (! (maxGain > 0.0f))
        return lineSeconds;

    // A gain of 1 or more never decays (the count comes out negative or infinite): one pass.
    const auto repeats = std::log (silentGain) / std::log ((double) maxGain);
    const auto counted = repeats >= 1.0 ? repeats : 1.0;
    return std::min (maxTailSeconds, counted * lineSeconds * lastRepeatMargin + tapSamples / sampleRate);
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

    if (const auto xml = document.createXml())
        copyXmlToBinary (*xml, destData);
}

void TarnelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (const auto xml = statedocument::parseBinaryOrText (data, sizeInBytes))
        loadStateDocument (*xml);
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
