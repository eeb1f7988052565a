/*
 * Builds the sequencer tool bar from two static button tables, lays it out and paints its icons.
 * The constructor creates every child at fixed first- and second-row positions. resized() then
 * right-aligns the Reset, Apply, step-size and link chain, and fits the random controls under the
 * span of the shape buttons. Clicks go through EditorLink, which changes the processor's
 * Sequencer. Handlers that change cells or tool values first call endGestureBeforeEdit, and those
 * that change the tool, shape or link call updateButtons(). paint() reads the current tool, shape
 * and link flag on each call, so the icons follow the processor's state.
 */
#include "velmor/editor/SequencerWidget.h"

#include "common/controls/CustomLookAndFeel.h"
#include "common/controls/ParameterWrite.h"
#include "common/controls/PopupMenuAt.h"
#include "velmor/engine/processor/EditorLink.h"

namespace
{
// The tool buttons: what each shows, where it sits and the tool it picks.
struct ToolSlot
{
    // Pointer to the SequencerWidget member this slot fills; the constructor and updateButtons
    // reach the button through this->*button, which lets the table be constexpr.
    juce::TextButton SequencerWidget::*button;
    const char* text;
    // x is 0 or 70; y is 0 for the first row or secondRowY for the second.
    int x, y;
    SequencerTool tool;
};

// Two rows of two: FlipX and Paint on top, Skew and Ten below, each textButtonWidth wide.
constexpr std::array<ToolSlot, 4> toolSlots { {
    { &SequencerWidget::flipXButton, "FlipX", 0, 0, SequencerTool::FlipX },
    { &SequencerWidget::paintButton, "Paint", 70, 0, SequencerTool::Paint },
    { &SequencerWidget::skewButton, "Skew", 0, SequencerWidget::secondRowY, SequencerTool::Skew },
    { &SequencerWidget::tensionButton, "Ten", 70, SequencerWidget::secondRowY, SequencerTool::Tension },
} };

// The only item of the random menu; randomizeAll ignores every other result, including 0 for a
// dismissed menu.
constexpr int randomAllItemID = 1;
constexpr float pipSize = 6.0f, pipSpacing = 6.0f;         // the five face of the die
constexpr float dotSize = 4.0f, dotSpacing = 6.0f;         // the menu button's three dots
constexpr float iconCornerSize = 3.0f;
// Each link of the chain glyph is a 10 by 5 rounded box; the two boxes meet at the button's centre
// before rotation.
constexpr float linkWidth = 10.0f, linkHeight = 5.0f, linkCornerSize = 2.0f, linkStroke = 2.0f;

// One shared 1 px stroke for every shape icon, with butt ends so lines stop at their end points.
const juce::PathStrokeType iconStroke (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

juce::Colour accent()
{
    return juce::Colour (CustomLookAndFeel::velmorAccentArgb);
}

// Joins the points in order with straight segments and leaves the path open; needs at least one
// point, because the first becomes the start of the path.
juce::Path polyline (std::initializer_list<juce::Point<float>> points)
{
    juce::Path path;
    path.startNewSubPath (*points.begin());
    for (auto p = points.begin() + 1; p != points.end(); ++p)
        path.lineTo (*p);
    return path;
}
} // namespace

// sequencer is bound once to the link's Sequencer and is only read here; all changes go through
// link.
SequencerWidget::SequencerWidget (EditorLink& editorLink, juce::AudioProcessorValueTreeState& tree)
    : link (editorLink), parameters (tree), sequencer (editorLink.sequencer())
{
    // Each tool button's click calls selectTool with its slot's tool.
    for (const auto& slot : toolSlots)
        addToolButton (this->*slot.button, slot.text, slot.x, slot.y, slot.tool);

    // shapeButtons[i] pairs with shapeSlots[i]; each slot carries its own x, so the table order
    // does not set the order on screen.
    for (size_t i = 0; i < shapeSlots.size(); ++i)
        addShapeButton (shapeButtons[i], shapeSlots[i].x, shapeSlots[i].shape);

    // Both random buttons start at x 0 on the second row; resized() moves the die under the left
    // edge of the shapes and the menu button just right of it.
    addTransparentButton (randomButton, { 0, secondRowY, iconButtonSize, iconButtonSize }, [this] { randomizeTool(); });
    addTransparentButton (randomMenuButton, { 0, secondRowY, iconButtonSize, iconButtonSize }, [this] { showRandomMenu(); });

    rangeSlider.setSliderStyle (juce::Slider::TwoValueHorizontal);
    rangeSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // An interval of 0 makes the range continuous.
    rangeSlider.setRange (0.0, 1.0, 0.0);
    // Starts at the full range; the async notification later runs takeRandomRange, which copies 0
    // and 1 into randomMin and randomMax.
    rangeSlider.setMinAndMaxValues (0.0, 1.0, juce::sendNotificationAsync);
    // Plain drags move the thumbs; holding Shift swaps the slider into velocity mode, at
    // sensitivity 1 and no offset.
    rangeSlider.setVelocityModeParameters (1.0, 1, 0.0, true, juce::ModifierKeys::shiftModifier);
    rangeSlider.setTooltip ("Random min and max values");
    rangeSlider.onValueChange = [this] { takeRandomRange(); };
    // Zero width until resized() stretches it from the menu button to the right edge of the shape
    // buttons.
    rangeSlider.setBounds (0, secondRowY, 0, rowHeight);
    addAndMakeVisible (rangeSlider);

    // Clear resets the current tool's values, not the cells; the gesture ends first so the history
    // steps keep their order.
    addTextButton (clearButton, [this]
    {
        endGestureBeforeEdit();
        link.resetSequencerToolValues();
    });
    // Only this y is kept; resized() sets x at the right edge.
    clearButton.setTopLeftPosition (0, secondRowY);
    addTextButton (applyButton, [this] { applyAndLeave(); });
    // Apply and Reset get only a size here; resized() places them.
    addTextButton (resetButton, [this] { removeAllCells(); });

    // Placed by resized() left of the step-size picker.
    addTransparentButton (linkButton, { 0, 0, iconButtonSize, iconButtonSize }, [this] { toggleLink(); });
    linkButton.setTooltip ("Link sequencer step size and grid size");

    // resized() dereferences stepSizePicker, so it is created here, before the panel can be laid
    // out.
    stepSizePicker = std::make_unique<GridSelector> (link, parameters, true);
    stepSizePicker->setTooltip ("Shift + Wheel on view to change step size");
    stepSizePicker->setSize (50, rowHeight);
    addAndMakeVisible (*stepSizePicker);

    // Shows the processor's stored tool from the start, both lit and as Clear's colour.
    updateButtons();
}

void SequencerWidget::addToolButton (juce::TextButton& button, const juce::String& text, int x, int y, SequencerTool tool)
{
    // Every colour but the on-state text is the tool's colour; the on-state text is the dark
    // iconOnToolArgb.
    const auto colour = getToolColour (tool);
    button.setButtonText (text);
    button.setComponentID (CustomLookAndFeel::buttonStyle);
    button.setColour (juce::TextButton::buttonColourId, colour);
    button.setColour (juce::TextButton::buttonOnColourId, colour);
    button.setColour (juce::TextButton::textColourOffId, colour);
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (iconOnToolArgb));
    button.setBounds (x, y, textButtonWidth, rowHeight);
    // The tool is captured by value, so each button keeps its own tool.
    button.onClick = [this, tool] { selectTool (tool); };
    addAndMakeVisible (button);
}

