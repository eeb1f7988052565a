// Velmor's processor as it stands, recorded: four scenes, one for each way the envelope and
// the engines are driven (MIDI notes, audio hits, a pattern switch, a response reload), each
// played through the processor's host-facing interface alone (a state document, parameter
// values, a play head, audio and MIDI blocks) and compared bit for bit with a recording of
// the code that the processor's reorganisation into units started from. A move that changes
// a sample, a MIDI event or a byte of the saved state shows here.
//
// A recording holds, per scene: digests of the output in segments of 4096 frames (64-bit
// FNV-1a over the bit patterns of the left and the right sample of each frame), the output's
// peak and RMS (so that a reader sees what the digests stand for), the MIDI output as text
// ("sample:status data1 data2", hex), and the size and digest of the saved state. The reload
// scene's state names a temporary file: its path becomes "@response@" (with the length field
// written for that text) before the digest.
//
// A scene that differs prints its present recording in the table's own form. Record again only
// a change the review agreed to: run the scenes on the commit before and after with
//   VELMOR_CHARACTERIZATION_OUT=<folder> build/test/tests/VelmorTests --gtest_filter='*Characterization*'
// which writes each scene's output (<scene>.wav, 32-bit float), MIDI (<scene>.midi.txt) and
// state (<scene>.state.xml) into the folder, compare the two folders, then paste the printed
// rows below; do the same with build/tsan/tests/VelmorTests for the thread-sanitizer digests.
// The digests hold for this machine kind: the convolver picks its AVX2/FMA kernel by processor,
// and the FFT library its vector code, so on another processor compare the written files before
// recording again.

#include "support/ProcessorSignals.h"
#include "tests/common/ScopedConfigHome.h"
#include "velmor/engine/VelmorAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int segmentFrames = 4096;
constexpr int outputChannels = 2;

using MidiList = std::vector<std::pair<int, juce::MidiMessage>>; // absolute sample, message

// The output's last bits differ between the two test builds: the address-sanitizer build
// compiles at -O1, the thread-sanitizer build at -O2, and the convolver's AVX2/FMA kernel fuses
// its multiply-adds differently at the two levels. Each build has its digests; the rest is the
// same in both. Any other build compares everything but the digests.
struct Recording
{
    std::string segmentsAddressBuild;
    std::string segmentsThreadBuild;
    std::string level;
    std::string midi;
    std::string state;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr std::string Recording::*segmentsOfThisBuild = &Recording::segmentsAddressBuild;
#elif defined(__SANITIZE_THREAD__)
constexpr std::string Recording::*segmentsOfThisBuild = &Recording::segmentsThreadBuild;
#else
constexpr std::string Recording::*segmentsOfThisBuild = nullptr;
#endif

//==============================================================================
class Digest
{
public:
    void add (const void* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
        {
            value ^= static_cast<const uint8_t*> (data)[i];
            value *= 0x100000001b3ull;
        }
    }

    std::string text() const
    {
        char buffer[17];
        std::snprintf (buffer, sizeof (buffer), "%016" PRIx64, value);
        return buffer;
    }

private:
    uint64_t value = 0xcbf29ce484222325ull;
};

std::string segmentDigests (const juce::AudioBuffer<float>& audio)
{
    std::string text;
    for (int start = 0; start < audio.getNumSamples(); start += segmentFrames)
    {
        Digest digest;
        for (int i = start; i < juce::jmin (start + segmentFrames, audio.getNumSamples()); ++i)
            for (int c = 0; c < outputChannels; ++c)
            {
                const auto sample = audio.getSample (c, i);
                uint32_t bits;
                std::memcpy (&bits, &sample, sizeof (bits));
                digest.add (&bits, sizeof (bits));
            }
        text += (text.empty() ? "" : " ") + digest.text();
    }
    return text;
}

std::string levelSummary (const juce::AudioBuffer<float>& audio)
{
    double peak = 0.0, sumOfSquares = 0.0;
    for (int c = 0; c < outputChannels; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto sample = (double) audio.getSample (c, i);
            peak = std::max (peak, std::abs (sample));
            sumOfSquares += sample * sample;
        }
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), "peak %.5g rms %.5g", peak,
                   std::sqrt (sumOfSquares / (outputChannels * audio.getNumSamples())));
    return buffer;
}

