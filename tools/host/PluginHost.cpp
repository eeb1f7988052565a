/*
 * Runs one VST3 or LV2 plug-in offline and reports what it did as JSON-ready vars.
 * PluginHost::load picks the format from the path or URI and creates the instance. Each run
 * (render, sendCarelessValues, restoreAfterChanges, measureCpu) builds a TestPlayHead, calls
 * startPlaying, drives audio and MIDI through processBlocks or its own timed loop, then calls
 * stopPlaying. The signal, sidechain, MIDI text, state files and parameter keys come from
 * RenderSettings through makeSignal, makeSidechain, parseMidiEvents and findParameter. The
 * instance member must be loaded before any of these runs, since each dereferences it without a
 * check.
 */
#include "PluginHost.h"

#include <ctime>
#include <iostream>
#include <limits>

namespace host
{
namespace
{

// Transport the host reports to the plug-in: constant tempo, advancing with each block.
class TestPlayHead final : public juce::AudioPlayHead
{
public:
    // The sample rate is kept only to turn the sample position into seconds and beats; the
    // position starts at zero for each new play head.
    TestPlayHead (double tempoBpm, bool isPlaying, double rate)
        : tempo (tempoBpm), playing (isPlaying), sampleRate (rate) {}

    // Derives every time field from the one sample counter. At 48000 Hz and 120 bpm, position
    // 120000 is 2.5 s and 5 beats, and with 4/4 the last bar started at floor(5 / 4) * 4 = 4
    // beats.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (tempo);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setIsPlaying (playing);
        info.setTimeInSamples (samplePosition);
        info.setTimeInSeconds ((double) samplePosition / sampleRate);
        const auto ppq = (double) samplePosition / sampleRate * tempo / 60.0;
        info.setPpqPosition (ppq);
        info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
        return info;
    }

    // A stopped transport stays at sample zero however many blocks run, so a stopped play head
    // always reports time 0.
    void advance (int numSamples) { if (playing) samplePosition += numSamples; }

private:
    double tempo;
    bool playing;
    double sampleRate;
    // Counts samples handed to the plug-in so far; it is 64-bit so that long runs do not wrap.
    juce::int64 samplePosition = 0;
};

// What one run of blocks gave back.
struct Rendered
{
    // Holds only the main output bus channels, with the same length as the input signal.
    juce::AudioBuffer<float> output;
    // One object per MIDI message the plug-in emitted, with its absolute sample, a text
    // description and the raw bytes.
    juce::Array<juce::var> midiOut;
};

// Feeds the input (and the sidechain, when the plug-in has one) through the plug-in block by
// block, with the MIDI events at their sample positions, the way a host's audio thread does.
Rendered processBlocks (juce::AudioPluginInstance& plugin, TestPlayHead& playHead, int blockSize,
                        const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& sidechain,
                        const juce::Array<MidiEventText>& midiEvents)
{
    // The output length follows the input length; when the input is empty no block is processed.
    const auto length = input.getNumSamples();
    const auto mainIns = plugin.getMainBusNumInputChannels();
    const auto mainOuts = plugin.getMainBusNumOutputChannels();
    // Input channels beyond the main bus are treated as the sidechain, placed right after the main
    // inputs in each block.
    const auto sidechainIns = plugin.getTotalNumInputChannels() - mainIns;
    // One buffer serves both directions because processBlock replaces the inputs with the outputs
    // in place, so it needs the larger of the two channel counts.
    const auto bufferChannels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());

    Rendered rendered;
    rendered.output.setSize (mainOuts, length);
    juce::AudioBuffer<float> block (bufferChannels, blockSize);
    juce::MidiBuffer midi;
    int eventIndex = 0;