void SequencerWidget::addShapeButton (juce::TextButton& button, int x, CellShape shape)
{
    addTransparentButton (button, { x, 0, iconButtonSize, iconButtonSize }, [this, shape] { selectShape (shape); });
}

void SequencerWidget::addTransparentButton (juce::TextButton& button, juce::Rectangle<int> bounds, std::function<void()> onClick)
{
    // Alpha 0 hides the button but it still takes clicks; paint() draws the icon at the same
    // bounds beneath it.
    button.setAlpha (0.0f);
    button.setBounds (bounds);
    button.onClick = std::move (onClick);
    addAndMakeVisible (button);
}

void SequencerWidget::addTextButton (juce::TextButton& button, std::function<void()> onClick)
{
    button.setComponentID (CustomLookAndFeel::buttonStyle);
    button.setSize (textButtonWidth, rowHeight);
    button.onClick = std::move (onClick);
    addAndMakeVisible (button);
}

// Searches shapeSlots for the shape; a shape with no slot gets the first button, the Empty one.
juce::TextButton& SequencerWidget::getShapeButton (CellShape shape)
{
    for (size_t i = 0; i < shapeSlots.size(); ++i)
        if (shapeSlots[i].shape == shape)
            return shapeButtons[i];
    return shapeButtons.front();
}