std::string midiText (const MidiList& midi)
{
    std::string text;
    for (const auto& [sample, message] : midi)
    {
        text += (text.empty() ? "" : " ") + std::to_string (sample) + ":";
        for (int i = 0; i < message.getRawDataSize(); ++i)
        {
            char byte[4];
            std::snprintf (byte, sizeof (byte), i == 0 ? "%02x" : " %02x", message.getRawData()[i]);
            text += byte;
        }
    }
    return text;
}

// The state blob is "VC2!", the text's length (32 bits, little endian), the text and a zero.
juce::String stateText (const juce::MemoryBlock& state)
{
    const auto* bytes = static_cast<const char*> (state.getData());
    if (state.getSize() < 9 || std::memcmp (bytes, "VC2!", 4) != 0)
        return {};
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length + 9 != state.getSize() || bytes[8 + length] != 0)
        return {};
    return juce::String::fromUTF8 (bytes + 8, (int) length);
}

// The state's text with a temporary file's path (if any) replaced by "@response@".
juce::String comparableStateText (const juce::MemoryBlock& state, const juce::String& responsePath)
{
    const auto text = stateText (state);
    return responsePath.isEmpty() ? text : text.replace (responsePath, "@response@");
}

// Size and digest of the blob that holds the comparable text.
std::string stateSummary (const juce::MemoryBlock& state, const juce::String& responsePath)
{
    const auto text = comparableStateText (state, responsePath);
    if (text.isEmpty())
        return "not a state blob: " + std::to_string (state.getSize()) + " bytes";

    const auto utf8 = text.toStdString();
    const auto size = (uint32_t) utf8.size();
    uint8_t length[4];
    for (int i = 0; i < 4; ++i)
        length[i] = (uint8_t) (size >> (8 * i));
    Digest digest;
    digest.add ("VC2!", 4);
    digest.add (length, sizeof (length));
    digest.add (utf8.data(), utf8.size() + 1);
    return std::to_string (utf8.size() + 9) + " " + digest.text();
}

//==============================================================================
// A host's transport: tempo, a 3/4 or 4/4 bar, play state, the position in samples and an
// optional loop. The shared test play head has no loop; this one, like a host that does not
// split blocks at the loop end, lets the block that crosses the end play on and starts the
// next one at the loop start plus what it overshot.
class HostPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { beatsPerBar, 4 });
        info.setIsPlaying (playing);
        info.setTimeInSamples (samplePosition);
        info.setPpqPosition (ppqAt (samplePosition));
        if (loopEnd > loopStart)
        {
            info.setIsLooping (true);
            info.setLoopPoints (LoopPoints { ppqAt (loopStart), ppqAt (loopEnd) });
        }
        return info;
    }

    void advance (int frames)
    {
        if (! playing)
            return;
        samplePosition += frames;
        if (loopEnd > loopStart && samplePosition >= loopEnd)
            samplePosition = loopStart + samplePosition - loopEnd;
    }

    double bpm = 120.0;
    int beatsPerBar = 4;
    bool playing = false;
    juce::int64 samplePosition = 0, loopStart = 0, loopEnd = 0;

private:
    double ppqAt (juce::int64 sample) const { return (double) sample / sampleRate * bpm / 60.0; }
};

