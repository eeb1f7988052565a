/*
 * Drives the plugin editor against a real processor under gtest: each test builds a processor,
 * opens one or more editors on it and checks what they show and store. The editor's static size
 * helpers are checked against worked display sizes, while the remaining tests cover child layout,
 * the preset box, the reset button and the UI state the processor keeps. Width, height and preset
 * number flow both ways: the editor writes them into the processor's UI state when it opens,
 * resizes or changes preset, and reads them back when a new editor opens or showUiState is called.
 * Parameters are reached by index through vapella::parameterIds and compared in plain units.
 */
#include "vapella/AudioPluginAudioProcessor.h"
#include "vapella/AudioPluginAudioProcessorEditor.h"
#include "vapella/FactoryPresets.h"
#include "vapella/ParameterLayout.h"

#include <gtest/gtest.h>

namespace
{

using Editor = AudioPluginAudioProcessorEditor;
using Box = juce::Rectangle<int>;

// gtest builds a fresh fixture for each TEST_F, so every test starts from the processor's default
// parameters and UI state.
class AudioPluginAudioProcessorEditorTest : public ::testing::Test
{
protected:
    // Members are built in declaration order and destroyed in reverse, so JUCE's GUI side is up
    // before the processor exists and stays up while it is torn down.
    juce::ScopedJuceInitialiser_GUI gui;
    AudioPluginAudioProcessor processor;

    juce::RangedAudioParameter& parameter (int index)
    {
        // Looks up the ID at that index and dereferences the result, so the index must lie within
        // parameterIds.
        return *processor.getValueTreeState().getParameter (vapella::parameterIds[(size_t) index]);
    }

    // Both helpers map a 0..1 value into the parameter's own range so comparisons are in plain
    // units; plainOf does this for a given value, such as a preset row entry, rather than the
    // current one.
    float plainValue (int index) { return parameter (index).convertFrom0to1 (parameter (index).getValue()); }
    float plainOf (int index, double normalised) { return parameter (index).convertFrom0to1 ((float) normalised); }

    static float displayScale()
    {
        // Reads the displays of the machine running the test, so the sizes expected from it vary
        // with that machine.
        return Editor::getDisplayScale (juce::Desktop::getInstance().getDisplays());
    }
};

// Counts every parameter-change notification the processor sends to its listeners, so a test can
// check how many a single action produces.
struct CountingListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    int changes = 0;
};

// Static checks with no processor or window. For 1280 x 1024, s = min(1024/1080, 1280/1920) = 2/3,
// giving int(850.8) x int(469.2) = 850 x 469 and a minimum of int(340.3) x int(187.7) = 340 x 187.
// A 2560 x 1080 display is bound by its height, so it gets the same scale 1 as 1920 x 1080.
TEST (AudioPluginAudioProcessorEditorSizes, FollowTheMainDisplay)
{
    struct Case { int displayWidth, displayHeight; float scale; juce::Point<int> size, minimum; };
    // s = min(H / 1080, W / 1920); size int(s x 1276.2) x int(s x 703.8); minimum 0.4 of that.
    const Case cases[] = {
        { 1920, 1080, 1.0f, { 1276, 703 }, { 510, 281 } },
        { 3840, 2160, 2.0f, { 2552, 1407 }, { 1020, 563 } },
        { 2560, 1080, 1.0f, { 1276, 703 }, { 510, 281 } },
        { 1280, 1024, 2.0f / 3.0f, { 850, 469 }, { 340, 187 } },
    };
    for (const auto& c : cases)
    {
        const auto s = Editor::getDisplayScale (Box (c.displayWidth, c.displayHeight));
        EXPECT_FLOAT_EQ (s, c.scale) << c.displayWidth << " x " << c.displayHeight;
        EXPECT_EQ (Editor::getDefaultSize (s), c.size) << c.displayWidth << " x " << c.displayHeight;
        EXPECT_EQ (Editor::getMinimumSize (s), c.minimum) << c.displayWidth << " x " << c.displayHeight;
    }
}

