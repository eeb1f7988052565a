/*
 * Checks the plug-in's factory programs and its saved state as a host stores it. Tests render or
 * round-trip through the host, then unpack the host's state file to reach the plug-in's own XML
 * document and inspect its attributes and its PARAMETERS children. readPluginDocument undoes two
 * layers: the host's binary XML holds an IComponent child whose text is base64 of the plug-in's
 * own binary XML. Every step that fails returns nullptr, so callers assert on it before use.
 */
#include "HostRunner.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{

const juce::String velmorBundle { VELMOR_BUNDLE };

// The plug-in's own state document inside the host's state file: the host wraps the
// component's state (our binary form plus the framework's trailer) in base64.
std::unique_ptr<juce::XmlElement> readPluginDocument (const juce::File& hostState)
{
    // The outer layer is parsed with getXmlFromBinary, the same binary XML form the plug-in's own
    // layer uses.
    juce::MemoryBlock outer;
    if (! hostState.loadFileAsData (outer))
        return nullptr;
    const auto host = juce::AudioProcessor::getXmlFromBinary (outer.getData(), (int) outer.getSize());
    // A file that parses but lacks an IComponent child is treated like an unreadable one.
    if (host == nullptr || host->getChildByName ("IComponent") == nullptr)
        return nullptr;

    juce::MemoryBlock component;
    // The child's text is base64; decoding it yields the component state, which is parsed as
    // binary XML in turn.
    if (! component.fromBase64Encoding (host->getChildByName ("IComponent")->getAllSubText()))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}

int countPoints (const juce::String& pointText)
{
    // Points are five space-separated numbers each, so 80 tokens give 16 points. Integer division
    // drops any partial point, and an empty string gives 0.
    return juce::StringArray::fromTokens (pointText, " ", {}).size() / 5;
}

float parameterValue (const juce::XmlElement& document, const juce::String& id)
{
    // Expects the document to have a PARAMETERS child.
    for (auto* param : document.getChildByName ("PARAMETERS")->getChildIterator())
        if (param->getStringAttribute ("id") == id)
            return (float) param->getDoubleAttribute ("value");
    // NaN for an id that is absent makes any EXPECT_NEAR or EXPECT_EQ against it fail, since NaN
    // compares unequal to everything.
    return std::numeric_limits<float>::quiet_NaN();
}

TEST (VelmorState, HostListsTheElevenFactoryPrograms)
{
    const auto result = e2e::runHost ({ "info", velmorBundle });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto* programs = result.json["programs"].getArray();
    ASSERT_NE (programs, nullptr);
    const juce::StringArray expected { "Init", "Clear Tails", "Envelopes", "Rising", "Waves", "Offbeat",
                                       "Bunker", "Gated 1", "Gated 2", "Gated 3", "Gated 4" };
    ASSERT_EQ (programs->size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ ((*programs)[i].toString(), expected[i]);
    // Program 0 is "Init", the first in the list.
    EXPECT_EQ ((int) result.json["currentProgram"], 0);
}

TEST (VelmorState, ProgramChosenByTheHostIsAppliedAndSaved)
{
    const auto folder = e2e::scratchFolder ("velmor-state-program");
    const auto state = folder.getChildFile ("offbeat.state");
    const auto output = folder.getChildFile ("offbeat.wav");
    // Program 5 is "Offbeat", counting from 0 in the factory list above.
    const auto result = e2e::runHost ({ "render", velmorBundle, "--program", "5", "--signal", "drums", "--seconds", "1",
                                        "--state-out", state.getFullPathName(), "--out", output.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    const auto document = readPluginDocument (state);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "PluginState");
    EXPECT_EQ (document->getStringAttribute ("version"), "1.4.0");
    EXPECT_EQ (document->getIntAttribute ("currentProgram"), 5);
    EXPECT_EQ (countPoints (document->getStringAttribute ("pattern0")), 16);
    EXPECT_EQ (countPoints (document->getStringAttribute ("sendpattern0")), 16);
    // trimEnd drops a trailing newline first, so it does not count as a ninth, empty line.
    EXPECT_EQ (juce::StringArray::fromLines (document->getStringAttribute ("seqcells").trimEnd()).size(), 8);
    EXPECT_NEAR (parameterValue (*document, "drywet"), 0.505f, 1e-6f);
    EXPECT_NEAR (parameterValue (*document, "predelay"), 37.0f, 1e-4f);

    // The program leaves the EQ bands and a few others out; the state still holds them all,
    // at their defaults (band frequencies snap to whole hertz).
    int values = 0;
    for (auto* param : document->getChildByName ("PARAMETERS")->getChildIterator())
    {
        EXPECT_TRUE (param->hasAttribute ("value")) << param->getStringAttribute ("id");
        values += param->hasAttribute ("value") ? 1 : 0;
    }
    // 105 matches the number of the plug-in's own parameters the host lists before the
    // framework's.
    EXPECT_EQ (values, 105);
    // Exact float equality works here because band frequencies are stored snapped to whole hertz.
    EXPECT_EQ (parameterValue (*document, "posteq_band2_freq"), 252.0f);
    EXPECT_EQ (parameterValue (*document, "decayeq_band4_mode"), 1.0f);
    EXPECT_EQ (parameterValue (*document, "tsenabled"), 1.0f);
    EXPECT_EQ (parameterValue (*document, "irgain"), 0.0f);

    const auto audio = e2e::readWav (output);
    ASSERT_GT (audio.getNumSamples(), 0);
    EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.0f);
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (audio.getSample (c, i)));
}

TEST (VelmorState, StateSurvivesARoundTripAfterAProgramAndChangedParameters)
{
    // Programs 1 ("Clear Tails") and 8 ("Gated 2"), each with two parameters changed afterwards. A
    // failed ASSERT on the first program returns from the test, so the second is not tried.
    for (const auto* program : { "1", "8" })
    {
        const auto result = e2e::runHost ({ "roundtrip", velmorBundle, "--program", program,
                                            "--param", "drywet=0.3", "--param", "width=0.9" });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        EXPECT_TRUE ((bool) result.json["identical"]) << "program " << program << "\n" << result.output;
    }
}

TEST (VelmorState, SavedStateRestoresInAnotherHostSession)
{
    const auto folder = e2e::scratchFolder ("velmor-state-session");
    const auto first = folder.getChildFile ("first.state");
    const auto second = folder.getChildFile ("second.state");

    // Program 9 is "Gated 3"; send is then moved away from the program's setting, so the restore
    // must carry the changed value and not just the program number.
    auto result = e2e::runHost ({ "render", velmorBundle, "--program", "9", "--param", "send=0.25", "--seconds", "0.2",
                                  "--state-out", first.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    result = e2e::runHost ({ "render", velmorBundle, "--state-in", first.getFullPathName(), "--seconds", "0.2",
                             "--state-out", second.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    const auto a = readPluginDocument (first), b = readPluginDocument (second);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (b->getIntAttribute ("currentProgram"), 9);
    EXPECT_NEAR (parameterValue (*b, "send"), parameterValue (*a, "send"), 1e-6f);
    // The false argument makes attribute order count too, so the restored document must match the
    // saved one exactly, not just hold the same values.
    EXPECT_TRUE (b->isEquivalentTo (a.get(), false)) << a->toString() << "\n" << b->toString();
}

} // namespace