//==============================================================================
// Patterns as the state document writes them: x, y, tension, shape, clear-tails flag.
// Curve, S-curve, half sine and curve again, with bends.
constexpr const char* curves = "0 0.1 0.4 1 0 0.25 0.8 -0.5 2 0 0.5 0.3 0 8 0 0.75 0.9 0.3 1 0 ";
// A curve, then a triangle wave of 51 straight half periods (n = 100 x 0.5^2 + 1 = 26, 2n - 1).
constexpr const char* triangles = "0 0.6 0 1 0 0.4 0.05 0.2 1 0 0.7 0.5 0.5 5 0 ";
// A curve, a hold, a wave, stairs and smooth stairs; entering the hold at 0.3 and the stairs at
// 0.6 clears the tails.
constexpr const char* steps = "0 0 0 1 0 0.3 1 0 0 1 0.35 0.2 0.3 4 0 0.6 0.7 -0.6 6 1 0.8 0.1 0.2 7 0 ";
// One pulse, then twenty (100 x 0.45^2).
constexpr const char* pulses = "0 0.2 0 3 0 0.5 0.8 0.45 3 0 ";
// Two sequencer cells: a full cell and a flipped ramp with tensions and skew.
constexpr const char* cells = "5 5 0 0 0 0.25 0.2 1 0 0 0\n2 2 0 1 0.25 0.5 0 0.8 0.3 -0.2 0.1\n";

using Attributes = std::vector<std::pair<const char*, juce::var>>;
using Values = std::vector<std::pair<const char*, float>>;

// A state document as a host or a program gives it; parameters it leaves out take their defaults.
juce::String stateDocument (const Attributes& attributes, const Values& parameters)
{
    juce::XmlElement document ("PluginState");
    document.setAttribute ("version", "1.4.0");
    for (const auto& [name, value] : attributes)
        document.setAttribute (name, value.toString());
    auto* tree = document.createNewChildElement ("PARAMETERS");
    for (const auto& [id, value] : parameters)
    {
        auto* element = tree->createNewChildElement ("PARAM");
        element->setAttribute ("id", id);
        element->setAttribute ("value", value);
    }
    return document.toString();
}

juce::MidiMessage noteOn (int channel, int note, int velocity)
{
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
}

// Main input (channels 0, 1) and sidechain (2, 3): noise at the given levels.
juce::AudioBuffer<float> inputOf (int frames, int seed, float mainGain, float sidechainGain = 0.0f)
{
    auto input = testsupport::noise (4, frames, seed);
    for (int c = 0; c < 4; ++c)
        input.applyGain (c, 0, frames, c < 2 ? mainGain : sidechainGain);
    return input;
}

// Writes 32-bit float samples, so that what is read back is bit for bit what was written.
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    ASSERT_NE (writer, nullptr) << file.getFullPathName();
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// A four-channel (true-stereo) response of decaying noise, 0.2 s at the test's rate: the
// direct paths at full level, the cross paths at half.
juce::File writeResponse (const juce::File& folder)
{
    constexpr int length = 9600;
    juce::AudioBuffer<float> audio (4, length);
    juce::Random random (21);
    for (int c = 0; c < 4; ++c)
    {
        auto envelope = c == 0 || c == 3 ? 1.0f : 0.5f;
        for (int i = 0; i < length; ++i)
        {
            audio.setSample (c, i, (random.nextFloat() - 0.5f) * envelope);
            envelope *= 0.9995f;
        }
    }
    const auto file = folder.getChildFile ("response.wav");
    writeWav (file, audio);
    return file;
}

//==============================================================================
struct Take
{
    juce::AudioBuffer<float> audio;
    MidiList midi;
    juce::MemoryBlock state;
    juce::String responsePath; // a temporary file the state names, if any
};

// One processor as a host drives it: restored from a document before it is prepared, then
// fed blocks. Between blocks it does what a host's message thread may do at that moment: the
// reload a block started is carried to its end (by this thread, or by waiting for the pool's
// worker that took it), so the next block finds the standby engine ready whatever the
// machine's speed, and what the block asked of the message thread is handled.
class Session
{
public:
    Session (const juce::String& document, int blockSizeToUse, HostPlayHead* head = nullptr)
        : blockSize (blockSizeToUse), playHead (head)
    {
        const auto text = document.toStdString();
        processor.setStateInformation (text.data(), (int) text.size());
        processor.setPlayHead (playHead);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    void setParameter (const juce::String& id, float plainValue)
    {
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
                ranged != nullptr && ranged->paramID == id)
            {
                ranged->setValueNotifyingHost (ranged->convertTo0to1 (plainValue));
                return;
            }
        ADD_FAILURE() << "no parameter " << id;
    }

