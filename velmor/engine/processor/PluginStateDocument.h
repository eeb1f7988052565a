#pragma once

#include "velmor/engine/Pattern.h"
#include "velmor/engine/Sequencer.h"
#include "velmor/engine/SequencerCell.h"
#include "velmor/engine/processor/SessionSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// The state document "PluginState": which attribute and child holds what. It writes the
// parameter tree, the session settings, the 24 bank patterns as point texts and the
// sequencer's cells, and reads them back, limiting every stored value it takes.
//
// Threads: the host's calling thread for a state read or restore (the message side); restores
// run while blocks run, so the frame brackets them with the bank publisher's batch.
class PluginStateDocument
{
public:
    static constexpr const char* version = "1.4.0";

    PluginStateDocument (juce::AudioProcessorValueTreeState& parameters, SessionSettings& settings,
                         const PatternBank& reverbPatterns, const PatternBank& sendPatterns);

    // The document of the present state. While the sequencer renders into a pattern, the
    // pattern as it was before is stored.
    juce::ValueTree write (bool alwaysPlaying, int reverbNumber, int sendNumber, const Sequencer& sequencer,
                           const juce::String& cellsText) const;

    // The document in a state blob or a plain XML text; an invalid tree when there is none.
    static juce::ValueTree parse (const void* data, int sizeInBytes);

    // Replaces the parameters by the stored tree; parameters it leaves out take their defaults.
    void restoreParameters (const juce::ValueTree& stored);
    // Replaces the points of both banks; the patterns of patternNumber take the two levels.
    void restorePatterns (const juce::ValueTree& document, int patternNumber, float reverbLevel, float sendLevel);

    static std::vector<SequencerCell> readCells (const juce::String& text, int numPaintPatterns);

private:
    juce::AudioProcessorValueTreeState& parameters;
    SessionSettings& settings;
    const PatternBank& reverbPatterns;
    const PatternBank& sendPatterns;
};
