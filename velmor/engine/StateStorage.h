#pragma once

#include <juce_data_structures/juce_data_structures.h>


// The stored forms around Velmor's state: stored integers and the embedded factory program
// documents. Nothing here knows the processor. The state blob is read by
// common/plugin/StateDocument.h, the settings file set up by common/plugin/SettingsFile.h.

// The leading decimal integer of a stored text ("12abc" is 12, "x" is 0), limited to
// [minimum, maximum]. Saturates instead of overflowing on long digit runs.
int parseStoredInt (const juce::String& text, int minimum, int maximum);

// Attribute name of a state document as such an integer; fallback when it is absent.
int readStoredInt (const juce::ValueTree& document, const char* name, int fallback, int minimum, int maximum);

// Attribute name as a flag: any integer but 0 is on; fallback when it is absent.
bool readStoredFlag (const juce::ValueTree& document, const char* name, bool fallback);

// Factory programs 0..numFactoryPrograms - 1.
constexpr int numFactoryPrograms = 11;

// The name of a program; empty outside the range.
juce::String getFactoryProgramName (int index);

struct FactoryProgramDocument
{
    const char* data = nullptr;
    int size = 0;
};

// The embedded plain-XML document of a program; "Init" for any index outside 1..10.
FactoryProgramDocument getFactoryProgramDocument (int index);
