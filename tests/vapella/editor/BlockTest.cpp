/*
 * Checks the wiring between each panel control and its parameter, driven by one table that gives,
 * for every parameter ID, the caption its control should carry and how to reach that control in an
 * editor. The table's lambdas take the editor as an argument, so one static table serves whichever
 * editor the fixture holds. Tests walk the table both ways: moving a slider or toggling a button
 * must change the parameter, and setting the parameter through the host path must move the
 * control. The rest check the route switch, the header's preset list and click handling, and the
 * bar-style sliders.
 */
#include "vapella/AudioPluginAudioProcessor.h"
#include "vapella/AudioPluginAudioProcessorEditor.h"
#include "vapella/ParameterLayout.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace
{

using Editor = AudioPluginAudioProcessorEditor;

// One table row: a parameter ID, an expected caption and a getter returning the bound control
// inside a given editor.
struct Binding
{
    const char* parameterID;
    const char* name; // the caption drawn for the control, empty where it has none
    std::function<juce::Component& (Editor&)> control;
};

// Every control of every panel with the parameter it is bound to, as the panels list them.
const std::vector<Binding>& bindings()
{
    // A function-local static, built on the first call and shared by every later test.
    static const std::vector<Binding> table {
        { "InputMix", "blend", [] (Editor& e) -> juce::Component& { return *e.inputBlock.sliders[0]; } },
        { "PreDelay", "predelay", [] (Editor& e) -> juce::Component& { return *e.inputBlock.sliders[1]; } },
        { "HighPass", "low cut", [] (Editor& e) -> juce::Component& { return *e.inputBlock.sliders[2]; } },
        { "LowPass", "high cut", [] (Editor& e) -> juce::Component& { return *e.inputBlock.sliders[3]; } },
        { "HiPassEnabled", "", [] (Editor& e) -> juce::Component& { return e.inputBlock.lowCutToggle; } },
        { "LowPassEnabled", "", [] (Editor& e) -> juce::Component& { return e.inputBlock.highCutToggle; } },

        { "TapLength", "length", [] (Editor& e) -> juce::Component& { return *e.tapBlock.sliders[0]; } },
        { "TapGain", "gain", [] (Editor& e) -> juce::Component& { return *e.tapBlock.sliders[1]; } },
        { "TapDecay", "decay", [] (Editor& e) -> juce::Component& { return *e.tapBlock.sliders[2]; } },
        { "TapSeed", "seed", [] (Editor& e) -> juce::Component& { return e.tapBlock.mainSlider; } },
        { "TapCount", "", [] (Editor& e) -> juce::Component& { return e.tapBlock.countBar; } },

        { "DiffusionDelay", "delay", [] (Editor& e) -> juce::Component& { return *e.diffusionBlock.sliders[0]; } },
        { "DiffusionFeedback", "feedback", [] (Editor& e) -> juce::Component& { return *e.diffusionBlock.sliders[1]; } },
        { "EarlyDiffusionModAmount", "mod amt.", [] (Editor& e) -> juce::Component& { return *e.diffusionBlock.sliders[2]; } },
        { "EarlyDiffusionModRate", "mod rate", [] (Editor& e) -> juce::Component& { return *e.diffusionBlock.sliders[3]; } },
        { "DiffusionSeed", "seed", [] (Editor& e) -> juce::Component& { return e.diffusionBlock.mainSlider; } },
        { "DiffusionStages", "", [] (Editor& e) -> juce::Component& { return e.diffusionBlock.stagesBar; } },
        { "DiffusionEnabled", "", [] (Editor& e) -> juce::Component& { return e.diffusionBlock.enabledToggle; } },

        { "LateDiffusionDelay", "delay", [] (Editor& e) -> juce::Component& { return *e.lateDiffusionBlock.sliders[0]; } },
        { "LateDiffusionFeedback", "feedback", [] (Editor& e) -> juce::Component& { return *e.lateDiffusionBlock.sliders[1]; } },
        { "LateDiffusionModAmount", "mod amt.", [] (Editor& e) -> juce::Component& { return *e.lateDiffusionBlock.sliders[2]; } },
        { "LateDiffusionModRate", "mod rate", [] (Editor& e) -> juce::Component& { return *e.lateDiffusionBlock.sliders[3]; } },
        { "PostDiffusionSeed", "seed", [] (Editor& e) -> juce::Component& { return e.lateDiffusionBlock.mainSlider; } },
        { "LateDiffusionStages", "", [] (Editor& e) -> juce::Component& { return e.lateDiffusionBlock.stagesBar; } },
        { "LateDiffusionEnabled", "", [] (Editor& e) -> juce::Component& { return e.lateDiffusionBlock.enabledToggle; } },

        { "LineDelay", "delay", [] (Editor& e) -> juce::Component& { return *e.delayBlock.sliders[0]; } },
        { "LineDecay", "decay", [] (Editor& e) -> juce::Component& { return *e.delayBlock.sliders[1]; } },
        { "LineModAmount", "mod amt.", [] (Editor& e) -> juce::Component& { return *e.delayBlock.sliders[2]; } },
        { "LineModRate", "mod rate", [] (Editor& e) -> juce::Component& { return *e.delayBlock.sliders[3]; } },
        { "DelaySeed", "seed", [] (Editor& e) -> juce::Component& { return e.delayBlock.mainSlider; } },

        { "PostLowShelfFrequency", "low freq.", [] (Editor& e) -> juce::Component& { return *e.eqBlock.sliders[0]; } },
        { "PostLowShelfGain", "low gain", [] (Editor& e) -> juce::Component& { return *e.eqBlock.sliders[1]; } },
        { "PostHighShelfGain", "high gain", [] (Editor& e) -> juce::Component& { return *e.eqBlock.sliders[2]; } },
        { "PostHighShelfFrequency", "high freq.", [] (Editor& e) -> juce::Component& { return *e.eqBlock.sliders[3]; } },
        { "PostCutoffFrequency", "cutoff", [] (Editor& e) -> juce::Component& { return *e.eqBlock.sliders[4]; } },
        { "LowShelfEnabled", "", [] (Editor& e) -> juce::Component& { return e.eqBlock.lowShelfToggle; } },
        { "HighShelfEnabled", "", [] (Editor& e) -> juce::Component& { return e.eqBlock.highShelfToggle; } },
        { "CutoffEnabled", "", [] (Editor& e) -> juce::Component& { return e.eqBlock.cutoffToggle; } },

        { "DryOut", "dry", [] (Editor& e) -> juce::Component& { return *e.mixer.sliders[0]; } },
        { "PredelayOut", "predelay", [] (Editor& e) -> juce::Component& { return *e.mixer.sliders[1]; } },
        { "EarlyOut", "early", [] (Editor& e) -> juce::Component& { return *e.mixer.sliders[2]; } },
        { "MainOut", "late", [] (Editor& e) -> juce::Component& { return *e.mixer.sliders[3]; } },

        { "LineCount", "", [] (Editor& e) -> juce::Component& { return e.routeBlock.lineCountBar; } },
        { "LateStageTap", "pre / post", [] (Editor& e) -> juce::Component& { return e.routeBlock.orderSwitch; } },

        { "CrossSeed", "cross seed", [] (Editor& e) -> juce::Component& { return e.header.crossSeedKnob; } },
        { "Interpolation", "interpolation", [] (Editor& e) -> juce::Component& { return e.header.interpolationToggle; } },
    };
    return table;
}

// The editor is initialised after the processor it is built on; holding it by unique_ptr lets a
// test close it and open a new one.
class BlockTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    AudioPluginAudioProcessor processor;
    std::unique_ptr<Editor> editor = std::make_unique<Editor> (processor);

    juce::RangedAudioParameter& parameter (const char* id)
    {
        // A missing ID is recorded as a failure but the pointer is still dereferenced, so each ID
        // passed in must exist in the value tree state.
        auto* p = processor.getValueTreeState().getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }
};