    for (int start = 0; start < length; start += blockSize)
    {
        // The last block is shorter when the length is not a multiple of the block size: 1000
        // samples with blocks of 256 run as 256, 256, 256 and 232.
        const auto numSamples = juce::jmin (blockSize, length - start);
        // Shrinking with avoidReallocating keeps the allocation made for the full block size, and
        // clear() then zeroes any channel left unfilled below.
        block.setSize (bufferChannels, numSamples, false, false, true);
        block.clear();
        for (int c = 0; c < mainIns; ++c)
            block.copyFrom (c, 0, input, juce::jmin (c, input.getNumChannels() - 1), start, numSamples);
        for (int c = 0; c < sidechainIns && c < sidechain.getNumChannels(); ++c)
            block.copyFrom (mainIns + c, 0, sidechain, c, start, numSamples);

        midi.clear();
        // Walks the events once, in order, so midiEvents must be sorted by samplePosition; an
        // event is taken by the first block whose end lies past its position.
        while (eventIndex < midiEvents.size() && midiEvents[eventIndex].samplePosition < start + numSamples)
        {
            const auto& event = midiEvents.getReference (eventIndex++);
            // The position becomes block-relative; anything earlier than the block start is put at
            // its first sample instead of a negative offset.
            midi.addEvent (event.message, juce::jmax (0, event.samplePosition - start));
        }

        // After this call the same MidiBuffer holds what the plug-in produced, which is what the
        // loop below reads.
        plugin.processBlock (block, midi);
        // Advanced after the block, so during processBlock the play head reports the block's own
        // first sample.
        playHead.advance (numSamples);

        for (const auto metadata : midi)
        {
            auto object = std::make_unique<juce::DynamicObject>();
            // Turns the block-relative position back into a position in the whole run.
            object->setProperty ("sample", start + metadata.samplePosition);
            object->setProperty ("text", metadata.getMessage().getDescription());
            juce::Array<juce::var> bytes;
            for (int b = 0; b < metadata.numBytes; ++b)
                bytes.add ((int) metadata.data[b]);
            object->setProperty ("bytes", bytes);
            rendered.midiOut.add (juce::var (object.release()));
        }
        for (int c = 0; c < mainOuts; ++c)
            rendered.output.copyFrom (c, start, block, c, 0, numSamples);
    }
    return rendered;
}

// Layout, play head, realtime mode and sizes are set before prepareToPlay so the plug-in prepares
// with all of them in place.
bool startPlaying (juce::AudioPluginInstance& plugin, const RenderSettings& settings, TestPlayHead& playHead,
                   juce::String& error)
{
    // Only the mono case changes bus 0 in and out; for any other channel count the plug-in keeps
    // its current layout.
    if (settings.numChannels == 1)
    {
        auto layout = plugin.getBusesLayout();
        layout.getChannelSet (true, 0) = juce::AudioChannelSet::mono();
        layout.getChannelSet (false, 0) = juce::AudioChannelSet::mono();
        if (! plugin.setBusesLayout (layout))
        {
            error = "mono layout refused";
            // Returns before the play head is attached, so a refused layout leaves the plug-in
            // unprepared.
            return false;
        }
    }

    plugin.setPlayHead (&playHead);
    plugin.setNonRealtime (settings.offline);
    plugin.setRateAndBufferSizeDetails (settings.sampleRate, settings.blockSize);
    plugin.prepareToPlay (settings.sampleRate, settings.blockSize);
    return true;
}

// Detaching the play head matters because the TestPlayHead lives on the caller's stack and goes
// away when the run returns.
void stopPlaying (juce::AudioPluginInstance& plugin)
{
    plugin.releaseResources();
    plugin.setPlayHead (nullptr);
}

// Brings the host's view of every parameter in line with the value the plug-in holds. The
// framework's edit controller keeps the last value a host sent (NaN and 0.44 for a toggle
// included) in a cache of its own; only a state restore, which syncs that cache from the
// plug-in's parameters, tells the host what the plug-in made of it.
void syncFromPlugin (juce::AudioPluginInstance& plugin)
{
    // The round trip below changes nothing in the plug-in's own parameters; it only refreshes the
    // cached values the host side reads.
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    plugin.setStateInformation (state.getData(), (int) state.getSize());
}

// Any NaN or infinity in any channel makes the whole buffer count as not finite.
bool isFinite (const juce::AudioBuffer<float>& audio)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (c, i)))
                return false;
    return true;
}

// Reports each bus of one direction with its current layout and, under defaultChannels, the
// channel count of its default layout.
juce::var busesToVar (juce::AudioProcessor& processor, bool isInput)
{
    juce::Array<juce::var> buses;
    for (int i = 0; i < processor.getBusCount (isInput); ++i)
    {
        auto* bus = processor.getBus (isInput, i);
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("name", bus->getName());
        object->setProperty ("channels", bus->getNumberOfChannels());
        object->setProperty ("layout", bus->getCurrentLayout().getDescription());
        object->setProperty ("enabled", bus->isEnabled());
        // The default layout's size is its channel count, so this can differ from channels when
        // the layout was changed.
        object->setProperty ("defaultChannels", bus->getDefaultLayout().size());
        buses.add (juce::var (object.release()));
    }
    return buses;
}