    // beforeBlock runs with the block's number before the block is rendered.
    Take play (const juce::AudioBuffer<float>& input, const MidiList& midiIn,
               const std::function<void (int block)>& beforeBlock = {})
    {
        const auto frames = input.getNumSamples();
        const auto channels = processor.getTotalNumInputChannels();
        Take take;
        take.audio.setSize (outputChannels, frames);
        juce::AudioBuffer<float> block (juce::jmax (channels, outputChannels), blockSize);
        juce::MidiBuffer midi;
        size_t nextEvent = 0;
        for (int start = 0, index = 0; start < frames; start += blockSize, ++index)
        {
            if (beforeBlock)
                beforeBlock (index);
            const auto n = juce::jmin (blockSize, frames - start);
            block.setSize (block.getNumChannels(), n, false, false, true);
            block.clear();
            for (int c = 0; c < channels; ++c)
                block.copyFrom (c, 0, input, c, start, n);
            midi.clear();
            while (nextEvent < midiIn.size() && midiIn[nextEvent].first < start + n)
            {
                midi.addEvent (midiIn[nextEvent].second, midiIn[nextEvent].first - start);
                ++nextEvent;
            }
            processor.processBlock (block, midi);
            for (const auto metadata : midi)
                take.midi.emplace_back (start + metadata.samplePosition, metadata.getMessage());
            for (int c = 0; c < outputChannels; ++c)
                take.audio.copyFrom (c, start, block, c, 0, n);
            if (playHead != nullptr)
                playHead->advance (n);

            processor.runIRLoadJob();
            processor.handlePendingRequests();
        }
        processor.getStateInformation (take.state);
        return take;
    }

    const testsupport::ScopedConfigHome configHome { "Velmor" };
    VelmorAudioProcessor processor;

private:
    const int blockSize;
    HostPlayHead* playHead;
};

int countNoteOns (const MidiList& midi)
{
    return (int) std::count_if (midi.begin(), midi.end(), [] (const auto& event) { return event.second.isNoteOn(); });
}

//==============================================================================
// MIDI mode, transport stopped at 100 bpm: one-shot cycles of half a beat (14400 samples)
// from "phase" 0.25, restarted by notes on channel 1, parked between them; a note on channel
// 10 selects pattern 3 with a restart that waits for the switch; the reverb level leaves as
// controller 7 on channel 3, bipolar, once per 2048-sample block.
Take midiNotes()
{
    HostPlayHead playHead;
    playHead.bpm = 100.0;
    Session session (stateDocument ({ { "currpattern", 1 }, { "triggerChn", 9 }, { "midiTriggerChn", 0 },
                                      { "outputCC", 8 }, { "outputCCChan", 2 }, { "bipolarCC", 1 },
                                      { "dualSmooth", 1 }, { "dualTension", 1 }, { "alwaysPlaying", 0 },
                                      { "pattern0", curves }, { "sendpattern0", triangles },
                                      { "pattern2", steps }, { "sendpattern2", pulses } },
                                    { { "trigger", 1.0f }, { "sync", 6.0f }, { "phase", 0.25f },
                                      { "min", 0.1f }, { "max", 0.9f }, { "revoffset", 0.05f },
                                      { "sendoffset", -0.1f }, { "attack", 0.3f }, { "release", 0.5f },
                                      { "tension", 0.3f }, { "tensionatk", -0.4f }, { "tensionrel", 0.6f },
                                      { "reverb", 0.5f }, { "send", 0.55f }, { "drywet", 0.5f },
                                      { "width", 1.3f }, { "predelay", 12.0f }, { "irlowcut", 200.0f },
                                      { "irlowcutslope", 2.0f }, { "irhighcut", 9000.0f },
                                      { "irhighcutslope", 1.0f } }),
                     2048, &playHead);
    const MidiList midi {
        { 3000, noteOn (1, 60, 100) },
        { 9000, juce::MidiMessage::noteOff (1, 60) },
        { 20000, noteOn (1, 64, 90) },
        { 26000, noteOn (1, 64, 0) }, // a note-off in note-on form: no restart
        { 31000, juce::MidiMessage::controllerEvent (1, 7, 100) },
        { 40000, noteOn (10, 62, 100) },
        { 40000, noteOn (1, 60, 100) },
        { 52000, noteOn (10, 60, 0) }, // selects nothing
        { 55000, noteOn (1, 67, 80) },
    };
    auto take = session.play (inputOf (30 * 2048, 1, 0.6f), midi);

    // One controller per block and no note passes through.
    EXPECT_EQ (take.midi.size(), 30u);
    EXPECT_EQ (countNoteOns (take.midi), 0);
    EXPECT_TRUE (stateText (take.state).contains ("currpattern=\"3\"")) << "the note on channel 10 selects pattern 3";
    return take;
}

