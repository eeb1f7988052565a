#pragma once

#include "velmor/engine/IRFilePath.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

// The stored flags and MIDI settings of a session: what the state document keeps besides the
// parameters and the patterns, and the impulse-response file it names.
//
// Threads: the writer of every atomic is the message side (the editor, a state restore or a
// program change on the host's calling thread); the audio side reads them once per use
// (relaxed). irFile is also read by the reload job on the pool worker (IRFilePath).
class SessionSettings
{
public:
    // MIDI channel codes: -1 off, 0..15 channels 1..16, 16 any.
    static constexpr int midiChannelOff = -1;
    static constexpr int lastMidiChannel = 15;
    static constexpr int midiChannelAny = 16;
    static constexpr int midiNumberCodes = 128; // 0 off, n: controller or note n - 1
    static constexpr int numPaintPages = 4;

    // Writes the attributes from "currentProgram" to "midiTriggerChn" in the order saved
    // states have always had (hosts and presets compare the bytes): alwaysPlaying is held by
    // the frame and the two pattern numbers by the pattern slots, so they are handed in.
    void write (juce::ValueTree& document, bool alwaysPlaying, int reverbNumber, int sendNumber) const;

    // Reads the same attributes from a versioned document, each limited to its range or given
    // its fallback when absent; returns the document's alwaysPlaying for the frame. "irfile"
    // is left to the caller, which also asks for the reload.
    bool read (const juce::ValueTree& document, int numPrograms, int numPaintPatterns);

    std::atomic<int> currentProgram { -1 };
    std::atomic<bool> dualSmooth { true };
    std::atomic<bool> dualTension { false };
    std::atomic<int> triggerChn { 9 };
    std::atomic<int> midiTriggerChn { 0 };
    std::atomic<bool> useSidechain { false };
    std::atomic<bool> audioIgnoreHitsWhilePlaying { false };
    std::atomic<int> outputCC { 0 };
    std::atomic<int> outputCCChan { 0 };
    std::atomic<int> outputATMIDI { 0 };
    std::atomic<bool> bipolarCC { false };
    std::atomic<bool> outputCV { false };
    std::atomic<int> paintTool { 0 };
    std::atomic<int> paintPage { 0 };
    std::atomic<int> pointMode { 1 };
    std::atomic<int> linkSeqToGrid { 1 };
    std::atomic<bool> revenvSidechain { false }, sendenvSidechain { false };
    std::atomic<bool> revenvAutoRel { true }, sendenvAutoRel { true };
    IRFilePath irFile;
};