// A multiset keeps duplicates, so an ID bound twice counts 2 and fails; the size check then
// catches rows whose ID is not in parameterIds.
TEST_F (BlockTest, EveryParameterHasExactlyOneControl)
{
    std::multiset<std::string> bound;
    for (const auto& binding : bindings())
        bound.insert (binding.parameterID);
    for (const auto* id : vapella::parameterIds)
        EXPECT_EQ (bound.count (id), 1u) << id;
    EXPECT_EQ (bound.size(), vapella::parameterIds.size());
}

TEST_F (BlockTest, ControlsCarryTheirCaptions)
{
    for (const auto& binding : bindings())
        if (*binding.name != 0)
            EXPECT_EQ (binding.control (*editor).getName(), binding.name) << binding.parameterID;

    // The switch's button text has no spaces, unlike its caption "pre / post".
    EXPECT_EQ (editor->routeBlock.orderSwitch.getButtonText(), "pre/post");
    const Block* panels[] = { &editor->inputBlock, &editor->tapBlock, &editor->diffusionBlock, &editor->lateDiffusionBlock,
                              &editor->delayBlock, &editor->eqBlock, &editor->mixer };
    // Sliders of the mixer must be faders and those of the other six panels knobs.
    for (const auto* panel : panels)
        for (const auto* slider : panel->sliders)
            EXPECT_EQ (slider->kind, panel == &editor->mixer ? ReverbSlider::fader : ReverbSlider::knob) << panel->getName();
}