// Audio mode, transport playing at 128 bpm: bursts at 5000, 17000, 40000 and 52000 restart a
// cycle of half a second ("rate" 2 Hz) unless one is still running (hits ignored while
// playing); each burst sends note 60 one latency (192 samples) plus "offset" 0.25 x 4 ms
// (48 samples) after the detecting sample, and its note-off 100 ms (4800 samples) after that.
// The detector fires on a burst's second sample: at a quarter of the rate the 12 kHz low-pass
// lets 0.29 of a step's first sample through (b0 = (1 + a1 + a2) / 4 with a1 = 0, a2 = 0.17).
// Both envelope followers move the levels (the send's from the sidechain) and the band split
// keeps lows and highs dry.
Take audioHits()
{
    HostPlayHead playHead;
    playHead.bpm = 128.0;
    playHead.playing = true;
    Session session (stateDocument ({ { "currpattern", 1 }, { "outputATMIDI", 61 }, { "audioIgnoreHitsWhilePlaying", 1 },
                                      { "sendenvSidechain", 1 }, { "revenvAutoRel", 0 }, { "sendenvAutoRel", 1 },
                                      { "dualSmooth", 0 }, { "pattern0", curves }, { "sendpattern0", triangles } },
                                    { { "trigger", 2.0f }, { "algo", 0.0f }, { "threshold", 0.5f }, { "sense", 0.9f },
                                      { "lowcut", 60.0f }, { "highcut", 12000.0f }, { "offset", 0.25f },
                                      { "sync", 0.0f }, { "rate", 2.0f }, { "revenvon", 1.0f },
                                      { "revenvamt", -0.8f }, { "revenvthresh", 0.05f }, { "revenvatk", 0.01f },
                                      { "revenvrel", 0.1f }, { "sendenvon", 1.0f }, { "sendenvamt", 1.5f },
                                      { "split_low", 150.0f }, { "split_high", 6000.0f }, { "split_slope", 1.0f },
                                      { "reverb", 0.5f }, { "send", 0.55f }, { "drywet", 0.4f },
                                      { "smooth", 0.2f } }),
                     480, &playHead);
    auto input = inputOf (125 * 480, 2, 0.05f, 0.3f);
    for (const auto at : { 5000, 17000, 40000, 52000 })
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (input.getWritePointer (c) + at, 0.9f, 200);
    auto take = session.play (input, {});

    std::vector<int> noteOns;
    for (const auto& [sample, message] : take.midi)
        if (message.isNoteOn())
            noteOns.push_back (sample);
    EXPECT_EQ (noteOns, (std::vector<int> { 5241, 17241, 40241, 52241 }));
    EXPECT_EQ (session.processor.getLatencySamples(), 192);
    return take;
}

