#include "HostRunner.h"

#include <gtest/gtest.h>

namespace
{

const juce::String tarnelBundle { TARNEL_BUNDLE };

std::map<juce::String, juce::String> storedParameters (const juce::XmlElement& document)
{
    std::map<juce::String, juce::String> values;
    if (const auto* tree = document.getChildByName ("PARAMETERS"))
        for (const auto* param : tree->getChildIterator())
            values[param->getStringAttribute ("id")] = param->getStringAttribute ("value");
    return values;
}

TEST (TarnelState, StateSurvivesARoundTripThroughTheHost)
{
    const auto result = e2e::runHost ({ "roundtrip", tarnelBundle, "--param", "mix=0.3", "--param", "mode=0.67",
                                        "--param", "link=0", "--param", "haas_width=0.2" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE ((bool) result.json["identical"]) << result.output;
}

// The first repeat of an impulse, with both sides on a quarter note (24000 samples at 120 bpm
// and 48 kHz) and the wet signal alone: the defaults (an eighth note) would put it at 12000, so
// a session that lost the state would not sound the same.
int firstRepeat (const juce::AudioBuffer<float>& audio)
{
    for (int i = 0; i < audio.getNumSamples(); ++i)
        if (std::abs (audio.getSample (0, i)) > 1e-6f)
            return i;
    return -1;
}

TEST (TarnelState, SavedStateRestoresInAnotherSessionWithTheSameAudio)
{
    const auto folder = e2e::scratchFolder ("tarnel-state-session");
    const auto first = folder.getChildFile ("first.state"), second = folder.getChildFile ("second.state");
    const auto firstAudio = folder.getChildFile ("first.wav"), secondAudio = folder.getChildFile ("second.wav");

    // "rate_sync_l" and "rate_sync_r" 4 of 0 .. 6, unlinked: the link would copy one side to the
    // other only when the message thread gets to it, at a block that varies from run to run.
    // Rendered offline: the quarter note needs longer lines than those prepared for the
    // defaults, which the first block waits for instead of playing shorter times until they
    // arrive, at a moment that varies from run to run too.
    auto result = e2e::runHost ({ "render", tarnelBundle, "--param", "link=0", "--param", "feedback=0.8",
                                  "--param", "rate_sync_l=0.6667", "--param", "rate_sync_r=0.6667", "--param", "mix=1",
                                  "--signal", "impulse", "--seconds", "0.6", "--offline",
                                  "--state-out", first.getFullPathName(), "--out", firstAudio.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    result = e2e::runHost ({ "render", tarnelBundle, "--state-in", first.getFullPathName(), "--signal", "impulse",
                             "--seconds", "0.6", "--offline", "--state-out", second.getFullPathName(), "--out", secondAudio.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    const auto a = e2e::readPluginDocument (first), b = e2e::readPluginDocument (second);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (a->getStringAttribute ("version"), "1.2.3");
    EXPECT_EQ (a->getStringAttribute ("preset"), "-- Init --");
    EXPECT_EQ (storedParameters (*a)["rate_sync_l"], "4.0");
    EXPECT_EQ (a->toString(), b->toString());

    const auto audioA = e2e::readWav (firstAudio), audioB = e2e::readWav (secondAudio);
    ASSERT_GT (audioA.getNumSamples(), 0);
    EXPECT_EQ (firstRepeat (audioA), 24000);
    ASSERT_EQ (audioA.getNumSamples(), audioB.getNumSamples());
    for (int c = 0; c < audioA.getNumChannels(); ++c)
        for (int i = 0; i < audioA.getNumSamples(); ++i)
            ASSERT_EQ (audioA.getSample (c, i), audioB.getSample (c, i)) << "channel " << c << ", sample " << i;
}

// A host may ask for the tail right after restoring a project (an export from a stopped
// transport), before its first block brings the tempo. Dotted quarters on both sides with
// feedback 0.2, saved at 40 bpm: the reopened project tells the tail of 40 bpm at once, not
// the third of it that 120 bpm would give.
TEST (TarnelState, AReopenedProjectTellsTheTailOfItsOwnTempoBeforeTheFirstBlock)
{
    const auto folder = e2e::scratchFolder ("tarnel-state-tempo");
    const auto saved = folder.getChildFile ("at40.state");
    auto result = e2e::runHost ({ "render", tarnelBundle, "--tempo", "40", "--param", "link=0", "--param", "sync_l=1",
                                  "--param", "rate_sync_l=0.6667", "--param", "sync_r=1", "--param", "rate_sync_r=0.6667",
                                  "--param", "feedback=0.6", "--signal", "silence", "--seconds", "0.1",
                                  "--state-out", saved.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto tail = (double) result.json["tailSeconds"];
    EXPECT_GT (tail, 0.0);

    result = e2e::runHost ({ "render", tarnelBundle, "--tempo", "40", "--state-in", saved.getFullPathName(),
                             "--signal", "silence", "--seconds", "0.1" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_EQ ((double) result.json["tailSecondsBeforeFirstBlock"], tail);
    EXPECT_EQ ((double) result.json["tailSeconds"], tail);
}

// Damaged or crafted project states handed to the plug-in as the host would hand them. The
// instance keeps working and its parameters stay values they can hold.
TEST (TarnelState, HostileStatesLeaveTheInstanceWorking)
{
    const auto folder = e2e::scratchFolder ("tarnel-state-hostile");
    const auto freshState = folder.getChildFile ("fresh.state");
    auto result = e2e::runHost ({ "render", tarnelBundle, "--seconds", "0", "--state-out", freshState.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto fresh = e2e::readPluginDocument (freshState);
    ASSERT_NE (fresh, nullptr);

    const juce::String params = "<PARAMETERS><PARAM id=\"mix\" value=\"0.9\"/></PARAMETERS>";
    struct Case
    {
        const char* what;
        juce::String text;
        bool keepsFreshState;
    };
    const Case cases[] = {
        { "DOCTYPE", "<?xml version=\"1.0\"?><!DOCTYPE PluginState [<!ENTITY a \"x\">]><PluginState preset=\"&a;\">" + params + "</PluginState>", true },
        { "external entity", "<!DOCTYPE PluginState [<!ENTITY a SYSTEM \"/etc/hostname\">]><PluginState preset=\"&a;\">" + params + "</PluginState>", true },
        { "10 MiB of text", "<PluginState>" + juce::String::repeatedString ("0123456789", 1024 * 1024), true },
        { "no child", "<PluginState version=\"1.2.3\" preset=\"Empty\"/>", true },
        { "values that are not numbers",
          "<PluginState preset=\"Odd\"><PARAMETERS><PARAM id=\"mix\" value=\"nan\"/><PARAM id=\"feedback\" value=\"-inf\"/>"
          "<PARAM id=\"link\" value=\"0.44\"/><PARAM id=\"mode\" value=\"1\"/></PARAMETERS></PluginState>", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto in = folder.getChildFile ("hostile.state"), out = folder.getChildFile ("after.state");
        juce::MemoryBlock data (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8());
        ASSERT_TRUE (e2e::writeHostState (in, data));

        result = e2e::runHost ({ "render", tarnelBundle, "--state-in", in.getFullPathName(), "--signal", "noise",
                                 "--seconds", "0.1", "--state-out", out.getFullPathName() });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        EXPECT_TRUE ((bool) result.json["finite"]);

        const auto after = e2e::readPluginDocument (out);
        ASSERT_NE (after, nullptr);
        if (c.keepsFreshState)
        {
            EXPECT_EQ (after->toString(), fresh->toString());
            continue;
        }
        auto values = storedParameters (*after);
        EXPECT_EQ (values["mix"], "0.5");
        EXPECT_EQ (values["feedback"], "0.5");
        EXPECT_EQ (values["link"], "0.0");
        EXPECT_EQ (values["mode"], "1");
        EXPECT_EQ (after->getStringAttribute ("preset"), "Odd");
    }
}

} // namespace
