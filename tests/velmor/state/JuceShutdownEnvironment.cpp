#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

namespace
{

// Every parameter tree runs a framework timer, whose thread lives until the framework shuts
// down. Shutting it down after the last test lets that thread end before the leak check runs.
class JuceShutdownEnvironment : public ::testing::Environment
{
public:
    void TearDown() override { juce::shutdownJuce_GUI(); }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment (new JuceShutdownEnvironment);

} // namespace