void SequencerWidget::resized()
{
    const auto w = getWidth();
    // Right-aligned first-row chain, each item buttonSpacing left of the next. For a width of 600:
    // Reset at 540, Apply at 470, the 50 px picker at 410 and the 25 px link button at 375.
    resetButton.setTopLeftPosition (w - textButtonWidth, 0);
    applyButton.setTopLeftPosition (resetButton.getX() - buttonSpacing - textButtonWidth, 0);
    stepSizePicker->setTopLeftPosition (applyButton.getX() - buttonSpacing - stepSizePicker->getWidth(), 0);
    linkButton.setTopLeftPosition (stepSizePicker->getX() - buttonSpacing - linkButton.getWidth(), 0);
    // Clear sits at the right edge of the second row, under Reset, keeping the y the constructor
    // gave it.
    clearButton.setTopLeftPosition (w - clearButton.getWidth(), clearButton.getY());

    // The span of the shape buttons is measured rather than read from the table's ends, since the
    // x values are not in table order; with the shown slots it runs from 150 to 325.
    auto shapesLeft = shapeButtons.front().getX(), shapesRight = shapeButtons.front().getRight();
    for (const auto& button : shapeButtons)
    {
        shapesLeft = std::min (shapesLeft, button.getX());
        shapesRight = std::max (shapesRight, button.getRight());
    }

    // The die, the dots and the slider fill that span: die at 150, dots at 175, and the slider
    // from 200 with width 125. std::max holds the width at 0 when the span is narrower than the
    // two buttons.
    randomButton.setTopLeftPosition (shapesLeft, randomButton.getY());
    randomMenuButton.setTopLeftPosition (randomButton.getRight(), randomMenuButton.getY());
    rangeSlider.setBounds (randomMenuButton.getRight(), rangeSlider.getY(),
                           std::max (0, shapesRight - randomMenuButton.getRight()), rangeSlider.getHeight());
}

void SequencerWidget::updateButtons()
{
    // Read once so the tool buttons and Clear agree on one tool.
    const auto colour = getToolColour (sequencer.getTool());

    for (const auto& slot : toolSlots)
        (this->*slot.button).setToggleState (sequencer.getTool() == slot.tool, juce::dontSendNotification);

    // The slider's colours are the same for every tool.
    rangeSlider.setColour (juce::Slider::backgroundColourId, juce::Colour (sliderBackgroundArgb));
    rangeSlider.setColour (juce::Slider::trackColourId, accent().darker (0.5f));
    rangeSlider.setColour (juce::Slider::thumbColourId, accent());

    clearButton.setColour (juce::TextButton::buttonColourId, colour);
    clearButton.setColour (juce::TextButton::buttonOnColourId, colour);
    clearButton.setColour (juce::TextButton::textColourOffId, colour);
    clearButton.setColour (juce::TextButton::textColourOnId, juce::Colour (iconOnToolArgb));

    // Repaints so that the die, the dots and the shape icons drawn in paint() take on the new
    // state.
    repaint();
}

void SequencerWidget::endGestureBeforeEdit()
{
    // beforeEdit is optional; with no handler set, the edit goes ahead alone.
    if (beforeEdit != nullptr)
        beforeEdit();
}

void SequencerWidget::selectTool (SequencerTool tool)
{
    // Clicking the lit tool again switches to TopOrBottom, which has no button, so no tool button
    // is lit.
    link.setSequencerTool (sequencer.getTool() == tool ? SequencerTool::TopOrBottom : tool);
    updateButtons();
}

void SequencerWidget::selectShape (CellShape shape)
{
    link.setSequencerShape (shape);
    // New paint-pattern cells take the pattern picked in the palette.
    link.setPaintPaletteShown (shape == CellShape::PaintPattern);
    // A shape click also selects the Paint tool, whatever tool was active.
    link.setSequencerTool (SequencerTool::Paint);
    updateButtons();
    // announceChange comes after the shape, palette and tool are all set.
    link.announceChange();
}

void SequencerWidget::randomizeTool()
{
    endGestureBeforeEdit();
    // Uses the range last taken from the slider, 0 to 1 until it is moved.
    link.randomizeSequencerTool (randomMin, randomMax);
}