// Reads the given POSIX clock and returns it as seconds; callers subtract two readings, so only
// differences matter.
double cpuSeconds (clockid_t clock)
{
    timespec now {};
    clock_gettime (clock, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

} // namespace

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    // The file is deleted first because a JUCE file output stream writes at the end of an existing
    // file rather than replacing it.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    // On failure the stream is still owned here and is deleted when this function returns.
    if (writer == nullptr)
        return false;
    // The writer took ownership of the stream when it was created, so the pointer is released to
    // avoid deleting it twice.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// Reads one event per line as "sample kind channel number [value]", ignoring text after '#' and
// blank lines; for example "480 noteon 1 60 100" is a note-on for note 60 at sample 480. Events
// stay in file order, which processBlocks needs to be sorted by sample.
juce::Array<MidiEventText> parseMidiEvents (const juce::String& text, juce::String& error)
{
    juce::Array<MidiEventText> events;
    for (auto line : juce::StringArray::fromLines (text))
    {
        line = line.upToFirstOccurrenceOf ("#", false, false).trim();
        if (line.isEmpty())
            continue;
        auto tokens = juce::StringArray::fromTokens (line, " \t", {});
        tokens.removeEmptyStrings();
        // Any malformed line makes the whole parse fail with an empty list, so no partial set of
        // events is ever returned.
        if (tokens.size() < 4)
        {
            error = "bad MIDI line: " + line;
            return {};
        }
        const auto sample = tokens[0].getIntValue();
        const auto kind = tokens[1].toLowerCase();
        // Out-of-range numbers are clamped rather than rejected: channel 20 becomes 16 and note
        // 200 becomes 127.
        const auto channel = juce::jlimit (1, 16, tokens[2].getIntValue());
        const auto number = juce::jlimit (0, 127, tokens[3].getIntValue());
        const auto value = tokens.size() > 4 ? juce::jlimit (0, 127, tokens[4].getIntValue()) : 0;

        if (kind == "noteon")
            events.add ({ sample, juce::MidiMessage::noteOn (channel, number, (juce::uint8) juce::jmax (1, value)) });
        else if (kind == "noteoff")
            events.add ({ sample, juce::MidiMessage::noteOff (channel, number) });
        else if (kind == "cc")
            events.add ({ sample, juce::MidiMessage::controllerEvent (channel, number, value) });
        else
        {
            error = "unknown MIDI event: " + kind;
            return {};
        }
    }
    return events;
}

PluginHost::PluginHost()
{
    // Only VST3 is registered at start; LV2 is added the first time formatFor needs it.
    formatManager.addFormat (new juce::VST3PluginFormat());
}

bool PluginHost::isLv2Uri (const juce::String& bundleOrUri)
{
    // A URI starts with a scheme and a colon (http:, urn:); the paths given to the tools here
    // have no colon before their first slash.
    const auto scheme = bundleOrUri.upToFirstOccurrenceOf (":", false, false);
    // Something counts as a URI when a colon exists, the text before it is non-empty, starts with
    // a letter and holds only letters, digits, '+', '.' and '-'. "urn:x" passes; "/a/b.vst3" has
    // no colon, so the scheme is the whole string and fails the length test.
    return scheme.length() < bundleOrUri.length() && scheme.isNotEmpty() && juce::CharacterFunctions::isLetter (scheme[0])
        && scheme.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-");
}

juce::AudioPluginFormat& PluginHost::formatFor (const juce::String& bundleOrUri)
{
    // The format is chosen from the shape of the argument alone, not from what the path or URI
    // points to.
    const auto name = isLv2Uri (bundleOrUri) ? juce::LV2PluginFormat::getFormatName()
                                             : juce::VST3PluginFormat::getFormatName();
    for (auto* format : formatManager.getFormats())
        if (format->getName() == name)
            return *format;
    // Creating the LV2 format reads every installed LV2 bundle's description: only a host
    // that loads an LV2 plug-in pays for it.
    formatManager.addFormat (new juce::LV2PluginFormat());
    // The format just added is the last one in the manager, so it is the one returned.
    return *formatManager.getFormat (formatManager.getNumFormats() - 1);
}

juce::String PluginHost::vst3IdForStringId (const juce::String& stringId)
{
    // What JUCE's VST3 wrapper publishes for a parameter with a string ID.
    return juce::String ((juce::int32) (stringId.hashCode() & 0x7fffffff));
}

juce::String PluginHost::load (const juce::String& bundleOrUri, double sampleRate, int blockSize)
{
    // Dropping the old instance first means a failed load leaves the host with no instance at all.
    instance.reset();
    auto& format = formatFor (bundleOrUri);
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundleOrUri);
    if (found.isEmpty())
        return "no " + format.getName() + " plug-in found in " + bundleOrUri;

    // Only the first plug-in found in a bundle is loaded when it holds several.
    pluginDescription = *found.getFirst();
    juce::String error;
    instance = formatManager.createPluginInstance (pluginDescription, sampleRate, blockSize, error);
    if (instance == nullptr)
        return error.isEmpty() ? juce::String ("could not create the plug-in") : error;
    return {};
}

