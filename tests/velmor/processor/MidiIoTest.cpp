#include "velmor/engine/processor/MidiIo.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

struct Seen
{
    int sample, note, velocity, channel;
};

// Runs the per-sample pass of one block and lists the note-ons it reports.
std::vector<Seen> noteOnsOfBlock (MidiIo& io, int numSamples)
{
    std::vector<Seen> seen;
    for (int i = 0; i < numSamples; ++i)
        io.forEachNoteOnNow ([&] (const MidiIo::NoteEvent& e) { seen.push_back ({ i, e.note, e.velocity, e.channel }); });
    return seen;
}

std::vector<std::pair<int, juce::MidiMessage>> messagesOf (const juce::MidiBuffer& midi)
{
    std::vector<std::pair<int, juce::MidiMessage>> found;
    for (const auto metadata : midi)
        found.emplace_back (metadata.samplePosition, metadata.getMessage());
    return found;
}

TEST (MidiIo, ControllerValueFromTheLevel)
{
    struct Case
    {
        double level;
        bool bipolar;
        int expected;
    };
    // round (level x 127), halves away from zero: 0.25 -> 31.75 -> 32; 0.5 -> 63.5 -> 64.
    // Bipolar: (v - 64) & 0x7F, so 32 -> -32 -> 96, 64 -> 0, 127 -> 63, 0 -> -64 -> 64.
    for (const auto& c : { Case { 0.25, false, 32 }, Case { 0.5, false, 64 }, Case { 1.0, false, 127 },
                           Case { 0.0, false, 0 }, Case { 0.25, true, 96 }, Case { 0.5, true, 0 },
                           Case { 1.0, true, 63 }, Case { 0.0, true, 64 } })
        EXPECT_EQ (MidiIo::controllerValue (c.level, c.bipolar), c.expected) << c.level << " " << c.bipolar;
}

TEST (MidiIo, ControllerOncePerBlockAtSampleZero)
{
    // "Output CC" 1 on channel code 3: controller 0 on MIDI channel 4; 0 sends nothing.
    MidiIo io;
    juce::MidiBuffer midi;
    io.processMidiAtBlockStart (midi, 64, 0.25, { 1, 3, false });
    const auto sent = messagesOf (midi);
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].first, 0);
    EXPECT_TRUE (sent[0].second.isController());
    EXPECT_EQ (sent[0].second.getChannel(), 4);
    EXPECT_EQ (sent[0].second.getControllerNumber(), 0);
    EXPECT_EQ (sent[0].second.getControllerValue(), 32);

    // Channel codes beyond 15 are kept to channel 16.
    midi.clear();
    io.processMidiAtBlockStart (midi, 64, 1.0, { 8, 99, true });
    ASSERT_EQ (messagesOf (midi).size(), 1u);
    EXPECT_EQ (messagesOf (midi)[0].second.getChannel(), 16);
    EXPECT_EQ (messagesOf (midi)[0].second.getControllerNumber(), 7);
    EXPECT_EQ (messagesOf (midi)[0].second.getControllerValue(), 63);

    midi.clear();
    io.processMidiAtBlockStart (midi, 64, 0.25, { 0, 3, false });
    EXPECT_TRUE (midi.isEmpty());
}

TEST (MidiIo, NoteOnsAreReportedAtTheirSampleAndNothingPassesThrough)
{
    MidiIo io;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 2);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 5);
    midi.addEvent (juce::MidiMessage::noteOn (3, 62, (juce::uint8) 90), 5);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 9);
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 0), 11); // a note-off by velocity 0
    midi.addEvent (juce::MidiMessage::noteOn (16, 67, (juce::uint8) 1), 15);
    io.processMidiAtBlockStart (midi, 16, 0.0, {});
    EXPECT_TRUE (midi.isEmpty());

    // Channels come 0-based; two notes at one sample keep the host's order.
    const auto seen = noteOnsOfBlock (io, 16);
    ASSERT_EQ (seen.size(), 3u);
    EXPECT_EQ (seen[0].sample, 5);
    EXPECT_EQ (seen[0].note, 60);
    EXPECT_EQ (seen[0].velocity, 100);
    EXPECT_EQ (seen[0].channel, 0);
    EXPECT_EQ (seen[1].sample, 5);
    EXPECT_EQ (seen[1].note, 62);
    EXPECT_EQ (seen[1].channel, 2);
    EXPECT_EQ (seen[2].sample, 15);
    EXPECT_EQ (seen[2].channel, 15);

    // Played notes are gone by the next block.
    io.processMidiAtBlockStart (midi, 16, 0.0, {});
    EXPECT_TRUE (noteOnsOfBlock (io, 16).empty());
}