TEST_F (AudioPluginAudioProcessorEditorTest, TheProcessorOpensThisEditor)
{
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditorIfNeeded());
    // The cast yields null unless the created object is this plugin's editor class; the unique_ptr
    // deletes it when the test ends.
    EXPECT_NE (dynamic_cast<Editor*> (created.get()), nullptr);
}

TEST_F (AudioPluginAudioProcessorEditorTest, OpensAtTheDisplayScaledSizeWithItsLimits)
{
    Editor editor (processor);
    const auto s = displayScale();
    EXPECT_EQ (editor.getWidth(), Editor::getDefaultSize (s).x);
    EXPECT_EQ (editor.getHeight(), Editor::getDefaultSize (s).y);

    // The constrainer in use must be the editor's own member, so the limits checked on it are the
    // ones applied when the window is resized.
    auto* constrainer = editor.getConstrainer();
    ASSERT_EQ (constrainer, editor.constrainer.get());
    EXPECT_EQ (constrainer->getMinimumWidth(), Editor::getMinimumSize (s).x);
    EXPECT_EQ (constrainer->getMinimumHeight(), Editor::getMinimumSize (s).y);
    const auto maximum = Editor::getMaximumSize (juce::Desktop::getInstance().getDisplays());
    EXPECT_EQ (constrainer->getMaximumWidth(), maximum.x);
    EXPECT_EQ (constrainer->getMaximumHeight(), maximum.y);
    // The default 1276.2 x 703.8 is 0.9 of 1418 x 782, so the opening size already has this ratio
    // of about 1.813.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), (double) (1418.0f / 782.0f));
    EXPECT_TRUE (editor.isResizable());

    // Opening stores the size.
    EXPECT_EQ (processor.getUiState().width, editor.getWidth());
    EXPECT_EQ (processor.getUiState().height, editor.getHeight());
}

// The reset button is child 0 and the header child 9, the last and so the front-most in JUCE's
// z-order, above the reset button that sits in the header's row.
TEST_F (AudioPluginAudioProcessorEditorTest, ChildrenInTheirOrder)
{
    Editor editor (processor);
    const juce::Component* expected[] = { &editor.resetButton, &editor.inputBlock, &editor.tapBlock, &editor.delayBlock,
                                          &editor.diffusionBlock, &editor.lateDiffusionBlock, &editor.mixer,
                                          &editor.eqBlock, &editor.routeBlock, &editor.header };
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (editor.getChildComponent (i), expected[i]) << i;
        EXPECT_TRUE (expected[i]->isVisible()) << i;
    }
    const char* titles[] = { "Input", "Multitap Delay", "Late Delay", "Mixer", "Shelf EQ", "Early Diffusion",
                             "Late Diffusion", "Vapella", "Route" };
    const juce::Component* panels[] = { &editor.inputBlock, &editor.tapBlock, &editor.delayBlock, &editor.mixer,
                                        &editor.eqBlock, &editor.diffusionBlock, &editor.lateDiffusionBlock,
                                        &editor.header, &editor.routeBlock };
    // The two arrays pair up by position, not by the child order checked above.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (panels[i]->getName(), titles[i]);
    EXPECT_EQ (editor.resetButton.getButtonText(), "R");
    // The input panel must draw with the editor's own lookAndFeel member.
    EXPECT_EQ (&editor.inputBlock.getLookAndFeel(), &editor.lookAndFeel);
}

// The grid rounds its tracks to whole pixels, so each edge may move by up to two pixels
// from the exact fractions.
void expectNear (Box actual, juce::Rectangle<float> exact, const char* what)
{
    constexpr float pixels = 2.0f;
    EXPECT_NEAR ((float) actual.getX(), exact.getX(), pixels) << what << " " << actual.toString();
    EXPECT_NEAR ((float) actual.getY(), exact.getY(), pixels) << what << " " << actual.toString();
    EXPECT_NEAR ((float) actual.getRight(), exact.getRight(), pixels) << what << " " << actual.toString();
    EXPECT_NEAR ((float) actual.getBottom(), exact.getBottom(), pixels) << what << " " << actual.toString();
}

