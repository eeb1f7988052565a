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

    // Runs messages until a follower made now has refreshed after a change of "drywet": the
    // followers made before it, ticking at the same rate, have had their tick by then. This is
    // how a test sees that nothing happened.
    void letThemTick()
    {
        bool witnessed = false;
        ParameterFollower witness (processor.parameters, { "drywet" }, [&witnessed] { witnessed = true; });
        std::thread ([this] { drywet().setValueNotifyingHost (drywet().getValue() > 0.5f ? 0.25f : 0.75f); }).join();
        EXPECT_TRUE (editortest::waitUntil ([&witnessed] { return witnessed; }));
    }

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
    ASSERT_TRUE (editortest::waitUntil ([this] { return refreshes > 0; }));
    EXPECT_EQ (refreshes, 1);

    setNormalised (*processor.parameters.getParameter ("rate"), 0.7f);
    ASSERT_TRUE (editortest::waitUntil ([this] { return refreshes > 1; }));
    EXPECT_EQ (refreshes, 2);
}

TEST_F (ParameterFollowerTest, NoChangeNoRefresh)
{
    ParameterFollower follower (processor.parameters, { "rate" }, [this] { ++refreshes; });
    letThemTick();
    EXPECT_EQ (refreshes, 0);
}

TEST_F (ParameterFollowerTest, NothingRunsOnceItIsGone)
{
    {
        ParameterFollower follower (processor.parameters, { "drywet", "no_such_parameter" }, [this] { ++refreshes; });
        setNormalised (drywet(), 0.4f);
    }
    setNormalised (drywet(), 0.6f);
    letThemTick();
    EXPECT_EQ (refreshes, 0);
}

} // namespace
