/*
 * Checks the Velmor processor's bus set-up: which main input and output layouts it accepts, and
 * the names and channel counts of its buses. Only mono to mono and stereo to stereo pass for the
 * main pair. The default layout has an input and a sidechain bus, with four input channels between
 * them, one output bus, and no tail.
 */
#include "velmor/engine/VelmorAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{

using Set = juce::AudioChannelSet;

struct LayoutCase
{
    Set input, output;
    bool accepted;
};

TEST (VelmorAudioProcessor, AcceptsMatchingMonoOrStereoMainLayouts)
{
    const LayoutCase cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
        { Set::stereo(), Set::mono(), false },
    };

    VelmorAudioProcessor processor;
    for (const auto& c : cases)
    {
        // Starting from the current layout keeps the sidechain bus as declared, so only the main
        // input and output change per case.
        auto layout = processor.getBusesLayout();
        layout.getChannelSet (true, 0) = c.input;
        layout.getChannelSet (false, 0) = c.output;
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }
}

TEST (VelmorAudioProcessor, DeclaresInputSidechainAndOutputBuses)
{
    VelmorAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Velmor");
    ASSERT_EQ (processor.getBusCount (true), 2);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    // The total counts the channels of the main input and the sidechain together.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 4);
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 0.0);
}

} // namespace