void SequencerWidget::takeRandomRange()
{
    randomMin = rangeSlider.getMinValue();
    randomMax = rangeSlider.getMaxValue();
    // If the thumbs cross, both snap to the max. The async notification reruns this method, which
    // then stores equal ends: min 0.7 and max 0.4 end as 0.4 and 0.4.
    if (randomMin > randomMax)
        rangeSlider.setMinAndMaxValues (randomMax, randomMax, juce::sendNotificationAsync);
}

void SequencerWidget::showRandomMenu()
{
    juce::PopupMenu menu;
    menu.addItem (randomAllItemID, "Random All");
    // Opens at the top right corner of the dots button, in screen coordinates; the chosen id goes
    // to randomizeAll.
    showPopupMenuAt (menu, *this, randomMenuButton.getScreenBounds().getTopRight(),
                     [this] (int result) { randomizeAll (result); });
}

void SequencerWidget::randomizeAll (int menuResult)
{
    // A dismissed menu gives 0, so closing it changes nothing.
    if (menuResult != randomAllItemID)
        return;

    endGestureBeforeEdit();
    // Unlike randomizeTool, this goes through randomizeSequencerCells, with the same min and max.
    link.randomizeSequencerCells (randomMin, randomMax);
}

void SequencerWidget::removeAllCells()
{
    endGestureBeforeEdit();
    link.clearSequencerCells();
    // Once the cells are gone, the tool goes back to Paint and the buttons are refreshed.
    link.setSequencerTool (SequencerTool::Paint);
    updateButtons();
}

void SequencerWidget::applyAndLeave()
{
    endGestureBeforeEdit();
    // applySequencer runs first; the mode switch is requested only after it.
    link.applySequencer();
    link.toggleSequencerModeAsync();
}

void SequencerWidget::toggleLink()
{
    // Flips the processor's link flag. Only when linking does it copy the grid's plain value into
    // seqstep, so both start equal; unlinking leaves seqstep as it is.
    const bool linked = ! link.seqStepFollowsGrid();
    link.setSeqStepFollowsGrid (linked);

    auto* grid = parameters.getParameter ("grid");
    auto* step = parameters.getParameter ("seqstep");
    // A missing grid or seqstep parameter skips the copy but keeps the flag change.
    if (linked && grid != nullptr && step != nullptr)
        setGridIndex (*step, plainValueOf (*grid));

    updateButtons();
}

void SequencerWidget::drawShapeIcon (juce::Graphics& g, CellShape shape, juce::Rectangle<int> area, juce::Colour colour) const
{
    // Insets per shape: 6 for the Empty cross, 3 for the larger paint roller and 5 for the rest.
    // For a 25 px button at x 150, y 0 with inset 5: l 155, t 5, r 170, b 20.
    const auto inset = shape == CellShape::Empty ? 6 : shape == CellShape::PaintPattern ? 3 : 5;
    const auto l = (float) (area.getX() + inset), t = (float) (area.getY() + inset);
    // std::max keeps r at or right of l, and b at or below t, when the area is smaller than twice
    // the inset.
    const auto r = l + (float) std::max (area.getWidth() - 2 * inset, 0);
    const auto b = t + (float) std::max (area.getHeight() - 2 * inset, 0);

    g.setColour (colour);
    switch (shape)
    {
        case CellShape::Empty:
            // A cross marks an empty cell.
            g.strokePath (polyline ({ { l, b }, { r, t } }), iconStroke);
            g.strokePath (polyline ({ { l, t }, { r, b } }), iconStroke);
            break;
        case CellShape::RampDown:
            g.strokePath (polyline ({ { l, b }, { l, t }, { r, b } }), iconStroke);
            break;
        case CellShape::RampUp:
            g.strokePath (polyline ({ { l, b }, { r, t }, { r, b } }), iconStroke);
            break;
        case CellShape::Triangle:
            g.strokePath (polyline ({ { l, b }, { (l + r) / 2.0f, t }, { r, b } }), iconStroke);
            break;
        case CellShape::Full:
            // A flat line across the middle.
            g.strokePath (polyline ({ { l, (t + b) / 2.0f }, { r, (t + b) / 2.0f } }), iconStroke);
            break;
        case CellShape::Sine:
        {
            juce::Path sine;
            sine.startNewSubPath (l, b);
            // Control points at the bottom right and the top left make an S-shaped rise from
            // bottom left to top right.
            sine.cubicTo (r, b, l, t, r, t);
            g.strokePath (sine, iconStroke);
            break;
        }
        case CellShape::PaintPattern:
        {
            // A paint roller: handle, arm and the roller on top.
            const auto cx = (l + r) / 2.0f, cy = (t + b) / 2.0f;
            // The handle runs 4 px down from the centre; the arm runs from the centre to the left
            // edge, up and across to l + 4.
            g.strokePath (polyline ({ { cx, cy }, { cx, cy + 4.0f } }), iconStroke);
            g.strokePath (polyline ({ { cx, cy }, { l, t + 8.0f }, { l, t + 2.0f }, { l + 4.0f, t + 2.0f } }), iconStroke);
            // The std::min and std::max calls keep the filled handle and roller at zero size or
            // more when the area is small.
            g.fillRoundedRectangle (cx - 2.0f, std::min (b, cy + 2.0f), 4.0f, std::max (b - (cy + 2.0f), 0.0f), 1.0f);
            g.fillRoundedRectangle (std::min (r - 2.0f, l + 4.0f), t, std::max (r - 2.0f - (l + 4.0f), 0.0f), 4.0f, 1.0f);
            break;
        }
        default:
            break;
    }
}