// At 1276 x 703: wide = 1268 x 540 / 1410 = 485.6, narrow = 296.8, top = 691 / 7 = 98.7 and row =
// 197.4, so the last row starts at 98.7 + 2 x 197.4 + 12 = 505.6 and ends at 703.
TEST_F (AudioPluginAudioProcessorEditorTest, GridAtTwoSizes)
{
    Editor editor (processor);
    for (const auto& size : { juce::Point<int> (1276, 703), juce::Point<int> (1600, 882) })
    {
        editor.setSize (size.x, size.y);
        SCOPED_TRACE (size.toString());

        // Columns 540 : 540 : 330 and rows 1 : 2 : 2 : 2 of the size less two 4-pixel gaps
        // across and three down.
        const auto wide = (float) (size.x - 8) * 540.0f / 1410.0f;
        const auto narrow = (float) (size.x - 8) * 330.0f / 1410.0f;
        const auto top = (float) (size.y - 12) / 7.0f;
        const auto row = 2.0f * top;
        // Left and top edges of the columns and rows, each adding the 4-pixel gaps that come
        // before it.
        const float x[] = { 0.0f, wide + 4.0f, 2.0f * wide + 8.0f };
        const float y[] = { 0.0f, top + 4.0f, top + row + 8.0f, top + 2.0f * row + 12.0f };
        const auto cell = [&] (int r, int c, float w, float h) { return juce::Rectangle<float> (x[c], y[r], w, h); };

        expectNear (editor.header.getBounds(), cell (0, 0, (float) size.x, top), "header");
        expectNear (editor.tapBlock.getBounds(), cell (1, 0, wide, row), "tap");
        expectNear (editor.diffusionBlock.getBounds(), cell (1, 1, wide, row), "diffusion");
        // The EQ covers the second and third rows plus the 4-pixel gap between them.
        expectNear (editor.eqBlock.getBounds(), cell (1, 2, narrow, 2.0f * row + 4.0f), "eq");
        expectNear (editor.delayBlock.getBounds(), cell (2, 0, wide, row), "delay");
        expectNear (editor.lateDiffusionBlock.getBounds(), cell (2, 1, wide, row), "late diffusion");
        expectNear (editor.inputBlock.getBounds(), cell (3, 0, wide, row), "input");
        expectNear (editor.routeBlock.getBounds(), cell (3, 1, wide, row), "route");
        expectNear (editor.mixer.getBounds(), cell (3, 2, narrow, row), "mixer");

        // The grid fills the window exactly and the Shelf EQ spans two rows.
        EXPECT_EQ (editor.header.getBounds().withHeight (0), Box (size.x, 0));
        EXPECT_EQ (editor.mixer.getBottom(), size.y);
        EXPECT_EQ (editor.mixer.getRight(), size.x);
        EXPECT_EQ (editor.eqBlock.getY(), editor.tapBlock.getY());
        EXPECT_EQ (editor.eqBlock.getBottom(), editor.delayBlock.getBottom());

        // Resizing writes the new size into the processor's UI state, as opening does.
        EXPECT_EQ (processor.getUiState().width, size.x);
        EXPECT_EQ (processor.getUiState().height, size.y);
    }
}

// H = 703 gives m = int(min(25, 33.7)) = 25 and y = (56 - 25) / 2 = 15; H = 300 gives m = 14 and y
// = (24 - 14) / 2 = 5. The button is 35 pixels wide, its right edge at the right end of the middle
// 90% of the EQ panel.
TEST_F (AudioPluginAudioProcessorEditorTest, ResetButtonSitsAboveTheEqColumn)
{
    Editor editor (processor);
    struct Case { int width, height, buttonHeight, buttonY; };
    // m = int(min(25, 0.048 H)); y = (int(0.08 H) - m) / 2.
    const Case cases[] = { { 1276, 703, 25, 15 }, { 544, 300, 14, 5 } };
    for (const auto& c : cases)
    {
        editor.setSize (c.width, c.height);
        const auto eq = editor.eqBlock.getBounds();
        // used is 90% of the EQ width, centred by the (width - used) / 2 offset.
        const auto used = (int) (0.9f * (float) eq.getWidth());
        EXPECT_EQ (editor.resetButton.getBounds(),
                   Box (eq.getX() + (eq.getWidth() - used) / 2 + used - 35, c.buttonY, 35, c.buttonHeight)) << c.height;
    }
}

