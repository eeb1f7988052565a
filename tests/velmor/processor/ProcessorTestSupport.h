#pragma once

#include "harness/WaitUntil.h"
#include "support/ProcessorSignals.h"
#include "velmor/engine/VelmorAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <unistd.h>

namespace juce
{
// The framework's own message pump step; the tests run posted messages with it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace velmortest
{

// A transport the tests move by hand: tempo, play state and the position in samples, which
// advances with every rendered block while playing.
class ManualPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        if (hasTimeSignature)
            info.setTimeSignature (signature);
        info.setIsPlaying (playing);
        info.setTimeInSamples (samplePosition);
        info.setPpqPosition ((double) samplePosition / sampleRate * bpm / 60.0);
        return info;
    }

    double bpm = 120.0, sampleRate = 48000.0;
    bool playing = false;
    bool hasTimeSignature = true;
    TimeSignature signature { 4, 4 };
    juce::int64 samplePosition = 0;
};

// Runs what was posted to the message thread (the tests run on it), including a few rounds
// of the processors' request timers. A post may take a moment to reach the queue, so an
// empty queue is polled a few times before giving up; timers keep posting, so it stops
// after a while in any case.
inline void dispatchMessages()
{
    juce::MessageManager::getInstance();
    constexpr juce::uint32 longestMs = 60;
    const auto end = juce::Time::getMillisecondCounter() + longestMs;
    for (int idle = 0; idle < 20 && juce::Time::getMillisecondCounter() < end;)
    {
        if (juce::dispatchNextMessageOnSystemQueue (true))
            idle = 0;
        else
        {
            ++idle;
            juce::Thread::sleep (1);
        }
    }
}

using editortest::waitUntil;

// Runs the messages posted so far: a marker posted now runs after them (the queue keeps its
// order). False when the marker had not run by the deadline.
inline bool runPostedMessages()
{
    auto done = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    return waitUntil ([done] { return done->load(); });
}

// The editor's changes of the edit mode and of the shown side are posted: these run the posted
// messages and say whether the change was made. (Waiting for the state alone would pass at once
// when the mode already is the one asked for, before the posted change has run.)
inline bool setEditMode (EditorLink& link, int mode)
{
    link.setEditModeAsync (mode);
    return runPostedMessages() && link.editMode() == mode;
}

inline bool showSendPattern (EditorLink& link, bool send)
{
    link.showSendPatternAsync (send);
    return waitUntil ([&link, send] { return link.showingSend() == send; });
}

// Counts the change messages a broadcaster delivers.
struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

