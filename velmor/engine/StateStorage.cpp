#include "velmor/engine/StateStorage.h"

#include "VelmorBinaryData.h"

#include <array>
#include <cstring>

namespace
{
constexpr char binaryMagic[] = "VC2!";
constexpr int binaryMagicBytes = 4;
constexpr int binaryHeaderBytes = 8;

const std::array<const char*, numFactoryPrograms> programNames {
    "Init", "Clear Tails", "Envelopes", "Rising", "Waves", "Offbeat",
    "Bunker", "Gated 1", "Gated 2", "Gated 3", "Gated 4",
};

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

std::unique_ptr<juce::XmlElement> parseXmlText (const char* text, size_t numBytes)
{
    // A text ends at its first zero byte; what is left must be whole UTF-8 sequences, or the
    // decoder would read past the data.
    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, numBytes)))
        numBytes = (size_t) (zero - text);
    if (numBytes == 0 || ! juce::CharPointer_UTF8::isValidString (text, (int) numBytes))
        return nullptr;
    return juce::XmlDocument::parse (juce::String::fromUTF8 (text, (int) numBytes));
}

juce::File getConfigHome()
{
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    if (xdg.isNotEmpty() && juce::File::isAbsolutePath (xdg))
        return juce::File (xdg);
    return juce::File ("~/.config");
}
} // namespace

std::unique_ptr<juce::XmlElement> parseStateDocument (const void* data, int sizeInBytes)
{
    // A host's size is the only bound on its data: a zero-terminated reading could run past it.
    if (data == nullptr || sizeInBytes <= 0)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    if (sizeInBytes > binaryHeaderBytes && std::memcmp (bytes, binaryMagic, binaryMagicBytes) == 0)
    {
        const auto length = (juce::uint32) juce::ByteOrder::littleEndianInt (bytes + binaryMagicBytes);
        if (length > 0 && (length & 0x80000000u) == 0)
        {
            const auto available = (size_t) (sizeInBytes - binaryHeaderBytes);
            if (auto xml = parseXmlText (bytes + binaryHeaderBytes, juce::jmin ((size_t) length, available)))
                return xml;
        }
    }

    return parseXmlText (bytes, (size_t) sizeInBytes);
}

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
    for (; p.isDigit(); ++p)
        value = juce::jmin (saturation, value * 10 + (juce::int64) (*p - '0'));

    if (negative)
        value = -value;
    return (int) juce::jlimit ((juce::int64) minimum, (juce::int64) maximum, value);
}

juce::String getFactoryProgramName (int index)
{
    if (index < 0 || index >= numFactoryPrograms)
        return {};
    return programNames[(size_t) index];
}

FactoryProgramDocument getFactoryProgramDocument (int index)
{
    if (index < 1 || index >= numFactoryPrograms)
        index = 0;
    return programDocuments[(size_t) index];
}

juce::PropertiesFile::Options makeSettingsOptions()
{
    constexpr int settingsSaveDelayMs = 3000;
    juce::PropertiesFile::Options options;
    options.applicationName = "Velmor";
    options.filenameSuffix = ".settings";
    options.folderName = {};
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = settingsSaveDelayMs;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
   #if JUCE_LINUX || JUCE_BSD
    // The counterpart of the roaming application-data folder.
    options.folderName = getConfigHome().getChildFile ("Velmor").getFullPathName();
   #endif
    return options;
}