// Sync mode, transport playing at 120 bpm in 3/4 from half a beat, looping beats 1 to 2.5:
// the "pattern" parameter asks for pattern 5 (clear-tails points) in block 20, which waits
// for the next beat ("patsync" one beat); a note C on channel 10 switches back to pattern 1 the
// same way; "reverb" moves in block 100 and pattern 5's points are rescaled to it. The saved
// "alwaysPlaying" is off: Sync mode turns it off.
Take patternSwitch()
{
    HostPlayHead playHead;
    playHead.beatsPerBar = 3;
    playHead.playing = true;
    playHead.samplePosition = 12000;
    playHead.loopStart = 24000;
    playHead.loopEnd = 60000;
    Session session (stateDocument ({ { "currpattern", 1 }, { "triggerChn", 9 }, { "alwaysPlaying", 1 },
                                      { "dualTension", 0 }, { "pattern0", curves }, { "sendpattern0", triangles },
                                      { "pattern4", steps }, { "sendpattern4", pulses }, { "seqcells", cells } },
                                    { { "trigger", 0.0f }, { "sync", 7.0f }, { "patsync", 3.0f }, { "phase", 0.1f },
                                      { "predelayusesync", 1.0f }, { "predelaysync", 5.0f }, { "drywet", 0.7f },
                                      { "tsenabled", 0.0f }, { "width", 0.6f }, { "reverb", 0.5f },
                                      { "send", 0.55f }, { "smooth", 0.3f } }),
                     256, &playHead);
    auto take = session.play (inputOf (240 * 256, 4, 0.5f), { { 34000, noteOn (10, 60, 100) } },
                              [&session] (int block)
                              {
                                  if (block == 20)
                                      session.setParameter ("pattern", 5.0f);
                                  if (block == 100)
                                      session.setParameter ("reverb", 0.35f);
                              });

    EXPECT_TRUE (stateText (take.state).contains ("currpattern=\"1\"")) << "the note switches back to pattern 1";
    EXPECT_TRUE (stateText (take.state).contains ("alwaysPlaying=\"0\""));
    return take;
}

// Free mode at 3 Hz without a play head: block 10 chooses a true-stereo response file, which
// the next block primes and crossfades in over 2400 samples; block 60, after the quarter-second
// cooldown, reshapes it (gain -6 dB, reversed), which crossfades in the same way.
Take responseReload()
{
    Session session (stateDocument ({ { "currpattern", 1 }, { "pattern0", curves }, { "sendpattern0", triangles } },
                                    { { "trigger", 3.0f }, { "sync", 0.0f }, { "rate", 3.0f }, { "drywet", 0.6f },
                                      { "irlowcut", 20.0f }, { "reverb", 0.5f }, { "send", 0.55f } }),
                     512);
    const auto response = writeResponse (session.configHome.folder);
    const auto defaultTail = session.processor.getTailLengthSeconds();
    auto take = session.play (inputOf (120 * 512, 5, 0.5f), {},
                              [&] (int block)
                              {
                                  if (block == 10)
                                      session.processor.setIRFile (response.getFullPathName());
                                  if (block == 60)
                                  {
                                      session.setParameter ("irgain", -6.0f);
                                      session.setParameter ("irreverse", 1.0f);
                                  }
                              });
    take.responsePath = response.getFullPathName();

    // The response heard at the end is the file's (0.2 s at most), not the default.
    EXPECT_GT (defaultTail, 0.2);
    EXPECT_LE (session.processor.getTailLengthSeconds(), 0.2);
    return take;
}

//==============================================================================
struct Scene
{
    const char* name;
    Take (*play)();
    Recording recorded;
};

std::ostream& operator<< (std::ostream& stream, const Scene& scene)
{
    return stream << scene.name;
}

void writeFiles (const juce::File& folder, const char* name, const Take& take)
{
    folder.createDirectory();
    writeWav (folder.getChildFile (juce::String (name) + ".wav"), take.audio);
    folder.getChildFile (juce::String (name) + ".midi.txt").replaceWithText (midiText (take.midi) + "\n");
    folder.getChildFile (juce::String (name) + ".state.xml")
        .replaceWithText (comparableStateText (take.state, take.responsePath));
}

