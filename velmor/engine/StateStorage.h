#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The stored forms around Velmor's state: the state blob, the embedded factory program
// documents and the per-user settings file. Nothing here knows the processor.

// The state blob: "VC2!", a 32-bit little-endian length, then the UTF-8 XML text. Plain XML
// text (with or without a header) is accepted too: the factory programs are stored that
// way. A wrapped text that does not parse falls back to reading the whole data as text.
// Returns nullptr for anything else; a size of 0 or less reads nothing.
std::unique_ptr<juce::XmlElement> parseStateDocument (const void* data, int sizeInBytes);

// The leading decimal integer of a stored text ("12abc" is 12, "x" is 0), limited to
// [minimum, maximum]. Saturates instead of overflowing on long digit runs.
int parseStoredInt (const juce::String& text, int minimum, int maximum);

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

// The settings store's options. On Linux the file lives in the folder "Velmor" under
// $XDG_CONFIG_HOME (~/.config when unset or not absolute), read afresh on every call so that
// a changed environment takes effect at the next reopening.
juce::PropertiesFile::Options makeSettingsOptions();