inline void setParameter (VelmorAudioProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

inline float getParameter (VelmorAudioProcessor& processor, const juce::String& id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

struct Rendered
{
    juce::AudioBuffer<float> audio;
    std::vector<std::pair<int, juce::MidiMessage>> midi; // absolute sample, message
};

// Runs the input through the processor in blocks, with the sidechain channels (if any)
// after the main ones, and MIDI events at absolute sample positions.
inline Rendered render (VelmorAudioProcessor& processor, const juce::AudioBuffer<float>& input, int blockSize,
                        const std::vector<std::pair<int, juce::MidiMessage>>& midiIn = {},
                        ManualPlayHead* playHead = nullptr, const juce::AudioBuffer<float>* sidechain = nullptr)
{
    const auto mainIn = processor.getMainBusNumInputChannels();
    const auto sidechainIn = processor.getTotalNumInputChannels() - mainIn;
    const auto mainOut = processor.getMainBusNumOutputChannels();
    const auto channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    const auto length = input.getNumSamples();

    Rendered result;
    result.audio.setSize (mainOut, length);
    juce::AudioBuffer<float> blockBuffer (channels, blockSize);
    juce::MidiBuffer midi;
    size_t nextEvent = 0;
    for (int start = 0; start < length; start += blockSize)
    {
        const auto n = juce::jmin (blockSize, length - start);
        blockBuffer.setSize (channels, n, false, false, true);
        blockBuffer.clear();
        for (int c = 0; c < mainIn; ++c)
            blockBuffer.copyFrom (c, 0, input, juce::jmin (c, input.getNumChannels() - 1), start, n);
        if (sidechain != nullptr)
            for (int c = 0; c < sidechainIn; ++c)
                blockBuffer.copyFrom (mainIn + c, 0, *sidechain, juce::jmin (c, sidechain->getNumChannels() - 1), start, n);
        midi.clear();
        while (nextEvent < midiIn.size() && midiIn[nextEvent].first < start + n)
        {
            midi.addEvent (midiIn[nextEvent].second, midiIn[nextEvent].first - start);
            ++nextEvent;
        }
        processor.processBlock (blockBuffer, midi);
        for (const auto metadata : midi)
            result.midi.emplace_back (start + metadata.samplePosition, metadata.getMessage());
        for (int c = 0; c < mainOut; ++c)
            result.audio.copyFrom (c, start, blockBuffer, c, 0, n);
        if (playHead != nullptr && playHead->playing)
            playHead->samplePosition += n;
    }
    return result;
}

// Plays one block of silence on a playing 120 bpm transport that ends at position, so the
// processor's transport stands there when the block returns.
inline void playUpTo (VelmorAudioProcessor& processor, ManualPlayHead& playHead, juce::int64 position)
{
    constexpr int blockSize = 64;
    playHead.playing = true;
    playHead.samplePosition = position - blockSize;
    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();
    render (processor, silence, blockSize, {}, &playHead);
}

// A stroke of the sequencer's tool at x (pixels of a 480 x 240 view, y in the middle): a new
// cell of the chosen shape (at first a falling ramp) in the step there, rendered.
inline void paintSequencerStep (EditorLink& link, double x)
{
    link.setSequencerBounds ({ 0, 0, 480, 240 });
    link.sequencerMouseDown ({ x, 120.0 });
    link.sequencerMouseUp ({ x, 120.0 });
}

inline bool playsPattern (VelmorAudioProcessor& processor, int number)
{
    return processor.editorLink().currentPatternIndex() == number - 1;
}

inline const Pattern& currentReverbPattern (const EditorLink& link)
{
    return link.bankPattern (link.currentPatternIndex());
}

// The send bank follows the reverb bank's index 12 on.
inline const Pattern& currentSendPattern (const EditorLink& link)
{
    return link.bankPattern (VelmorAudioProcessor::numBankPatterns + link.currentPatternIndex());
}

// Where an impulse in the first sample leaves a run of bypassed blocks of blockSize: bypassing
// delays the input by the audio trigger's look-ahead line, so this is the line's length (-1:
// not within samples).
inline int bypassedImpulseDelay (VelmorAudioProcessor& processor, int blockSize, int samples)
{
    juce::AudioBuffer<float> block (processor.getTotalNumInputChannels(), blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < samples; start += blockSize)
    {
        block.clear();
        if (start == 0)
            block.setSample (0, 0, 1.0f);
        processor.processBlockBypassed (block, midi);
        for (int i = 0; i < blockSize; ++i)
            if (block.getSample (0, i) != 0.0f)
                return start + i;
    }
    return -1;
}

// How much later than it came in an impulse of 0.5 (too small for a hit) leaves the processor
// while the audio trigger's detection signal is monitored: the monitor line's length (-1: not
// within 1024 samples, or changed on its way).
inline int monitoredImpulseDelay (VelmorAudioProcessor& processor, int blockSize)
{
    constexpr int at = 100, length = 1024;
    processor.setMonitor (Monitor::audioTrigger);
    juce::AudioBuffer<float> input (2, length);
    input.clear();
    input.setSample (0, at, 0.5f);
    const auto output = render (processor, input, blockSize).audio;
    processor.setMonitor (Monitor::none);
    for (int i = 0; i < length; ++i)
        if (output.getSample (0, i) != 0.0f)
            return output.getSample (0, i) == 0.5f ? i - at : -1;
    return -1;
}

// The folder of this test process's response files. Test processes run side by side and
// rewrite files of the same names: a shared folder would let one process load a file that
// another has just deleted or half written, and hear the default response instead. A process
// forked from this one runs the same exit code: only the one that made the folder removes it.
inline const juce::File& responseFolder()
{
    struct Folder
    {
        Folder() { file.createDirectory(); }
        ~Folder()
        {
            if (getpid() == owner)
                file.deleteRecursively();
        }
        const pid_t owner = getpid();
        const juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                    .getChildFile ("velmor-processor-tests-" + juce::String ((int) owner));
    };
    static const Folder folder;
    return folder.file;
}

// A response of single impulses: channel c (in file order L, LtoR, RtoL, R for four channels)
// holds `amplitude` at offsets[c] and zeros elsewhere.
inline juce::File writeImpulseFile (const juce::String& name, const std::vector<int>& offsets, float amplitude,
                                    double sampleRate)
{
    auto file = responseFolder().getChildFile (name);
    file.deleteFile();

    int length = 0;
    for (auto offset : offsets)
        length = juce::jmax (length, offset + 1);
    juce::AudioBuffer<float> audio ((int) offsets.size(), length);
    audio.clear();
    for (size_t c = 0; c < offsets.size(); ++c)
        audio.setSample ((int) c, offsets[c], amplitude);

    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return {};
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, length);
    return file;
}

// Whether a block of silence starts a reload of the response, which runIRLoadJob then
// finishes on this thread: the response's version moves.
inline bool blockStartsAReload (VelmorAudioProcessor& processor, int blockSize)
{
    const auto versionBefore = processor.editorLink().response()->version;
    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();
    render (processor, silence, blockSize);
    processor.runIRLoadJob();
    return processor.editorLink().response()->version != versionBefore;
}

using testsupport::noise;

// The processor with the response cuts out of the way, so a delta response passes the
// send signal unchanged.
inline void openSendPath (VelmorAudioProcessor& processor)
{
    setParameter (processor, "irlowcut", 20.0f);
    setParameter (processor, "irhighcut", 20000.0f);
}

} // namespace velmortest
