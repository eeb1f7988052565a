#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

namespace
{

// The framework as a host runs it: a message manager exists before any processor does (the
// processors' timers start only with one), and everything shuts down after the last test,
// so that the timer thread ends before the leak check runs.
class JuceShutdownEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce::MessageManager::getInstance(); }
    void TearDown() override { juce::shutdownJuce_GUI(); }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment (new JuceShutdownEnvironment);

} // namespace
