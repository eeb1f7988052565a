#pragma once

#include "velmor/editor/GridSelector.h"
#include "velmor/engine/CellShape.h"
#include "velmor/engine/SequencerTool.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class Sequencer;
class EditorLink;

// The step sequencer's tool bar, above the pattern view in sequencer mode. The cells are drawn
// and edited in the pattern view; here the user picks the sequencer's tool and the shape of new
// cells, randomises the current tool's values within a range (or every value: "Random All"),
// resets the tool's values ("Clear"), removes every cell ("Reset"), keeps the result and
// leaves sequencer mode ("Apply"), links the step size to the grid size, and picks the step
// size. The tool and shape live in the processor's Sequencer, the step-to-grid link in the
// processor; the panel keeps only the random range, 0 to 1 whenever the window opens.
//
// The transparent buttons take the clicks; the panel paints their icons. Message thread only.
// The children are public so that the tests reach them; only the panel lays them out.
class SequencerWidget : public juce::Component
{
public:
    static constexpr int rowHeight = 25;
    static constexpr int secondRowY = 35;
    static constexpr int iconButtonSize = 25;
    static constexpr int textButtonWidth = 60;
    static constexpr int buttonSpacing = 10;

    static constexpr juce::uint32 inactiveArgb = 0xff666666;
    static constexpr juce::uint32 iconOnToolArgb = 0xff181818;
    static constexpr juce::uint32 sliderBackgroundArgb = 0xff2d2d2d;

    // The shapes in the order of shapeButtons, with the x of each button.
    struct ShapeSlot
    {
        CellShape shape;
        int x;
    };
    static constexpr std::array<ShapeSlot, 7> shapeSlots { { { CellShape::Empty, 150 },
                                                             { CellShape::RampUp, 250 },
                                                             { CellShape::RampDown, 225 },
                                                             { CellShape::Full, 175 },
                                                             { CellShape::Sine, 200 },
                                                             { CellShape::Triangle, 275 },
                                                             { CellShape::PaintPattern, 300 } } };

    SequencerWidget (EditorLink& link, juce::AudioProcessorValueTreeState& parameters);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override {}

    // Lights the tool buttons and colours "Clear" and the range slider for the current tool.
    void updateButtons();

    // The "Random All" menu and what its item does; any result but 1 does nothing.
    void showRandomMenu();
    void randomizeAll (int menuResult);

    // The chain icon of the link button: two rounded links turned 45 degrees clockwise.
    static void drawLinkGlyph (juce::Graphics&, juce::Rectangle<int> area, juce::Colour colour);

    juce::TextButton& getShapeButton (CellShape shape);

    std::unique_ptr<GridSelector> stepSizePicker;
    juce::TextButton paintButton, tensionButton, skewButton, flipXButton;
    std::array<juce::TextButton, shapeSlots.size()> shapeButtons;
    juce::TextButton randomButton, randomMenuButton;
    juce::Slider rangeSlider;
    juce::TextButton clearButton { "Clear" }, applyButton { "Apply" }, resetButton { "Reset" };
    juce::TextButton linkButton;
    double randomMin = 0.0, randomMax = 1.0;

    // Called before the panel changes the cells or the pattern: the window has the pattern view
    // end a gesture under way first, so that its history step comes before the panel's.
    std::function<void()> beforeEdit;

private:
    void addToolButton (juce::TextButton& button, const juce::String& text, int x, int y, SequencerTool tool);
    void addShapeButton (juce::TextButton& button, int x, CellShape shape);
    void addTransparentButton (juce::TextButton& button, juce::Rectangle<int> bounds, std::function<void()> onClick);
    void addTextButton (juce::TextButton& button, std::function<void()> onClick);

    void endGestureBeforeEdit();
    void selectTool (SequencerTool tool);
    void selectShape (CellShape shape);
    void randomizeTool();
    void removeAllCells();
    void applyAndLeave();
    void toggleLink();
    void takeRandomRange();
    void drawShapeIcon (juce::Graphics&, CellShape shape, juce::Rectangle<int> area, juce::Colour colour) const;

    EditorLink& link;
    juce::AudioProcessorValueTreeState& parameters;
    const Sequencer& sequencer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerWidget)
};