// Wraps the plug-in's own state bytes the way the VST3 host side expects its state: base64 text
// inside an IComponent element, stored as JUCE's binary XML, so setStateInformation can unpack it.
juce::MemoryBlock PluginHost::vst3HostState (const juce::MemoryBlock& pluginData)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (pluginData.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (state, hostState);
    return hostState;
}

// Keys are tried in order: "#n" as a parameter index, then the hosted parameter ID, then the
// hashed form of a string ID, then the display name; the first match wins.
juce::AudioProcessorParameter* PluginHost::findParameter (const juce::String& key)
{
    const auto index = key.substring (1);
    // The index form needs at least one digit after '#' and nothing else; "#" or "#x" fall through
    // to the ID and name lookups.
    if (key.startsWithChar ('#') && index.isNotEmpty() && index.containsOnly ("0123456789"))
        return instance->getParameters()[index.getIntValue()];

    const auto hashed = vst3IdForStringId (key);
    for (auto* parameter : instance->getParameters())
    {
        // Only hosted parameters carry an ID; plain parameters can still be matched by name below.
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == key || hosted->getParameterID() == hashed)
                return parameter;
        if (parameter->getName (256) == key)
            return parameter;
    }
    return nullptr;
}

// Values are normalised, parsed from text as floats. Parameters are set in key order and the first
// unknown key stops the loop, leaving the earlier ones already applied.
juce::String PluginHost::setParameters (const juce::StringPairArray& normalisedValues)
{
    for (const auto& key : normalisedValues.getAllKeys())
    {
        auto* parameter = findParameter (key);
        if (parameter == nullptr)
            return "unknown parameter: " + key;
        parameter->setValueNotifyingHost (normalisedValues[key].getFloatValue());
    }
    return {};
}

