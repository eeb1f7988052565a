#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Velmor's MIDI in and out: the note events taken from the host's buffer (kept until the
// per-sample pass has counted past them), the reverb level as a controller once per block,
// and a note for every audio-trigger hit with its note-off, which may fall in a later block.
// No MIDI passes through.
//
// Threads: audio side only (processBlock; the constructor while no block runs). Both lists
// get their capacity in the constructor and never grow: a flood beyond it is dropped.
class MidiIo
{
public:
    struct NoteEvent
    {
        // offset: samples from the start of the block, counted down by the per-sample pass.
        int offset, isNoteOn, note, velocity, channel;
    };

    // The "output CC" settings: controller number + 1 (0 off), channel 0..15, bipolar.
    struct ControllerOutput
    {
        int controller = 0, channel = 0;
        bool bipolar = false;
    };

    // Allocates.
    MidiIo();

    // Takes the host's note events, empties its buffer, sends the notes due in this block and
    // the controller for level (the last sample's level of the previous block).
    void processMidiAtBlockStart (juce::MidiBuffer& midi, int numSamples, double level, ControllerOutput output);

    // The controller value for a level: nearest, halves away from zero; bipolar is the seven-bit
    // two's complement of value - 64 (level 0.5 sends 0, 1 sends 63, 0 sends 64).
    static int controllerValue (double level, bool bipolar);

    // Whether a note on channel (0..15) is for a trigger listening on chosen (-1 off, 0..15,
    // 16 any).
    static bool isForChannel (int channel, int chosen) noexcept;

    // One sample of the per-sample pass: calls onNoteOn for each note-on at this sample, in the
    // order the host sent them, then moves every event one sample nearer.
    template <typename Callback>
    void forEachNoteOnNow (Callback&& onNoteOn)
    {
        for (auto& event : midiNoteEvents)
        {
            if (event.offset == 0 && event.isNoteOn != 0)
                onNoteOn (static_cast<const NoteEvent&> (event));
            --event.offset;
        }
    }

    // The note of a hit at sample of a block of numSamples (noteSetting: note number + 1, 0
    // off) with a velocity from level, on channel 1, and its note-off 100 ms later.
    void sendHitNotes (juce::MidiBuffer& midi, int sample, int numSamples, int noteSetting, float level,
                       double sampleRate);

private:
    struct PendingMidi
    {
        juce::MidiMessage message;
        int countdown; // samples from the start of the next block
    };

    std::vector<NoteEvent> midiNoteEvents;
    std::vector<PendingMidi> pendingMidiOut;
};
