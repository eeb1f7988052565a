#include "velmor/engine/StateStorage.h"

#include "tests/velmor/state/StateTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{

const std::string document = "<PluginState version=\"1.4.0\"><PARAMETERS/></PluginState>";

// The framework's binary form: magic, little-endian length, text.
std::string wrap (const std::string& text, juce::uint32 length)
{
    std::string blob = "VC2!";
    for (int shift = 0; shift < 32; shift += 8)
        blob += (char) ((length >> shift) & 0xff);
    return blob + text;
}

std::string wrap (const std::string& text)
{
    return wrap (text, (juce::uint32) text.size());
}

struct BlobCase
{
    const char* name;
    std::string data;
    const char* rootTag; // nullptr: no element
};

TEST (StateStorage, ReadsWrappedAndPlainDocumentsAndRefusesTheRest)
{
    std::string random;
    for (int i = 0; i < 512; ++i)
        random += (char) ((i * 97 + 13) % 251);

    const BlobCase cases[] = {
        { "wrapped", wrap (document), "PluginState" },
        { "plain with header", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n" + document + "\n", "PluginState" },
        { "plain without header", document, "PluginState" },
        // The length names more bytes than follow: the bytes that are there are read.
        { "length beyond the data", wrap (document, 100000), "PluginState" },
        // The framework's reader closes what a cut text leaves open; the restore copes with the rest.
        { "cut inside the document", wrap (document).substr (0, 30), "PluginState" },
        // Even a tag cut short by the length is an element to the framework's reader.
        { "length too short", wrap (document, 5), "Plug" },
        { "cut inside the header", wrap (document).substr (0, 6), nullptr },
        { "zero length", wrap (document, 0), nullptr },
        { "negative length", wrap (document, 0x80000010u), nullptr },
        { "wrong magic", "VC3!" + wrap (document).substr (4), nullptr },
        { "header only", wrap ("", 0), nullptr },
        { "random bytes", random, nullptr },
        { "random bytes after the magic", wrap (random), nullptr },
        { "text that is not XML", "PluginState version=1.4.0", nullptr },
        { "invalid UTF-8", document.substr (0, 20) + "\xc3", nullptr },
        { "lead byte at the very end", wrap (document + "\xe2"), nullptr },
        // The text ends at the zero byte.
        { "zero byte inside the text", std::string ("<Plugin\0State/>", 15), "Plugin" },
    };

    for (const auto& c : cases)
    {
        const auto xml = parseStateDocument (c.data.data(), (int) c.data.size());
        ASSERT_EQ (xml != nullptr, c.rootTag != nullptr) << c.name;
        if (xml != nullptr)
            EXPECT_TRUE (xml->hasTagName (c.rootTag)) << c.name;
    }
}

TEST (StateStorage, ReadsNothingWithoutDataOrSize)
{
    EXPECT_EQ (parseStateDocument (nullptr, 10), nullptr);
    EXPECT_EQ (parseStateDocument (document.data(), 0), nullptr);
    // A negative size would mean reading up to a zero byte the host never promised.
    EXPECT_EQ (parseStateDocument (document.c_str(), -1), nullptr);
}

struct IntCase
{
    const char* text;
    int minimum, maximum, expected;
};

TEST (StateStorage, StoredIntegersAreTheLeadingNumberLimitedToTheRange)
{
    const IntCase cases[] = {
        { "12", -100, 100, 12 },
        { "12abc", -100, 100, 12 },
        { "  -7", -100, 100, -7 },
        { "+5", -100, 100, 5 },
        { "1.9", -100, 100, 1 },
        { "abc", -100, 100, 0 },
        { "", -100, 100, 0 },
        { "-", -100, 100, 0 },
        { "250", 0, 31, 31 },
        { "-3", 0, 31, 0 },
        { "99999999999999999999999999", -1, 16, 16 },
        { "-99999999999999999999999999", -1, 16, -1 },
        { "2147483648", std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), std::numeric_limits<int>::max() },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseStoredInt (c.text, c.minimum, c.maximum), c.expected) << c.text;
}

TEST (StateStorage, NamesTheElevenProgramsAndNothingElse)
{
    const char* names[] = { "Init", "Clear Tails", "Envelopes", "Rising", "Waves", "Offbeat",
                            "Bunker", "Gated 1", "Gated 2", "Gated 3", "Gated 4" };
    for (int i = 0; i < numFactoryPrograms; ++i)
        EXPECT_EQ (getFactoryProgramName (i), names[i]);
    EXPECT_EQ (getFactoryProgramName (-1), "");
    EXPECT_EQ (getFactoryProgramName (11), "");
}

TEST (StateStorage, ProgramDocumentsArePlainStateDocumentsWithTheSharedAttributes)
{
    for (int i = 0; i < numFactoryPrograms; ++i)
    {
        const auto doc = getFactoryProgramDocument (i);
        ASSERT_NE (doc.data, nullptr);
        EXPECT_EQ (std::string (doc.data, 5), "<?xml") << i;

        const auto xml = parseStateDocument (doc.data, doc.size);
        ASSERT_NE (xml, nullptr) << i;
        EXPECT_TRUE (xml->hasTagName ("PluginState"));
        EXPECT_EQ (xml->getStringAttribute ("version"), "0.1.0");
        EXPECT_EQ (xml->getIntAttribute ("currentProgram"), -1);
        EXPECT_EQ (xml->getIntAttribute ("triggerChn"), 9);
        EXPECT_TRUE (xml->hasAttribute ("irfile"));
        EXPECT_EQ (xml->getStringAttribute ("irfile"), "");
        EXPECT_FALSE (xml->hasAttribute ("midiTriggerChn"));
        ASSERT_EQ (xml->getNumChildElements(), 1);
        EXPECT_TRUE (xml->getChildElement (0)->hasTagName ("PARAMETERS"));
        EXPECT_EQ (xml->getChildElement (0)->getNumChildElements(), 58) << i;
    }
}

TEST (StateStorage, IndexesOutsideTheProgramsGiveInit)
{
    const auto init = getFactoryProgramDocument (0);
    for (int index : { -1, 11, 1000 })
    {
        EXPECT_EQ (getFactoryProgramDocument (index).data, init.data);
        EXPECT_EQ (getFactoryProgramDocument (index).size, init.size);
    }
    EXPECT_NE (getFactoryProgramDocument (10).data, init.data);
}

using statetest::ScopedEnvironment;

TEST (StateStorage, SettingsFileFollowsXdgConfigHome)
{
    {
        ScopedEnvironment env ("XDG_CONFIG_HOME", "/tmp/velmor-config");
        EXPECT_EQ (makeSettingsOptions().getDefaultFile().getFullPathName(), "/tmp/velmor-config/Velmor/Velmor.settings");
    }
    for (const char* value : { (const char*) nullptr, "", "relative/folder" })
    {
        ScopedEnvironment env ("XDG_CONFIG_HOME", value);
        EXPECT_EQ (makeSettingsOptions().getDefaultFile(),
                   juce::File ("~/.config/Velmor/Velmor.settings"))
            << (value == nullptr ? "unset" : value);
    }
}

TEST (StateStorage, SettingsOptionsKeepTheStoreBehaviour)
{
    const auto options = makeSettingsOptions();
    EXPECT_EQ (options.applicationName, "Velmor");
    EXPECT_EQ (options.filenameSuffix, ".settings");
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
    EXPECT_FALSE (options.commonToAllUsers);
}

} // namespace