juce::var PluginHost::describe()
{
    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty ("name", pluginDescription.name);
    root->setProperty ("vendor", pluginDescription.manufacturerName);
    root->setProperty ("version", pluginDescription.version);
    root->setProperty ("category", pluginDescription.category);
    root->setProperty ("format", pluginDescription.pluginFormatName);
    root->setProperty ("isInstrument", pluginDescription.isInstrument);
    root->setProperty ("uid", juce::String::toHexString (pluginDescription.uniqueId));
    root->setProperty ("processorName", instance->getName());
    root->setProperty ("acceptsMidi", instance->acceptsMidi());
    root->setProperty ("producesMidi", instance->producesMidi());
    root->setProperty ("latency", instance->getLatencySamples());
    root->setProperty ("tailSeconds", instance->getTailLengthSeconds());
    root->setProperty ("hasEditor", instance->hasEditor());
    root->setProperty ("inputs", busesToVar (*instance, true));
    root->setProperty ("outputs", busesToVar (*instance, false));

    // Each check starts from the current layout and replaces bus 0 in each direction, so the
    // plug-in's real layout is queried but never changed here.
    auto layoutSupported = [this] (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        auto layout = instance->getBusesLayout();
        layout.getChannelSet (true, 0) = in;
        layout.getChannelSet (false, 0) = out;
        return instance->checkBusesLayoutSupported (layout);
    };
    auto layouts = std::make_unique<juce::DynamicObject>();
    layouts->setProperty ("stereo", layoutSupported (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
    layouts->setProperty ("mono", layoutSupported (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono()));
    layouts->setProperty ("monoToStereo", layoutSupported (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo()));
    root->setProperty ("layouts", juce::var (layouts.release()));

    juce::Array<juce::var> parameters;
    for (auto* parameter : instance->getParameters())
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("index", parameter->getParameterIndex());
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            object->setProperty ("id", hosted->getParameterID());
        object->setProperty ("name", parameter->getName (256));
        object->setProperty ("label", parameter->getLabel());
        object->setProperty ("default", parameter->getDefaultValue());
        // getValue is the normalised value, in the same range as default above.
        object->setProperty ("value", parameter->getValue());
        object->setProperty ("text", parameter->getCurrentValueAsText());
        object->setProperty ("steps", parameter->getNumSteps());
        object->setProperty ("automatable", parameter->isAutomatable());
        parameters.add (juce::var (object.release()));
    }
    root->setProperty ("parameters", parameters);

    juce::Array<juce::var> programs;
    // A plug-in with no programs gives an empty list here.
    for (int i = 0; i < instance->getNumPrograms(); ++i)
        programs.add (instance->getProgramName (i));
    root->setProperty ("programs", programs);
    root->setProperty ("currentProgram", instance->getCurrentProgram());
    return juce::var (root.release());
}

juce::AudioBuffer<float> PluginHost::makeSignal (const RenderSettings& settings, int numSamples, juce::String& error)
{
    // A given input file wins over the named signal, and its own length replaces numSamples.
    if (settings.inputFile != juce::File())
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (settings.inputFile));
        if (reader == nullptr)
        {
            error = "cannot read " + settings.inputFile.getFullPathName();
            return {};
        }
        juce::AudioBuffer<float> audio (settings.numChannels, (int) reader->lengthInSamples);
        // The left channel is always read; the right is read only for two or more channels, so a
        // mono render takes just the file's left channel.
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, settings.numChannels > 1);
        return audio;
    }

    juce::AudioBuffer<float> audio (settings.numChannels, numSamples);
    audio.clear();
    // The fixed seed makes the noise and drums signals the same on every run, so results can be
    // compared between runs.
    juce::Random random (1234);
    for (int i = 0; i < numSamples; ++i)
    {
        float value = 0.0f;
        if (settings.signal == "impulse")
            value = i == 0 ? 1.0f : 0.0f;
        else if (settings.signal == "noise")
            value = random.nextFloat() * 0.5f - 0.25f;
        else if (settings.signal.startsWith ("sine"))
        {
            // "sine:1000" gives 1000 Hz; plain "sine" has no colon, parses as 0 and falls back to
            // 440 Hz.
            const auto frequency = settings.signal.fromFirstOccurrenceOf (":", false, false).getDoubleValue();
            value = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * (frequency > 0 ? frequency : 440.0)
                                             * i / settings.sampleRate);
        }
        else if (settings.signal == "drums")
            value = (i % (int) (settings.sampleRate / 2)) < 200 ? (random.nextFloat() - 0.5f) : 0.0f;
        else if (settings.signal != "silence")
        {
            error = "unknown signal: " + settings.signal;
            return {};
        }
        // Every channel gets the same value, so all input channels carry an identical signal.
        for (int c = 0; c < settings.numChannels; ++c)
            audio.setSample (c, i, value);
    }
    return audio;
}

bool PluginHost::applySettings (const RenderSettings& settings, juce::String& error)
{
    auto& plugin = *instance;
    // An LV2 plug-in's state is what JUCE's LV2 host keeps; a VST3 plug-in's own bytes travel
    // inside JUCE's VST3 host state.
    const auto restore = [&] (const juce::File& file, bool isPluginsOwn)
    {
        juce::MemoryBlock state;
        if (file == juce::File())
            return true;
        if (! file.loadFileAsData (state))
        {
            error = "cannot read " + file.getFullPathName();
            return false;
        }
        if (isPluginsOwn && pluginDescription.pluginFormatName == juce::VST3PluginFormat::getFormatName())
            state = vst3HostState (state);
        plugin.setStateInformation (state.getData(), (int) state.getSize());
        return true;
    };
    // The order matters: host state, then the plug-in's own state, then the program, then
    // parameters, so each later step overrides what the earlier ones set.
    if (! restore (settings.stateIn, false) || ! restore (settings.pluginStateIn, true))
        return false;
    if (settings.program >= 0)
        plugin.setCurrentProgram (settings.program);

    error = setParameters (settings.parameters);
    return error.isEmpty();
}

// Always returns two channels of the requested length, silent unless a sidechain file is given; a
// longer file is cut and a shorter one leaves silence after its end.
juce::AudioBuffer<float> PluginHost::makeSidechain (const RenderSettings& settings, int numSamples, juce::String& error)
{
    juce::AudioBuffer<float> sidechain (2, numSamples);
    sidechain.clear();
    if (settings.sidechainFile != juce::File())
    {
        // Reuses makeSignal's file reading by copying the settings with the sidechain file as
        // input, forced to stereo.
        RenderSettings sidechainSettings = settings;
        sidechainSettings.inputFile = settings.sidechainFile;
        sidechainSettings.numChannels = 2;
        auto read = makeSignal (sidechainSettings, 0, error);
        // When reading failed the copy is skipped and the error is left for the caller to check.
        for (int c = 0; c < 2 && error.isEmpty(); ++c)
            sidechain.copyFrom (c, 0, read, c, 0, juce::jmin (read.getNumSamples(), numSamples));
    }
    return sidechain;
}