// Preset IDs are 1-based, so ID 7 loads row 6 of the factory table; each value is compared in
// plain units with a tolerance that grows with its size.
TEST_F (AudioPluginAudioProcessorEditorTest, ChoosingAPresetStoresItsNumberAndLoadsItsRow)
{
    Editor editor (processor);
    editor.header.presetBox.setSelectedId (7, juce::sendNotificationSync);
    EXPECT_EQ (processor.getUiState().presetId, 7);
    const auto& row = vapella::factoryPresets[6];
    for (int i = 0; i < vapella::parameterCount; ++i)
        EXPECT_NEAR (plainValue (i), plainOf (i, row[(size_t) i]), 1.0e-4f * (1.0f + std::abs (plainValue (i))))
            << vapella::parameterIds[(size_t) i];

    // An empty selection changes nothing.
    editor.header.presetBox.setSelectedId (0, juce::sendNotificationSync);
    // The stored number still reads 7 after the box is cleared.
    EXPECT_EQ (processor.getUiState().presetId, 7);
}

// Reset writes one fixed patch rather than the selected preset's row and leaves both the box and
// the stored preset number alone.
TEST_F (AudioPluginAudioProcessorEditorTest, ResetAppliesTheFixedPatchAndKeepsThePresetShown)
{
    Editor editor (processor);
    editor.header.presetBox.setSelectedId (3, juce::sendNotificationSync);

    // The listener is attached only around the reset so it counts just that action's
    // notifications.
    CountingListener host;
    processor.addListener (&host);
    editor.resetParameters();
    processor.removeListener (&host);

    // Exactly as many change notifications as there are parameters reach the listener.
    EXPECT_EQ (host.changes, vapella::parameterCount);
    EXPECT_EQ (editor.header.presetBox.getSelectedId(), 3);
    EXPECT_EQ (processor.getUiState().presetId, 3);

    // Hand-picked rows of the patch: plain values follow from the ranges.
    EXPECT_NEAR (plainValue (vapella::PreDelay), 70.0f, 1.0e-3f);   // 0.07 of 0..1000 ms
    EXPECT_NEAR (plainValue (vapella::LineCount), 12.0f, 1.0e-3f);  // 1 is the top of 1..12
    EXPECT_NEAR (plainValue (vapella::TapCount), 18.0f, 1.0e-3f);   // 1 + 0.35 x 49 = 18.15
    EXPECT_NEAR (plainValue (vapella::TapSeed), 1150.0f, 1.0e-3f);  // 1 + 0.001149 x 999999
    EXPECT_NEAR (plainValue (vapella::CutoffEnabled), 1.0f, 1.0e-6f);
    EXPECT_NEAR (plainValue (vapella::LateStageTap), 1.0f, 1.0e-6f);
    EXPECT_NEAR (plainValue (vapella::Interpolation), 0.0f, 1.0e-6f);
    // These two are compared as normalised values, before any range mapping.
    EXPECT_NEAR (parameter (vapella::DryOut).getValue(), 0.9449999f, 1.0e-6f);
    EXPECT_NEAR (parameter (vapella::LateDiffusionModAmount).getValue(), 0.6199999f, 1.0e-6f);

    // Pressing R twice in a row leaves everything where the first press put it.
    std::vector<float> first;
    for (int i = 0; i < vapella::parameterCount; ++i)
        first.push_back (parameter (i).getValue());
    // onClick is the button's callback, so this runs the same path as a user press.
    editor.resetButton.onClick();
    for (int i = 0; i < vapella::parameterCount; ++i)
        EXPECT_EQ (parameter (i).getValue(), first[(size_t) i]) << i;
}

