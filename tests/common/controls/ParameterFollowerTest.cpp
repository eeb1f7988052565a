#include "ControlTestSupport.h"

#include "common/controls/ParameterFollower.h"
#include "velmor/engine/VelmorAudioProcessor.h"

#include <thread>

namespace
{

using controltest::setNormalised;

class ParameterFollowerTest : public ::testing::Test
{
protected:
    juce::RangedAudioParameter& drywet() { return *processor.parameters.getParameter ("drywet"); }

    // Longer than a few of the follower's 10 ms ticks.
    static void letItFollow() { editortest::pumpMessages (60); }

    VelmorAudioProcessor processor;
    int refreshes = 0;
};

TEST_F (ParameterFollowerTest, ChangesOnAnyThreadMakeOneRefreshPerTick)
{
    ParameterFollower follower (processor.parameters, { "drywet", "rate" }, [this] { ++refreshes; });

    // Host automation: from the audio thread, three changes before the next tick.
    std::thread ([this] {
        for (const auto value : { 0.1f, 0.2f, 0.3f })
            drywet().setValueNotifyingHost (value);
    }).join();
    EXPECT_EQ (refreshes, 0) << "nothing runs on the changing thread";
    letItFollow();
    EXPECT_EQ (refreshes, 1);

    setNormalised (*processor.parameters.getParameter ("rate"), 0.7f);
    letItFollow();
    EXPECT_EQ (refreshes, 2);

    letItFollow();
    EXPECT_EQ (refreshes, 2) << "no change, no refresh";
}

TEST_F (ParameterFollowerTest, NothingRunsOnceItIsGone)
{
    {
        ParameterFollower follower (processor.parameters, { "drywet", "no_such_parameter" }, [this] { ++refreshes; });
        setNormalised (drywet(), 0.4f);
    }
    setNormalised (drywet(), 0.6f);
    letItFollow();
    EXPECT_EQ (refreshes, 0);
}

} // namespace