juce::var PluginHost::render (const RenderSettings& settings, juce::String& error)
{
    auto& plugin = *instance;
    TestPlayHead playHead (settings.tempo, settings.playing, settings.sampleRate);
    if (! startPlaying (plugin, settings, playHead, error) || ! applySettings (settings, error))
        return {};

    // The length is rounded up so no part of the requested time is lost: 2.5 s at 48000 Hz gives
    // 120000 samples.
    const auto totalSamples = (int) std::ceil (settings.seconds * settings.sampleRate);
    auto input = makeSignal (settings, totalSamples, error);
    if (error.isNotEmpty())
        return {};
    // The sidechain is sized to the input, which may come from a file of a different length than
    // the requested seconds.
    const auto sidechain = makeSidechain (settings, input.getNumSamples(), error);
    if (error.isNotEmpty())
        return {};

    // What a host that asks right after restoring a project (an export) is told.
    const auto tailBeforeFirstBlock = plugin.getTailLengthSeconds();
    const auto rendered = processBlocks (plugin, playHead, settings.blockSize, input, sidechain, settings.midiEvents);
    const auto& output = rendered.output;
    const auto length = output.getNumSamples();

    auto root = std::make_unique<juce::DynamicObject>();
    juce::Array<juce::var> channels;
    for (int c = 0; c < output.getNumChannels(); ++c)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        const auto* data = output.getReadPointer (c);
        double sumSquares = 0.0;
        float peak = 0.0f;
        // Stays -1 for a silent channel, otherwise the first sample that is not exactly zero,
        // which shows latency or a late onset.
        int firstNonZero = -1;
        for (int i = 0; i < length; ++i)
        {
            sumSquares += (double) data[i] * data[i];
            peak = juce::jmax (peak, std::abs (data[i]));
            if (firstNonZero < 0 && data[i] != 0.0f)
                firstNonZero = i;
        }
        object->setProperty ("peak", peak);
        // An empty output would otherwise divide by zero.
        object->setProperty ("rms", length > 0 ? std::sqrt (sumSquares / length) : 0.0);
        object->setProperty ("firstNonZero", firstNonZero);
        channels.add (juce::var (object.release()));
    }
    root->setProperty ("channels", channels);
    root->setProperty ("finite", isFinite (output));
    root->setProperty ("samples", length);
    root->setProperty ("latency", plugin.getLatencySamples());
    root->setProperty ("tailSecondsBeforeFirstBlock", tailBeforeFirstBlock);
    // Read after processing so it can be compared with the value given before the first block.
    root->setProperty ("tailSeconds", plugin.getTailLengthSeconds());
    root->setProperty ("midiOut", rendered.midiOut);

    if (settings.output != juce::File() && ! writeWav (settings.output, output, settings.sampleRate))
    {
        error = "cannot write " + settings.output.getFullPathName();
        return {};
    }
    if (settings.stateOut != juce::File())
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        if (! settings.stateOut.replaceWithData (state.getData(), state.getSize()))
        {
            error = "cannot write " + settings.stateOut.getFullPathName();
            return {};
        }
    }

    stopPlaying (plugin);
    return juce::var (root.release());
}

