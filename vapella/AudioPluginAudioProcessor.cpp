/*
 * Wraps the reverb network as a stereo or mono plugin processor. Parameter changes may arrive on
 * any thread: parameterChanged queues the parameter's index at most once, and processBlock applies
 * the queued ones on the audio thread before it runs the network. The editor's size and preset ID
 * live in atomics behind a sequence counter, so any thread can read them while writers take turns
 * under a mutex. Saved state is the parameter tree's XML with a UIState child; restoring it fills
 * those atomics, replaces the tree and posts an async update that shows them in an open editor.
 */
#include "vapella/AudioPluginAudioProcessor.h"
#include "vapella/AudioPluginAudioProcessorEditor.h"

#include "vapella/ParameterLayout.h"
#include "vapella/SineTable.h"
#include "vapella/TailLength.h"

#include "common/plugin/MessageThreadHold.h"
#include "common/plugin/StateDocument.h"

#include <cmath>

namespace
{

const juce::Identifier treeType { "Vapella" };
const juce::Identifier uiStateTag { "UIState" };
const juce::Identifier presetIdAttribute { "presetID" };
const juce::Identifier widthAttribute { "width" };
const juce::Identifier heightAttribute { "height" };
// The framework's parameter tree stores each parameter's ID and plain value under these.
const juce::Identifier parameterIdAttribute { "id" };
const juce::Identifier parameterValueAttribute { "value" };

// Six blocks of the queue's default block size are reserved up front; an enqueue that still fails
// falls back to a full resync in parameterChanged.
constexpr size_t initialQueueCapacity = 6 * moodycamel::ConcurrentQueueDefaultTraits::BLOCK_SIZE;

} // namespace

AudioPluginAudioProcessor::AudioPluginAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, treeType, MessageThreadHold().around (createParameterLayout())),
      messageQueue (initialQueueCapacity)
{
    // The result is discarded: the call makes sure the shared table exists before any block is
    // processed.
    vapella::sineTable();
    reverb.reset();

    // Every per-index array here follows the order of parameterIds, the same index that messages
    // carry and reverb.setParameter takes.
    for (int index = 0; index < vapella::parameterCount; ++index)
    {
        const juce::String id { vapella::parameterIds[(size_t) index] };
        parameterObjects[(size_t) index] = parameters.getParameter (id);
        parameterValues[(size_t) index] = parameters.getRawParameterValue (id);
        parameters.addParameterListener (id, this);
    }

    // Maps an ID back to its index, so parameterChanged and setStateInformation can pass over IDs
    // that are not parameters.
    for (int index = 0; index < vapella::parameterCount; ++index)
        parameterIndices.set (vapella::parameterIds[(size_t) index], index);

    // setValueNotifyingHost takes normalised values, so the preset's values are on the 0 to 1
    // scale; each one reaches parameterChanged and is queued for the first block.
    loadPreset (vapella::factoryPresets[0]);
}

AudioPluginAudioProcessor::~AudioPluginAudioProcessor()
{
    // A listener call or an editor update arriving now would find members half destroyed.
    for (const auto* id : vapella::parameterIds)
        parameters.removeParameterListener (id, this);
    // Drops a pending handleAsyncUpdate, which would otherwise reach the editor through a
    // half-destroyed processor.
    cancelPendingUpdate();
}

juce::AudioProcessorValueTreeState::ParameterLayout AudioPluginAudioProcessor::createParameterLayout()
{
    return vapella::createParameterLayout();
}

void AudioPluginAudioProcessor::prepareToPlay (double sampleRate, int)
{
    // The network keeps its own block size whatever the host's (see networkBlockSize) and
    // takes longer host blocks in pieces of it, so every buffer size sounds the same.
    reverb.prepare (sampleRate, vapella::ReverbController::networkBlockSize);
    // Read by getTailLengthSeconds, possibly from another thread; it stays 0 until the first
    // prepare, which selects the fallback rate there.
    preparedSampleRate.store (sampleRate);
}

void AudioPluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The next bypassed stretch then starts with a fresh reset.
    bypassCleared = false;
    const juce::ScopedNoDenormals noDenormals;

    // Done before processing so this block already runs with the latest values.
    applyPendingParameters();

    const auto numInputs = getTotalNumInputChannels();
    const auto numOutputs = getTotalNumOutputChannels();
    auto* const* channels = buffer.getArrayOfWritePointers();
    // Only matched layouts of one or two channels are processed, in place; any other block passes
    // through unchanged.
    if (numInputs == 2 && numOutputs == 2)
        reverb.processStereo (channels, channels, buffer.getNumSamples());
    else if (numInputs == 1 && numOutputs == 1)
        reverb.processMono (channels, channels, buffer.getNumSamples());
}

void AudioPluginAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The reset only marks the memories stale; each bypassed block zeroes a bounded
    // slice of them, and a resumed block reads what is left as silence.
    if (! bypassCleared)
    {
        // One reset per stretch of bypassed blocks; later blocks only continue the clearing.
        bypassCleared = true;
        reverb.reset();
    }
    reverb.continueClearing (buffer.getNumSamples());
    juce::AudioProcessor::processBlockBypassed (buffer, midi);
}

void AudioPluginAudioProcessor::reset()
{
    reverb.reset();
}

double AudioPluginAudioProcessor::getTailLengthSeconds() const
{
    std::array<double, vapella::parameterCount> plainValues {};
    for (size_t index = 0; index < plainValues.size(); ++index)
        plainValues[index] = (double) parameterValues[index]->load();

    const auto sampleRate = preparedSampleRate.load();
    return vapella::tailLengthSeconds (plainValues, sampleRate > 0.0 ? sampleRate : vapella::ReverbController::initialSampleRate);
}

juce::AudioProcessorEditor* AudioPluginAudioProcessor::createEditor()
{
    return new AudioPluginAudioProcessorEditor (*this);
}

bool AudioPluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    // Input and output must be the same set, mono or stereo, which matches the two cases
    // processBlock handles.
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

void AudioPluginAudioProcessor::loadPreset (vapella::PresetValues values)
{
    for (size_t index = 0; index < values.size(); ++index)
        parameterObjects[index]->setValueNotifyingHost ((float) values[index]);
}

const juce::String AudioPluginAudioProcessor::getProgramName (int index)
{
    // Hosts list the one program by this name, so it names the preset the editor shows.
    if (index != 0)
        return {};
    // Preset IDs count from 1: ID 1 names factoryPresetNames[0], and 0 or any ID past the last
    // gives "Default".
    const auto presetId = getUiState().presetId;
    if (presetId < 1 || presetId > vapella::factoryPresetCount)
        return "Default";
    return vapella::factoryPresetNames[(size_t) (presetId - 1)];
}

//==============================================================================
void AudioPluginAudioProcessor::parameterChanged (const juce::String& parameterID, float)
{
    if (! parameterIndices.contains (parameterID))
        return;

    const auto index = parameterIndices[parameterID];
    // If the flag was already set, a message for this index is still queued and will read the
    // newest value, so the queue holds at most one message per parameter.
    if (messagePending[(size_t) index].exchange (true, std::memory_order_acq_rel))
        return;

    // A failed enqueue would lose the change; the resync flag makes the next block apply every
    // parameter instead.
    if (! messageQueue.enqueue (Message { index }))
        resyncAllParameters.store (true, std::memory_order_release);
}

void AudioPluginAudioProcessor::applyPendingParameters()
{
    std::array<bool, vapella::parameterCount> dirty {};
    auto anyDirty = false;

    // Looked at before it is exchanged: nearly every block finds it clear, and a plain load
    // costs much less than a locked exchange.
    if (resyncAllParameters.load (std::memory_order_relaxed)
        && resyncAllParameters.exchange (false, std::memory_order_acq_rel))
    {
        // A resync applies everything, so the pending flags are cleared; messages still queued
        // only mark an already dirty index.
        dirty.fill (true);
        anyDirty = true;
        for (auto& pending : messagePending)
            pending.exchange (false, std::memory_order_acq_rel);
    }

    Message message;
    while (messageQueue.try_dequeue (message))
    {
        // Cleared before the value is read: a change made after this point queues a new message.
        messagePending[(size_t) message.index].exchange (false, std::memory_order_acq_rel);
        dirty[(size_t) message.index] = true;
        anyDirty = true;
    }

    if (! anyDirty)
        return;

    // Applied in index order, each parameter at most once per block whatever number of messages
    // named it.
    for (int index = 0; index < vapella::parameterCount; ++index)
        if (dirty[(size_t) index])
            applyParameter (index);
}

void AudioPluginAudioProcessor::applyParameter (int index)
{
    const auto plain = parameterValues[(size_t) index]->load();
    // The network is given both scales of the same value.
    const auto normalised = parameterObjects[(size_t) index]->convertTo0to1 (plain);
    reverb.setParameter (index, (double) normalised, (double) plain);
}

//==============================================================================
AudioPluginAudioProcessor::UiState AudioPluginAudioProcessor::getUiState() const
{
    // Seqlock read: an odd counter means a write is under way, so the read starts over.
    for (;;)
    {
        const auto before = uiSequence.load (std::memory_order_acquire);
        if ((before & 1) != 0)
            continue;

        UiState state;
        state.width = uiWidth.load (std::memory_order_relaxed);
        state.height = uiHeight.load (std::memory_order_relaxed);
        state.presetId = uiPresetId.load (std::memory_order_relaxed);
        // Keeps the field loads above from moving past the second counter load.
        std::atomic_thread_fence (std::memory_order_acquire);

        // An unchanged counter proves no write overlapped these loads; otherwise they are read
        // again.
        if (uiSequence.load (std::memory_order_relaxed) == before)
            return state;
    }
}