// A C++ string literal of the text, cut at blanks into lines of at most 100 columns.
std::string literal (const std::string& text, const std::string& indent)
{
    constexpr size_t width = 100;
    std::string result, line;
    size_t position = 0;
    do
    {
        auto end = text.find (' ', position);
        end = end == std::string::npos ? text.size() : end + 1;
        const auto word = text.substr (position, end - position);
        if (! line.empty() && indent.size() + line.size() + word.size() + 2 > width)
        {
            result += (result.empty() ? "" : "\n" + indent) + "\"" + line + "\"";
            line.clear();
        }
        line += word;
        position = end;
    } while (position < text.size());
    return result + (result.empty() ? "" : "\n" + indent) + "\"" + line + "\"";
}

std::string asRow (const char* name, const Recording& r)
{
    const std::string indent (8, ' ');
    return std::string ("    { \"") + name + "\", " + name + ",\n      { " + literal (r.segmentsAddressBuild, indent)
           + ",\n" + indent + literal (r.segmentsThreadBuild, indent) + ",\n" + indent + literal (r.level, indent)
           + ",\n" + indent + literal (r.midi, indent) + ",\n" + indent + literal (r.state, indent) + " } },\n";
}

class VelmorAudioProcessorCharacterization : public testing::TestWithParam<Scene>
{
};

TEST_P (VelmorAudioProcessorCharacterization, MatchesTheRecording)
{
    const auto& scene = GetParam();
    const auto take = scene.play();
    auto present = scene.recorded;
    present.level = levelSummary (take.audio);
    present.midi = midiText (take.midi);
    present.state = stateSummary (take.state, take.responsePath);
    if (segmentsOfThisBuild != nullptr)
        present.*segmentsOfThisBuild = segmentDigests (take.audio);

    if (const auto* folder = std::getenv ("VELMOR_CHARACTERIZATION_OUT"))
        writeFiles (juce::File (folder), scene.name, take);

    if (segmentsOfThisBuild != nullptr)
        EXPECT_EQ (present.*segmentsOfThisBuild, scene.recorded.*segmentsOfThisBuild) << "output samples";
    EXPECT_EQ (present.level, scene.recorded.level) << "output level";
    EXPECT_EQ (present.midi, scene.recorded.midi) << "MIDI output";
    EXPECT_EQ (present.state, scene.recorded.state) << "saved state";
    if (HasFailure())
        std::cout << "The scene's present recording:\n" << asRow (scene.name, present);
    else if (segmentsOfThisBuild == nullptr)
        GTEST_SKIP() << "level, MIDI and state match; this build has no digests of the samples";
}