// Size and preset outlive the editor in the processor's UI state; a new editor reads them back and
// shows the preset's name without reloading its values.
TEST_F (AudioPluginAudioProcessorEditorTest, SizeAndPresetSurviveReopening)
{
    auto editor = std::make_unique<Editor> (processor);
    editor->header.presetBox.setSelectedId (7, juce::sendNotificationSync);
    editor->setSize (1600, 882);
    // From here the size and preset live only in the processor's UI state.
    editor.reset();

    // A change after the preset choice must not be undone by reopening.
    parameter (vapella::InputMix).setValueNotifyingHost (0.9f);

    editor = std::make_unique<Editor> (processor);
    EXPECT_EQ (editor->getWidth(), 1600);
    EXPECT_EQ (editor->getHeight(), 882);
    EXPECT_EQ (editor->header.presetBox.getSelectedId(), 7);
    EXPECT_EQ (editor->header.presetBox.getText(), "Small Room");
    // InputMix keeps the value set after the preset choice, so reopening did not reapply preset 7.
    EXPECT_FLOAT_EQ (parameter (vapella::InputMix).getValue(), 0.9f);
}

// The state is saved while the editor is open and loaded into a second processor that never had an
// editor, so size and preset must come through the saved block.
TEST_F (AudioPluginAudioProcessorEditorTest, SizeAndPresetTravelWithTheState)
{
    juce::MemoryBlock state;
    {
        Editor editor (processor);
        editor.header.presetBox.setSelectedId (4, juce::sendNotificationSync);
        editor.setSize (1600, 882);
        processor.getStateInformation (state);
    }

    AudioPluginAudioProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    Editor editor (restored);
    // Box (1600, 882) sits at the origin, so this checks position as well as size.
    EXPECT_EQ (editor.getBounds(), Box (1600, 882));
    EXPECT_EQ (editor.header.presetBox.getSelectedId(), 4);
}

// Each stored size is tried twice: as the size a new editor opens at, and pushed into an open
// editor through showUiState with preset 1. Both ways must end inside the limits and on the ratio,
// so a size such as 4000 x 300 is changed rather than taken as stored.
TEST_F (AudioPluginAudioProcessorEditorTest, AStoredSizeKeepsTheLimitsAndTheAspectRatio)
{
    // Sizes a damaged state may carry (the processor takes 510..16384 by 281..16384).
    const juce::Point<int> stored[] = { { 16384, 16384 }, { 16384, 281 }, { 510, 16384 }, { 4000, 300 } };
    for (const auto& size : stored)
    {
        SCOPED_TRACE (size.toString());
        // Stores the size for the next editor to read when it opens.
        processor.setUiSize (size.x, size.y);
        for (int opened = 0; opened < 2; ++opened)
        {
            Editor editor (processor);
            if (opened == 1)
            {
                // Starts from the default size so the stored size arrives as a change.
                editor.setSize (1276, 703);
                editor.showUiState (size.x, size.y, 1);
            }
            const auto* limits = editor.getConstrainer();
            EXPECT_GE (editor.getWidth(), limits->getMinimumWidth());
            EXPECT_LE (editor.getWidth(), limits->getMaximumWidth());
            EXPECT_GE (editor.getHeight(), limits->getMinimumHeight());
            EXPECT_LE (editor.getHeight(), limits->getMaximumHeight());
            // Whole pixels: the height is within one pixel of the width over the ratio.
            EXPECT_NEAR ((float) editor.getHeight(), (float) editor.getWidth() / Editor::aspectRatio, 1.0f);
        }
    }
}

// showUiState only puts a size and preset on screen: it selects the preset without loading its
// values and without writing the number back to the processor.
TEST_F (AudioPluginAudioProcessorEditorTest, ShowingARestoredStateSelectsWithoutLoading)
{
    Editor editor (processor);
    editor.setSize (1600, 882);
    const auto before = parameter (vapella::LineDecay).getValue();

    editor.showUiState (0, 500, 7);
    EXPECT_EQ (editor.header.presetBox.getSelectedId(), 7);
    EXPECT_EQ (editor.getBounds(), Box (1600, 882)); // a zero dimension keeps the size
    EXPECT_EQ (parameter (vapella::LineDecay).getValue(), before);
    // Still 1, as the processor started, because showing a preset does not store it.
    EXPECT_EQ (processor.getUiState().presetId, 1);

    // 1000 / 1.813 = 551.5, so 1000 x 551 is on the ratio within a pixel and is taken as given.
    editor.showUiState (1000, 551, 12);
    EXPECT_EQ (editor.header.presetBox.getSelectedId(), 0); // no item 12
    EXPECT_EQ (editor.getBounds(), Box (1000, 551));
}

} // namespace