template <typename Write>
void AudioPluginAudioProcessor::writeUiState (Write&& write)
{
    // The mutex lets one writer at a time move the counter, so each write takes it from even to
    // odd and back, e.g. 4 to 5 while writing, then 6.
    const std::lock_guard<std::mutex> lock (uiWriterLock);
    const auto sequence = uiSequence.load (std::memory_order_relaxed);
    uiSequence.store (sequence + 1, std::memory_order_relaxed);
    // Keeps the field stores below from becoming visible before the counter turns odd.
    std::atomic_thread_fence (std::memory_order_release);
    write();
    uiSequence.store (sequence + 2, std::memory_order_release);
}

void AudioPluginAudioProcessor::setUiSize (int width, int height)
{
    writeUiState ([&]
    {
        // A zero width or height leaves the stored size as it was.
        if (width != 0 && height != 0)
        {
            uiWidth.store (width, std::memory_order_relaxed);
            uiHeight.store (height, std::memory_order_relaxed);
        }
    });
}

void AudioPluginAudioProcessor::setUiPresetId (int presetId)
{
    writeUiState ([&] { uiPresetId.store (presetId, std::memory_order_relaxed); });
}

void AudioPluginAudioProcessor::handleAsyncUpdate()
{
    // A restored state reaches an open editor here: it takes the size and shows the preset.
    if (auto* editor = dynamic_cast<AudioPluginAudioProcessorEditor*> (getActiveEditor()))
    {
        const auto state = getUiState();
        editor->showUiState (state.width, state.height, state.presetId);
    }
}

//==============================================================================
void AudioPluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto xml = parameters.copyState().createXml();
    if (xml == nullptr)
        return;

    const auto ui = getUiState();
    // The tree may already carry a UIState child from a restored state; reusing it avoids writing
    // a second one.
    auto* uiElement = xml->getChildByName (uiStateTag);
    if (uiElement == nullptr)
        uiElement = xml->createNewChildElement (uiStateTag);

    uiElement->setAttribute (presetIdAttribute, ui.presetId);
    uiElement->setAttribute (widthAttribute, ui.width);
    uiElement->setAttribute (heightAttribute, ui.height);
    copyXmlToBinary (*xml, destData);
}

void AudioPluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Unparsable data leaves every setting unchanged.
    const auto xml = statedocument::parseBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;

    if (const auto* uiElement = xml->getChildByName (uiStateTag))
    {
        // Missing attributes default so that nothing changes: a size of 0 is skipped below, and a
        // missing preset ID reads as 1.
        const auto width = uiElement->getIntAttribute (widthAttribute, 0);
        const auto height = uiElement->getIntAttribute (heightAttribute, 0);
        const auto presetId = uiElement->getIntAttribute (presetIdAttribute, 1);
        writeUiState ([&]
        {
            if (width != 0 && height != 0)
            {
                // A stored size outside the editor's limits is clamped to them.
                uiWidth.store (juce::jlimit (minimumEditorWidth, maximumEditorWidth, width), std::memory_order_relaxed);
                uiHeight.store (juce::jlimit (minimumEditorHeight, maximumEditorHeight, height), std::memory_order_relaxed);
            }
            if (presetId != 0)
                uiPresetId.store (presetId, std::memory_order_relaxed);
        });
    }

    // The UI part above is taken whatever the root tag; parameters are replaced only from a
    // document of this plugin's tree type.
    if (xml->hasTagName (treeType.toString()))
    {
        // A value that is not a finite number would reach the network as NaN; such a
        // parameter keeps the value it has.
        for (auto* element : xml->getChildIterator())
        {
            const auto id = element->getStringAttribute (parameterIdAttribute);
            // A non-finite value is overwritten with the parameter's current value, so replacing
            // the state leaves that parameter as it is.
            if (parameterIndices.contains (id) && element->hasAttribute (parameterValueAttribute)
                && ! std::isfinite (element->getDoubleAttribute (parameterValueAttribute)))
                element->setAttribute (parameterValueAttribute,
                                       parameterValues[(size_t) parameterIndices[id]]->load());
        }

        // Parameters whose values change notify parameterChanged, which queues them for the audio
        // thread.
        parameters.replaceState (juce::ValueTree::fromXml (*xml));
    }

    // handleAsyncUpdate then runs on the message thread and hands the restored size and preset to
    // an open editor.
    triggerAsyncUpdate();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new AudioPluginAudioProcessor();
}
