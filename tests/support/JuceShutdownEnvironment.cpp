#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <optional>

namespace
{

// The framework as a host runs it: a message manager exists before any processor does (the
// processors' timers start only with one), and everything shuts down after the last test,
// so that the timer thread ends before the leak check runs. The environment holds an
// initialiser of its own: a test's initialiser (a window test's) ending then never shuts the
// framework down under the tests after it, whose posted messages would be dropped.
class JuceShutdownEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { initialiser.emplace(); }
    void TearDown() override { initialiser.reset(); }

private:
    std::optional<juce::ScopedJuceInitialiser_GUI> initialiser;
};

const auto* const registered = ::testing::AddGlobalTestEnvironment (new JuceShutdownEnvironment);

} // namespace