// Feeds every automatable parameter a set of invalid values in turn, plain and typed as text,
// renders a block run after each, and reports what each value turned into and whether the output
// stayed finite.
juce::var PluginHost::sendCarelessValues (const RenderSettings& settings, juce::String& error)
{
    auto& plugin = *instance;
    TestPlayHead playHead (settings.tempo, settings.playing, settings.sampleRate);
    if (! startPlaying (plugin, settings, playHead, error))
        return {};
    error = setParameters (settings.parameters);
    if (error.isNotEmpty())
        return {};

    // At least one sample is rendered, so each case calls processBlock even when seconds is zero.
    const auto caseSamples = juce::jmax (1, (int) std::ceil (settings.seconds * settings.sampleRate));
    const auto input = makeSignal (settings, caseSamples, error);
    if (error.isNotEmpty())
        return {};
    // A silent sidechain, since this run tests parameters rather than sidechain input.
    juce::AudioBuffer<float> sidechain (2, caseSamples);
    sidechain.clear();

    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    struct CarelessValue
    {
        const char* label;
        float value;
        const char* typed; // else the value is sent as it is
    };
    const CarelessValue values[] = {
        { "NaN", nan, nullptr }, { "+inf", inf, nullptr }, { "-inf", -inf, nullptr }, { "-1", -1.0f, nullptr },
        { "2", 2.0f, nullptr },  { "typed nan", 0.0f, "nan" }, { "typed inf", 0.0f, "inf" },
        { "typed empty", 0.0f, "" }, { "typed abc", 0.0f, "abc" },
    };

    // Refreshes the host-side values first so that each case's before value is what the plug-in
    // holds after the settings above.
    syncFromPlugin (plugin);
    juce::Array<juce::var> cases;
    for (auto* parameter : plugin.getParameters())
    {
        // The framework's stand-ins for MIDI controllers are no parameters of the plug-in.
        if (! parameter->isAutomatable())
            continue;
        std::cerr << "careless values: " << parameter->getName (256) << std::endl;

        for (const auto& careless : values)
        {
            const auto before = parameter->getValue();
            // A typed text goes where a host's value field sends it: through the plug-in's text
            // parsing, and whatever comes out back to the plug-in as the new value.
            const auto sent = careless.typed != nullptr ? parameter->getValueForText (careless.typed) : careless.value;
            parameter->setValueNotifyingHost (sent);
            const auto rendered = processBlocks (plugin, playHead, settings.blockSize, input, sidechain, {});
            // Without this refresh, after would echo the value just sent rather than what the
            // plug-in kept.
            syncFromPlugin (plugin);

            auto object = std::make_unique<juce::DynamicObject>();
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                object->setProperty ("id", hosted->getParameterID());
            object->setProperty ("name", parameter->getName (256));
            object->setProperty ("steps", parameter->getNumSteps());
            object->setProperty ("discrete", parameter->isDiscrete());
            object->setProperty ("value", careless.label);
            object->setProperty ("before", before);
            object->setProperty ("sent", sent);
            object->setProperty ("after", parameter->getValue());
            object->setProperty ("finite", isFinite (rendered.output));
            cases.add (juce::var (object.release()));

            // With the transport stopped the controller hands the value to the plug-in at once,
            // so the next case starts from the value this one started from.
            parameter->setValueNotifyingHost (before);
        }
    }
    stopPlaying (plugin);

    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty ("cases", cases);
    return juce::var (root.release());
}

// Saves the plug-in's state, changes the given parameters, plays a run, restores the saved state
// and checks that both the state bytes and each changed parameter come back to where they were.
juce::var PluginHost::restoreAfterChanges (const RenderSettings& settings, juce::String& error)
{
    auto& plugin = *instance;
    TestPlayHead playHead (settings.tempo, settings.playing, settings.sampleRate);
    if (! startPlaying (plugin, settings, playHead, error))
        return {};

    const auto input = makeSignal (settings, juce::jmax (1, (int) std::ceil (settings.seconds * settings.sampleRate)), error);
    if (error.isNotEmpty())
        return {};
    juce::AudioBuffer<float> sidechain (2, input.getNumSamples());
    sidechain.clear();

    // Refreshes the host-side parameter values so the saved values recorded below match the saved
    // state.
    syncFromPlugin (plugin);
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);

    struct Changed
    {
        juce::String key;
        juce::AudioProcessorParameter* parameter;
        float saved;
    };
    std::vector<Changed> changed;
    // Keys that match no parameter are left out here; setParameters below then fails on them and
    // the run ends with that error.
    for (const auto& key : settings.parameters.getAllKeys())
        if (auto* parameter = findParameter (key))
            changed.push_back ({ key, parameter, parameter->getValue() });
    error = setParameters (settings.parameters);
    if (error.isNotEmpty())
        return {};
    // The output is thrown away; this run only lets the plug-in act on the changed values before
    // the restore.
    processBlocks (plugin, playHead, settings.blockSize, input, sidechain, {});

    plugin.setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock restored;
    plugin.getStateInformation (restored);
    stopPlaying (plugin);

    juce::Array<juce::var> parameters;
    for (const auto& c : changed)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("key", c.key);
        object->setProperty ("saved", c.saved);
        object->setProperty ("restored", c.parameter->getValue());
        parameters.add (juce::var (object.release()));
    }
    auto root = std::make_unique<juce::DynamicObject>();
    // Compares the bytes of the saved state with the state read back after restoring it.
    root->setProperty ("identical", saved == restored);
    root->setProperty ("parameters", parameters);
    return juce::var (root.release());
}