TEST (MidiIo, NotesOnOtherChannelsAreIgnored)
{
    struct Case
    {
        int channel, chosen;
        bool taken;
    };
    // Channel codes: -1 off, 0..15 MIDI channels 1..16, 16 any.
    for (const auto& c : { Case { 3, 3, true }, Case { 3, 4, false }, Case { 3, 16, true }, Case { 15, 16, true },
                           Case { 0, -1, false }, Case { 3, -1, false } })
        EXPECT_EQ (MidiIo::isForChannel (c.channel, c.chosen), c.taken) << c.channel << " " << c.chosen;

    // Notes on MIDI channels 2, 5 and 6 with the trigger on channel 5 (code 4): only the one
    // on channel 5 counts.
    MidiIo io;
    juce::MidiBuffer midi;
    for (const auto channel : { 2, 5, 6 })
        midi.addEvent (juce::MidiMessage::noteOn (channel, 60 + channel, (juce::uint8) 100), channel);
    io.processMidiAtBlockStart (midi, 8, 0.0, {});
    std::vector<int> taken;
    for (const auto& seen : noteOnsOfBlock (io, 8))
        if (MidiIo::isForChannel (seen.channel, 4))
            taken.push_back (seen.note);
    EXPECT_EQ (taken, std::vector<int> { 65 });
}

// A hit note with "output AT MIDI" 61 (note 60) at 0.9: velocity round (114.3) = 114 on
// channel 1; its note-off comes trunc (44100 x 0.1) = 4410 samples after the note-on, in
// whichever block that falls.
TEST (MidiIo, HitNoteOffComes4410SamplesLaterWhateverTheBlockSize)
{
    for (const auto blockSize : { 512, 100, 4096, 8192 })
    {
        MidiIo io;
        std::vector<std::pair<int, juce::MidiMessage>> sent;
        juce::MidiBuffer midi;
        for (int start = 0; start < 12000; start += blockSize)
        {
            midi.clear();
            io.processMidiAtBlockStart (midi, blockSize, 0.0, {});
            if (start <= 500 && 500 < start + blockSize)
                io.sendHitNotes (midi, 500 - start, blockSize, 61, 0.9f, 44100.0);
            for (const auto& [sample, message] : messagesOf (midi))
                sent.emplace_back (start + sample, message);
        }
        ASSERT_EQ (sent.size(), 2u) << blockSize;
        EXPECT_TRUE (sent[0].second.isNoteOn());
        EXPECT_EQ (sent[0].first, 500);
        EXPECT_EQ (sent[0].second.getNoteNumber(), 60);
        EXPECT_EQ (sent[0].second.getVelocity(), 114);
        EXPECT_EQ (sent[0].second.getChannel(), 1);
        EXPECT_TRUE (sent[1].second.isNoteOff());
        EXPECT_EQ (sent[1].first, 500 + 4410) << blockSize;
        EXPECT_EQ (sent[1].second.getNoteNumber(), 60);
        EXPECT_EQ (sent[1].second.getChannel(), 1);
    }
}

TEST (MidiIo, HitNoteVelocityAndSetting)
{
    MidiIo io;
    juce::MidiBuffer midi;
    // Off: nothing.
    io.sendHitNotes (midi, 3, 8192, 0, 0.9f, 44100.0);
    EXPECT_TRUE (midi.isEmpty());
    // A level above 1 is kept to velocity 127; setting 129 wraps to note 0.
    io.sendHitNotes (midi, 3, 8192, 129, 2.0f, 44100.0);
    const auto sent = messagesOf (midi);
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[0].second.getVelocity(), 127);
    EXPECT_EQ (sent[0].second.getNoteNumber(), 0);
    EXPECT_EQ (sent[1].first, 3 + 4410);
}

TEST (MidiIo, AFloodBeyondTheListsIsDropped)
{
    // Both lists hold 512: the 2000 note-ons of one block give 512 reports, and of 600 hit
    // notes whose note-offs fall in the next block, 512 note-offs are kept.
    MidiIo io;
    juce::MidiBuffer midi;
    for (int i = 0; i < 2000; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 0);
    io.processMidiAtBlockStart (midi, 256, 0.0, {});
    EXPECT_EQ (noteOnsOfBlock (io, 256).size(), 512u);

    midi.clear();
    for (int i = 0; i < 600; ++i)
        io.sendHitNotes (midi, 0, 256, 61, 0.5f, 44100.0);
    midi.clear();
    io.processMidiAtBlockStart (midi, 8192, 0.0, {});
    EXPECT_EQ (messagesOf (midi).size(), 512u);
}

} // namespace