// Every row must be a slider or a button; anything else fails.
TEST_F (BlockTest, MovingAControlChangesItsParameter)
{
    for (const auto& binding : bindings())
    {
        SCOPED_TRACE (binding.parameterID);
        auto& param = parameter (binding.parameterID);
        auto& control = binding.control (*editor);

        if (auto* slider = dynamic_cast<juce::Slider*> (&control))
        {
            // Targets the other half of the range, 0.8 below the middle and 0.2 otherwise, so the
            // move always changes the value; converted to plain units for the slider.
            const auto target = param.convertFrom0to1 (param.getValue() < 0.5f ? 0.8f : 0.2f);
            slider->setValue (target, juce::sendNotificationSync);
            EXPECT_NEAR (param.convertFrom0to1 (param.getValue()), slider->getValue(), 1.0e-3 * (1.0 + std::abs (target)));
            EXPECT_NEAR (slider->getValue(), target, 0.51); // int parameters round to a whole step
        }
        else if (auto* button = dynamic_cast<juce::Button*> (&control))
        {
            const auto wasOn = button->getToggleState();
            button->setToggleState (! wasOn, juce::sendNotificationSync);
            // Off and on map to normalised values on either side of 0.5.
            EXPECT_EQ (param.getValue() >= 0.5f, ! wasOn);
        }
        else
        {
            ADD_FAILURE() << "not a slider or a button";
        }
    }
}

// Each parameter is set through the host path to 0, 1 and then 0.3, each differing from the one
// before; a button reads on only at 0.5 or more, so 0.3 turns it off.
TEST_F (BlockTest, AParameterChangeMovesItsControl)
{
    for (const auto& binding : bindings())
    {
        SCOPED_TRACE (binding.parameterID);
        auto& param = parameter (binding.parameterID);
        auto& control = binding.control (*editor);

        for (const auto normalised : { 0.0f, 1.0f, 0.3f })
        {
            param.setValueNotifyingHost (normalised);
            if (auto* slider = dynamic_cast<juce::Slider*> (&control))
                EXPECT_NEAR (slider->getValue(), param.convertFrom0to1 (param.getValue()), 1.0e-3);
            else if (auto* button = dynamic_cast<juce::Button*> (&control))
                EXPECT_EQ (button->getToggleState(), param.getValue() >= 0.5f);
        }
    }
}

