/*
 * Checks that DelayParameters turns a parameter tree into DelaySettings: values present in the
 * tree are read through, including choice indices mapped to enums, and settings whose parameters
 * the tree lacks keep the DelaySettings defaults.
 */
#include "tarnel/engine/DelayParameters.h"

#include "tarnel/engine/ParameterTreeHost.h"

#include <gtest/gtest.h>

namespace
{

TEST (DelayParameters, ReadsTheTreeAndDefaultsWhatIsMissing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The tree holds only the time parameters plus the three added below, so every other setting
    // has to come from defaults.
    tarnel_test::addTimeParameters (layout);
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "mode", 0 }, "Mode",
                                                              juce::StringArray { "Normal", "Ping-Pong", "Tap", "Classic Ping-Pong" }, 0),
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "reverse", 0 }, "Reverse", false),
                std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "feedback", 0 }, "Feedback", -1.0f, 1.0f, 0.5f));
    tarnel_test::ParameterTreeHost host (std::move (layout));
    // Choice index 3 is the fourth name in the list, "Classic Ping-Pong".
    host.set ("mode", 3.0f);
    host.set ("reverse", 1.0f);
    host.set ("feedback", -0.25f);
    host.set ("sync_l", 2.0f);
    host.set ("rate_sync_l", 6.0f);
    host.set ("link", 0.0f);
    host.set ("rate_r", 1.5f);
    host.set ("sync_r", 0.0f);

    const DelayParameters parameters (host.tree);
    // The seconds per beat are passed in, not read from the tree: 0.625 s is 96 bpm.
    const auto s = parameters.read (0.625);
    EXPECT_EQ (s.mode, DelayMode::classicPingPong);
    EXPECT_TRUE (s.reverse);
    EXPECT_FLOAT_EQ (s.feedback, -0.25f);
    // A sync choice of 2 reads as a triplet, and the division index is taken as it stands.
    EXPECT_EQ (s.left.sync, DelaySync::triplet);
    EXPECT_EQ (s.left.division, 6);
    EXPECT_EQ (s.right.sync, DelaySync::rateHz);
    EXPECT_FLOAT_EQ (s.right.freeSeconds, 1.5f);
    EXPECT_EQ (s.secondsPerBeat, 0.625);

    // Not in this tree: the defaults of the plug-in's layout.
    const DelaySettings defaults;
    // No clipping parameter is in this tree, so the setting stays off.
    EXPECT_FALSE (s.disableClipping);
    EXPECT_EQ (s.swing, defaults.swing);
    EXPECT_EQ (s.pipoWidth, defaults.pipoWidth);
    EXPECT_EQ (s.modRate, defaults.modRate);
}

} // namespace