void SequencerWidget::drawLinkGlyph (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour)
{
    // The two links are built side by side, touching at the centre, then the whole path is rotated
    // about that centre.
    const auto centre = area.toFloat().getCentre();
    juce::Path links;
    links.addRoundedRectangle (centre.x - linkWidth, centre.y - linkHeight / 2.0f, linkWidth, linkHeight, linkCornerSize);
    links.addRoundedRectangle (centre.x, centre.y - linkHeight / 2.0f, linkWidth, linkHeight, linkCornerSize);
    links.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi / 4.0f, centre.x, centre.y));

    g.setColour (colour);
    g.strokePath (links, juce::PathStrokeType (linkStroke, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void SequencerWidget::paint (juce::Graphics& g)
{
    // The current shape's icon is drawn in the accent colour, the rest in grey.
    for (size_t i = 0; i < shapeSlots.size(); ++i)
    {
        const auto shape = shapeSlots[i].shape;
        drawShapeIcon (g, shape, shapeButtons[i].getBounds(),
                       sequencer.getShape() == shape ? accent() : juce::Colour (inactiveArgb));
    }

    const auto toolColour = getToolColour (sequencer.getTool());

    // The die is the random button's bounds less 2 px on each side, filled in the tool colour: 21
    // px square for a 25 px button.
    const auto die = randomButton.getBounds().toFloat().reduced (2.0f); // never below 0 in size
    g.setColour (toolColour);
    g.fillRoundedRectangle (die, iconCornerSize);
    g.setColour (juce::Colour (iconOnToolArgb));
    const auto dieCentre = die.getCentre();
    // Five 6 px pips: one at the centre and four set 6 px off it in x and y.
    for (const auto offset : { juce::Point<float> (0.0f, 0.0f), juce::Point<float> (-pipSpacing, -pipSpacing),
                               juce::Point<float> (pipSpacing, -pipSpacing), juce::Point<float> (-pipSpacing, pipSpacing),
                               juce::Point<float> (pipSpacing, pipSpacing) })
        g.fillEllipse (juce::Rectangle<float> (pipSize, pipSize).withCentre (dieCentre + offset));

    g.setColour (toolColour);
    const auto dotsCentre = randomMenuButton.getBounds().toFloat().getCentre();
    // Three 4 px dots stacked 6 px apart on the menu button's centre.
    for (const auto dy : { -dotSpacing, 0.0f, dotSpacing })
        g.fillEllipse (juce::Rectangle<float> (dotSize, dotSize).withCentre (dotsCentre.translated (0.0f, dy)));

    const auto linked = link.seqStepFollowsGrid();
    // When linked, the button gets an accent background and a dark glyph; unlinked, it shows only
    // an accent glyph.
    if (linked)
    {
        g.setColour (accent());
        g.fillRoundedRectangle (linkButton.getBounds().toFloat(), iconCornerSize);
    }
    drawLinkGlyph (g, linkButton.getBounds(), linked ? juce::Colour (iconOnToolArgb) : accent());
}
