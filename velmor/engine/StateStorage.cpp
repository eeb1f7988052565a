/*
 * Turns stored text into bounded integers and flags, and maps factory program indices to their
 * names and embedded documents. readStoredFlag goes through readStoredInt, which goes through
 * parseStoredInt; the two tables below are indexed in parallel by program number.
 */
#include "velmor/engine/StateStorage.h"

#include "VelmorBinaryData.h"

#include <array>
#include <climits>

namespace
{
const std::array<const char*, numFactoryPrograms> programNames {
    "Init", "Clear Tails", "Envelopes", "Rising", "Waves", "Offbeat",
    "Bunker", "Gated 1", "Gated 2", "Gated 3", "Gated 4",
};

// Same order as programNames, so one index picks both a program's name and its document.
const std::array<FactoryProgramDocument, numFactoryPrograms> programDocuments {
    FactoryProgramDocument { VelmorBinaryData::Program00_xml, VelmorBinaryData::Program00_xmlSize },
    FactoryProgramDocument { VelmorBinaryData::Program01_xml, VelmorBinaryData::Program01_xmlSize },
    FactoryProgramDocument { VelmorBinaryData::Program02_xml, VelmorBinaryData::Program02_xmlSize },
    FactoryProgramDocument { VelmorBinaryData::Program03_xml, VelmorBinaryData::Program03_xmlSize },
    FactoryProgramDocument { VelmorBinaryData::Program04_xml, VelmorBinaryData::Program04_xmlSize },
    FactoryProgramDocument { VelmorBinaryData::Program05_xml, VelmorBinaryData::Program05_xmlSize },
    FactoryProgramDocument { VelmorBinaryData::Program06_xml, VelmorBinaryData::Program06_xmlSize },
    FactoryProgramDocument { VelmorBinaryData::Program07_xml, VelmorBinaryData::Program07_xmlSize },
    FactoryProgramDocument { VelmorBinaryData::Program08_xml, VelmorBinaryData::Program08_xmlSize },
    FactoryProgramDocument { VelmorBinaryData::Program09_xml, VelmorBinaryData::Program09_xmlSize },
    FactoryProgramDocument { VelmorBinaryData::Program10_xml, VelmorBinaryData::Program10_xmlSize },
};

} // namespace

int parseStoredInt (const juce::String& text, int minimum, int maximum)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    // Past this the value is out of every range we read, so more digits change nothing.
    constexpr juce::int64 saturation = (juce::int64) 1 << 40;
    juce::int64 value = 0;
    // Capping at 2^40 on each digit keeps value * 10 + 9 far below the int64 limit, so a long
    // digit run saturates instead of wrapping.
    for (; p.isDigit(); ++p)
        value = juce::jmin (saturation, value * 10 + (juce::int64) (*p - '0'));

    if (negative)
        value = -value;
    // Clamping in int64 before the cast keeps the narrowing in range; "  -12abc" with range [0,
    // 100] reads -12, then gives 0.
    return (int) juce::jlimit ((juce::int64) minimum, (juce::int64) maximum, value);
}

int readStoredInt (const juce::ValueTree& document, const char* name, int fallback, int minimum, int maximum)
{
    if (! document.hasProperty (name))
        return fallback;
    return parseStoredInt (document[name].toString(), minimum, maximum);
}

bool readStoredFlag (const juce::ValueTree& document, const char* name, bool fallback)
{
    // The full int range keeps every stored nonzero value nonzero, so "-5" is on, while present
    // non-numeric text such as "on" parses to 0 and is off.
    return readStoredInt (document, name, fallback ? 1 : 0, INT_MIN, INT_MAX) != 0;
}

juce::String getFactoryProgramName (int index)
{
    if (index < 0 || index >= numFactoryPrograms)
        return {};
    return programNames[(size_t) index];
}

FactoryProgramDocument getFactoryProgramDocument (int index)
{
    // Index 0 and any out-of-range index both give the first document.
    if (index < 1 || index >= numFactoryPrograms)
        index = 0;
    return programDocuments[(size_t) index];
}