// Times the plug-in over the whole signal with thread and process CPU clocks and reports
// milliseconds of CPU per second of audio, along with the peak of the output.
juce::var PluginHost::measureCpu (const RenderSettings& settings, juce::String& error)
{
    auto& plugin = *instance;
    TestPlayHead playHead (settings.tempo, settings.playing, settings.sampleRate);
    if (! startPlaying (plugin, settings, playHead, error) || ! applySettings (settings, error))
        return {};

    const auto input = makeSignal (settings, (int) std::ceil (settings.seconds * settings.sampleRate), error);
    if (error.isNotEmpty())
        return {};
    const auto length = input.getNumSamples();
    const auto sidechain = makeSidechain (settings, length, error);
    if (error.isNotEmpty())
        return {};

    // The whole signal laid out as processBlocks lays out one block (main inputs, then the
    // sidechain), so that the timed loop holds nothing but the plug-in's calls.
    const auto mainIns = plugin.getMainBusNumInputChannels();
    const auto sidechainIns = plugin.getTotalNumInputChannels() - mainIns;
    const auto numChannels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    // The plug-in works in place on this buffer, so after the loop it holds the output rather than
    // the input.
    juce::AudioBuffer<float> audio (numChannels, length);
    audio.clear();
    for (int c = 0; c < mainIns; ++c)
        audio.copyFrom (c, 0, input, juce::jmin (c, input.getNumChannels() - 1), 0, length);
    for (int c = 0; c < sidechainIns && c < sidechain.getNumChannels(); ++c)
        audio.copyFrom (mainIns + c, 0, sidechain, c, 0, length);

    juce::MidiBuffer midi;
    double threadSeconds = 0.0, processSeconds = 0.0;
    int blocks = 0;
    {
        // Flushes denormals to zero only while timing, so tiny tails do not inflate the CPU
        // figures.
        const juce::ScopedNoDenormals noDenormals;
        const auto threadStart = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
        const auto processStart = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
        for (int start = 0; start < length; start += settings.blockSize, ++blocks)
        {
            const auto numSamples = juce::jmin (settings.blockSize, length - start);
            // This buffer borrows audio's channel pointers at offset start, allocating nothing, so
            // the timed loop measures the plug-in rather than copies.
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), numChannels, start, numSamples);
            midi.clear();
            plugin.processBlock (block, midi);
            playHead.advance (numSamples);
        }
        threadSeconds = cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - threadStart;
        processSeconds = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - processStart;
    }
    stopPlaying (plugin);

    // The peak covers only the main output channels, which hold the plug-in's output after the
    // in-place loop.
    const auto mainOuts = plugin.getMainBusNumOutputChannels();
    float peak = 0.0f;
    for (int c = 0; c < mainOuts; ++c)
        peak = juce::jmax (peak, audio.getMagnitude (c, 0, length));
    const auto audioSeconds = (double) length / settings.sampleRate;

    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty ("name", pluginDescription.name);
    root->setProperty ("format", pluginDescription.pluginFormatName);
    root->setProperty ("samples", length);
    root->setProperty ("blocks", blocks);
    root->setProperty ("cpuMs", threadSeconds * 1000.0);
    // 50 ms of thread CPU over 2 s of audio gives 25 ms per second, where 1000 would mean running
    // at real time.
    root->setProperty ("cpuMsPerSecond", audioSeconds > 0.0 ? threadSeconds * 1000.0 / audioSeconds : 0.0);
    // Every thread of the process over the same stretch: more than the line above when the
    // plug-in hands work to threads of its own while it plays.
    root->setProperty ("processCpuMsPerSecond", audioSeconds > 0.0 ? processSeconds * 1000.0 / audioSeconds : 0.0);
    root->setProperty ("peak", peak);
    root->setProperty ("finite", isFinite (audio));
    return juce::var (root.release());
}

// Checks that state survives a reload: the current state goes into a freshly loaded copy of the
// same plug-in, whose state is then read back and compared by size and by bytes.
juce::var PluginHost::roundTripState (const juce::String& bundleOrUri, juce::String& error)
{
    juce::MemoryBlock first, second;
    instance->getStateInformation (first);

    // The second host owns its own instance, which is destroyed when this function returns.
    PluginHost fresh;
    error = fresh.load (bundleOrUri);
    if (error.isNotEmpty())
        return {};
    // No prepareToPlay runs on the fresh instance, so this checks state alone, without processing.
    fresh.plugin().setStateInformation (first.getData(), (int) first.getSize());
    fresh.plugin().getStateInformation (second);

    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty ("firstSize", (int) first.getSize());
    root->setProperty ("secondSize", (int) second.getSize());
    root->setProperty ("identical", first == second);
    return juce::var (root.release());
}

} // namespace host
