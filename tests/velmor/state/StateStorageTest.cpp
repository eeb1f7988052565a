/*
 * Checks how stored state is read back: parseStoredInt takes the leading integer of a text and
 * clamps it to a range, and the factory programs are looked up by index for both names and
 * embedded XML documents. Indexes outside the programs give an empty name but the Init document.
 */
#include "velmor/engine/StateStorage.h"

#include "common/plugin/StateDocument.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{

// One parse case: the stored text, the inclusive bounds passed to parseStoredInt and the value it
// must return.
struct IntCase
{
    const char* text;
    int minimum, maximum, expected;
};

TEST (StateStorage, StoredIntegersAreTheLeadingNumberLimitedToTheRange)
{
    // Worked cases: "12abc" keeps the leading 12 and "1.9" stops at the dot, giving 1. Texts with
    // no digits ("abc", "" or a lone "-") give 0. "250" in 0..31 clamps to 31. Digit strings too
    // long for an int clamp to the bound on their sign's side, so "2147483648", one past the int
    // maximum, gives that maximum rather than wrapping.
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
    // names holds eleven entries, so this loop relies on numFactoryPrograms being eleven.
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
        // The first five bytes are compared directly, so every program must be stored as text XML.
        EXPECT_EQ (std::string (doc.data, 5), "<?xml") << i;

        const auto xml = statedocument::parseBinaryOrText (doc.data, doc.size);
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
        // Every program stores the same count of parameter elements.
        EXPECT_EQ (xml->getChildElement (0)->getNumChildElements(), 58) << i;
    }
}

TEST (StateStorage, IndexesOutsideTheProgramsGiveInit)
{
    const auto init = getFactoryProgramDocument (0);
    for (int index : { -1, 11, 1000 })
    {
        // The fallback returns the very pointer and size of program 0, not merely equal contents.
        EXPECT_EQ (getFactoryProgramDocument (index).data, init.data);
        EXPECT_EQ (getFactoryProgramDocument (index).size, init.size);
    }
    // A last program with its own buffer shows the fallback is not just every index pointing at
    // Init.
    EXPECT_NE (getFactoryProgramDocument (10).data, init.data);
}

} // namespace