// Recorded from the processor before its reorganisation into units.
const Scene scenes[] = {
    { "midiNotes", midiNotes,
      { "fcabf0c42f2652b8 9a64a3a9deac3a42 684977b42bd04548 d829c9654e078d3e 6d7b2371df7f2164 "
        "8b7229ef2f59789d b98f2ffc04c2e0bb fe2b4a699d5a5a40 ca65018e0a95eb37 8c59bdf9df217631 "
        "6ae02414d8eab5d8 36f9fe5e876c66af a86e0df56e96558d d56544d871b60213 e77fba703b159d31",
        "b41ce37b92cb9c80 c8df049e489e6cc3 4386c34fb6447dbe b573906798a10e69 7a6299deba25f16e "
        "0ed4edd25a63e44d 8d3ccf0792a0d80a 6d714405d7b23885 8c3a67778457ded7 13f9ca3644244b14 "
        "4bbfe2c67f2ea201 b014af3c0cabd423 b7c2ee0821b515e6 e3e285a5e8dc0a65 1f945aee5b55199d",
        "peak 0.24785 rms 0.12254",
        "0:b2 07 40 2048:b2 07 65 4096:b2 07 72 6144:b2 07 06 8192:b2 07 18 10240:b2 07 11 "
        "12288:b2 07 7a 14336:b2 07 0c 16384:b2 07 2a 18432:b2 07 19 20480:b2 07 03 22528:b2 07 04 "
        "24576:b2 07 16 26624:b2 07 19 28672:b2 07 7f 30720:b2 07 73 32768:b2 07 26 34816:b2 07 24 "
        "36864:b2 07 08 38912:b2 07 7a 40960:b2 07 02 43008:b2 07 0b 45056:b2 07 10 47104:b2 07 10 "
        "49152:b2 07 2a 51200:b2 07 35 53248:b2 07 38 55296:b2 07 37 57344:b2 07 19 59392:b2 07 14",
        "5493 fb7ffc31beecae31" } },
    { "audioHits", audioHits,
      { "f6ee18aaeffb34f5 92821bf96a81ccf9 4f99ea448f7512e8 c82307b26ab3b7d4 a0080265978da90f "
        "0d6896a34ba5462d c8a2a825b1d36407 9ad3a97e4aeb51f8 2e162409071085a3 b65fe9109c0127f3 "
        "b79fe20947ec485f e4ecffc75261d750 9ff0850ac7285f85 42e364b9f9aad04c 3d542b9d777028b4",
        "f8e765d7b93ec699 431e874bbc22ba3c b7b41cee84510746 3d8f0165c026f6c3 c55465aaeb05c4ac "
        "7dab626190a18e02 19771a4dc43118ca 6e223e54c81d383c dfe7dee58935df86 596518782ad5aee6 "
        "35f7d2cd36aae3e8 2d87d80583197652 fb79ab01c27a2d05 1715b5e64f65fda7 3d542b9d777028b4",
        "peak 1.5323 rms 0.10034",
        "5241:90 3c 63 10041:80 3c 00 17241:90 3c 63 22041:80 3c 00 40241:90 3c 63 45041:80 3c 00 "
        "52241:90 3c 63 57041:80 3c 00",
        "5331 b80f9c230db6293c" } },
    { "patternSwitch", patternSwitch,
      { "76f5bd0deaad5155 794c86b1352e78c3 1e673ba767771acc 4c2f5d507d50d7ac 616180ad3b18f10d "
        "51937c8bd3b6b3c9 663638aee265c58b 1cbc24d2b158036f e49dd90fe03a031e 1419fadba477bd86 "
        "af444162086e1cb1 706ef51516a4c4fe d6ecc7d26056587a c72f87fb86870429 97351a87491abc77",
        "76f5bd0deaad5155 269e9578a5c47da6 d30774e7e8a15261 f5c0b11a3c628956 7a317e0eee983bb1 "
        "d196c0d6d7e85df2 82580010983737df 7830973a5cdcd4a6 da95c25c65925690 2f611efea70461d1 "
        "101ee45be69cbc7b 0bf0f1de93a14bf2 779b140cfc4b5607 9cc4c07883b3e91e d0a8429eee0983c5",
        "peak 0.16585 rms 0.066143",
        "",
        "5500 65f5f4da94aa64c4" } },
    { "responseReload", responseReload,
      { "95c9794e7b717a78 db003cd6e9ee916e b93e2c648a0938d7 85c3e4a67a3323e4 830bfdf4125f75d0 "
        "0afcffc39111b5ed 5ac66eda815e2882 7d5ed0be7ae22652 d91161e5e8c50b4e 29216c34ba9610f1 "
        "4ad7d0eee8700fa5 e6032e84b22aeb92 5354b9b0e72d4960 09d7d15a95c1c9d7 cef3bb679b6d7509",
        "56400e33339d45cc 886168bc8931ba2e e9c162a9179bf2d3 70d62ef12b4bbdfa d639a97ae2bba373 "
        "c84345befde2c043 3adfddcc98179059 aba26892dcfeab9a a9045700a9375497 f2be858eba4cdecb "
        "859052afb0a249b4 514818b16e122255 042b5161903d4d11 148fb0b8270eeca2 374c40f0035e47fc",
        "peak 0.21962 rms 0.085634",
        "",
        "5264 ed40e622ce04623b" } },
};

INSTANTIATE_TEST_SUITE_P (Scenes, VelmorAudioProcessorCharacterization, testing::ValuesIn (scenes),
                          [] (const testing::TestParamInfo<Scene>& info) { return std::string (info.param.name); });

} // namespace