// The route order follows LateStageTap: on, at 0.5 or more, puts late diffusion first, off puts
// the delay first. The switch writes back only 0 or 1, never the in-between value it was showing.
TEST_F (BlockTest, RouteSwitchSwapsTheStageOrder)
{
    auto& tap = parameter ("LateStageTap");
    auto& route = editor->routeBlock;

    // Preset 1 leaves the switch on: late diffusion first.
    EXPECT_TRUE (route.orderSwitch.getToggleState());
    EXPECT_EQ (route.routeOrder, RouteBlock::diffusionFirst);

    tap.setValueNotifyingHost (0.0f);
    EXPECT_FALSE (route.orderSwitch.getToggleState());
    EXPECT_EQ (route.routeOrder, RouteBlock::delayFirst);

    // At its default 0.5 the switch shows on; clicking it sets 0, clicking again 1.
    tap.setValueNotifyingHost (0.5f);
    EXPECT_EQ (route.routeOrder, RouteBlock::diffusionFirst);
    route.orderSwitch.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (tap.getValue(), 0.0f);
    EXPECT_EQ (route.routeOrder, RouteBlock::delayFirst);
    route.orderSwitch.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (tap.getValue(), 1.0f);
    EXPECT_EQ (route.routeOrder, RouteBlock::diffusionFirst);

    // A freshly opened editor takes the order from the parameter.
    tap.setValueNotifyingHost (0.0f);
    editor.reset();
    // The new editor saw no change while open, so it must read the route from the parameter when
    // built.
    editor = std::make_unique<Editor> (processor);
    EXPECT_EQ (editor->routeBlock.routeOrder, RouteBlock::delayFirst);
    ASSERT_NE (editor->routeBlock.diagram, nullptr);
}

// Nine presets with IDs 1 to 9 in alphabetical order, so ID 7 is "Small Room" as the editor tests
// expect.
TEST_F (BlockTest, HeaderListsTheFactoryPresetsAndLetsClicksThrough)
{
    const auto& box = editor->header.presetBox;
    const char* names[] = { "Chorus Delay", "Dull Echoes", "Hyperplane", "Medium Space", "Noise in the Hallway",
                            "Rubi-Ka Fields", "Small Room", "The 90s Are Back", "Through the Looking Glass" };
    ASSERT_EQ (box.getNumItems(), 9);
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ (box.getItemId (i), i + 1);
        EXPECT_EQ (box.getItemText (i), names[i]);
    }

    // Seeded with the opposite answers so the check proves the call wrote both flags. The header
    // ignores clicks on its own area while its children still receive them, so those clicks reach
    // what lies beneath.
    bool interceptsSelf = true, interceptsChildren = false;
    editor->header.getInterceptsMouseClicks (interceptsSelf, interceptsChildren);
    EXPECT_FALSE (interceptsSelf);
    EXPECT_TRUE (interceptsChildren);
}

// Both bars use the LinearBar style, and the tap bar's track colour is transparent.
TEST_F (BlockTest, BarsShowTheirValueTextInsideTheBar)
{
    EXPECT_EQ (editor->tapBlock.mainSlider.getSliderStyle(), juce::Slider::LinearBar);
    EXPECT_EQ (editor->routeBlock.lineCountBar.getSliderStyle(), juce::Slider::LinearBar);
    EXPECT_EQ (editor->tapBlock.mainSlider.findColour (juce::Slider::trackColourId), juce::Colours::transparentBlack);

    // convertTo0to1 (8) gives the normalised value for 8 lines; setting it through the host path
    // makes the bar follow and label itself.
    parameter ("LineCount").setValueNotifyingHost (parameter ("LineCount").convertTo0to1 (8.0f));
    EXPECT_EQ (editor->routeBlock.lineCountBar.getTextFromValue (editor->routeBlock.lineCountBar.getValue()), "8 parallel delay");
}

} // namespace
