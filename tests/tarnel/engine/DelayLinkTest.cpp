#include "tarnel/engine/DelayLink.h"

#include "tarnel/engine/Delay.h"
#include "tarnel/engine/ParameterTreeHost.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{

juce::AudioProcessorValueTreeState::ParameterLayout timeLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    tarnel_test::addTimeParameters (layout);
    return layout;
}

// The test thread is the message thread: changes made on it are mirrored at once.
class DelayLinkTest : public ::testing::Test
{
protected:
    DelayLinkTest()
    {
        // The left time as the tree holds it, an eighth note: at 120 bpm and 48 kHz the delay
        // records 12000 samples as its synced left time. The right side has never been synced.
        DelaySettings settings;
        settings.right = { DelaySync::rateHz, 0.5f, 3 };
        settings.secondsPerBeat = 0.5;
        delay.setSettings (settings);
        delay.prepare (48000.0);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    tarnel_test::ParameterTreeHost host { timeLayout() };
    std::atomic<bool> stateLoading { false };
    Delay delay;
    DelayLink link { host.tree, stateLoading, delay };
};

TEST_F (DelayLinkTest, LinkedSidesFollowEachOther)
{
    host.set ("rate_l", 1.234f);
    EXPECT_FLOAT_EQ (host.get ("rate_r"), 1.234f);
    host.set ("rate_r", 0.02f);
    EXPECT_FLOAT_EQ (host.get ("rate_l"), 0.02f);
    host.set ("rate_sync_r", 5.0f);
    EXPECT_EQ (host.get ("rate_sync_l"), 5.0f);
    host.set ("sync_l", 3.0f);
    EXPECT_EQ (host.get ("sync_r"), 3.0f);
}

TEST_F (DelayLinkTest, UnlinkedSidesStayApartUntilLinkingCopiesTheLeft)
{
    host.set ("link", 0.0f);
    host.set ("rate_l", 2.0f);
    host.set ("rate_sync_l", 1.0f);
    host.set ("sync_l", 2.0f);
    EXPECT_FLOAT_EQ (host.get ("rate_r"), 0.5f);
    EXPECT_EQ (host.get ("rate_sync_r"), 3.0f);
    EXPECT_EQ (host.get ("sync_r"), 1.0f);

    host.set ("link", 1.0f);
    EXPECT_FLOAT_EQ (host.get ("rate_r"), 2.0f);
    EXPECT_EQ (host.get ("rate_sync_r"), 1.0f);
    EXPECT_EQ (host.get ("sync_r"), 2.0f);
}

TEST_F (DelayLinkTest, LeavingTheSyncedTimeStartsTheFreeTimeWhereItWas)
{
    // 12000 samples at 48 kHz: the free time becomes 0.25 s, on both sides when linked.
    host.set ("rate_l", 2.0f);
    host.set ("sync_l", 0.0f);
    EXPECT_FLOAT_EQ (host.get ("rate_l"), 0.25f);
    EXPECT_FLOAT_EQ (host.get ("rate_r"), 0.25f);
    EXPECT_EQ (host.get ("sync_r"), 0.0f);

    // Unlinked, only the side that changed.
    host.set ("link", 0.0f);
    host.set ("sync_l", 1.0f);
    host.set ("rate_l", 3.0f);
    host.set ("rate_r", 4.0f);
    host.set ("sync_l", 0.0f);
    EXPECT_FLOAT_EQ (host.get ("rate_l"), 0.25f);
    EXPECT_FLOAT_EQ (host.get ("rate_r"), 4.0f);
    EXPECT_EQ (host.get ("sync_r"), 0.0f);

    // The right side has never been synced: its free time stays.
    host.set ("sync_r", 1.0f);
    host.set ("sync_r", 0.0f);
    EXPECT_FLOAT_EQ (host.get ("rate_r"), 4.0f);
}

TEST_F (DelayLinkTest, NothingIsMirroredWhileAStateLoads)
{
    stateLoading = true;
    host.set ("rate_l", 1.5f);
    host.set ("sync_l", 0.0f);
    stateLoading = false;
    EXPECT_FLOAT_EQ (host.get ("rate_r"), 0.5f);
    EXPECT_FLOAT_EQ (host.get ("rate_l"), 1.5f);
    EXPECT_EQ (host.get ("sync_r"), 1.0f);
    link.mirrorPending();
    EXPECT_FLOAT_EQ (host.get ("rate_r"), 0.5f);
}

TEST_F (DelayLinkTest, ChangesFromOtherThreadsAreMirroredOnTheMessageThread)
{
    std::thread automation ([this] { host.set ("rate_l", 3.0f); });
    automation.join();
    EXPECT_FLOAT_EQ (host.get ("rate_l"), 3.0f);
    EXPECT_FLOAT_EQ (host.get ("rate_r"), 0.5f);
    link.mirrorPending();
    EXPECT_FLOAT_EQ (host.get ("rate_r"), 3.0f);
}

} // namespace
