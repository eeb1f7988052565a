/*
 * Drives a text control that shows a grid size and sets it from a popup menu. Each selector owns
 * one of "grid" and "seqstep" and watches only that one. When the link says the step follows the
 * grid, each selector copies its own parameter's new index into the other one. parameterChanged
 * only decides what is needed and raises requests. handleRequests performs the copy and the
 * repaint later, rechecking the link first.
 */
#include "velmor/editor/GridSelector.h"

#include "common/controls/CustomLookAndFeel.h"
#include "common/controls/ParameterWrite.h"
#include "common/controls/PopupMenuAt.h"
#include "velmor/engine/processor/EditorLink.h"

namespace
{
const char* const gridID = "grid";
const char* const stepID = "seqstep";
} // namespace

// The equality check stops the copy from bouncing. Once B is set to A's index, B's selector sees B
// equal to A and raises no copy back.
void setGridIndex (juce::RangedAudioParameter& parameter, float index)
{
    if (plainValueOf (parameter) != index)
        writeNormalised (parameter, parameter.convertTo0to1 (index));
}

GridSelector::GridSelector (EditorLink& editorLink, juce::AudioProcessorValueTreeState& tree, bool sequencerStep)
    : link (editorLink),
      parameters (tree),
      forSequencerStep (sequencerStep),
      own (tree.getParameter (sequencerStep ? stepID : gridID)),
      other (tree.getParameter (sequencerStep ? gridID : stepID)),
      otherValue (tree.getRawParameterValue (sequencerStep ? gridID : stepID))
{
    if (own != nullptr)
        parameters.addParameterListener (own->paramID, this);
}

GridSelector::~GridSelector()
{
    if (own != nullptr)
        parameters.removeParameterListener (own->paramID, this);
}

juce::PopupMenu GridSelector::buildMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Straight");
    for (int index = 0; index < sizeCount; ++index)
    {
        if (index == firstTripletIndex)
            menu.addSectionHeader ("Triplet");
        // IDs are index + 1 so that 0 stays free for a dismissed menu. The text is the cell count
        // for that index.
        menu.addItem (index + 1, juce::String (PatternEditing::gridCellsForIndex (index)));
    }
    return menu;
}

void GridSelector::mouseDown (const juce::MouseEvent&)
{
    showPopupMenuAt (buildMenu(), *this, getScreenBounds().getBottomLeft(),
                     [this] (int result) { handleMenuResult (result); });
}

void GridSelector::handleMenuResult (int result)
{
    // Only IDs 1..9 map to indexes 0..8; anything else, including 0, is ignored.
    if (result > 0 && result <= sizeCount && own != nullptr)
        setGridIndex (*own, (float) (result - 1));
}

juce::String GridSelector::getText() const
{
    // The number comes from the link, not from the parameter, so the text follows whatever the
    // link reports.
    const auto cells = forSequencerStep ? link.sequencerStepCells() : link.gridCells();
    return (forSequencerStep ? "Step " : "Grid ") + juce::String (cells);
}

void GridSelector::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (CustomLookAndFeel::panelBackgroundArgb));
    g.setFont (CustomLookAndFeel::getFont (fontHeight));
    g.setColour (juce::Colour (CustomLookAndFeel::velmorAccentArgb));
    g.drawFittedText (getText(), getLocalBounds(), juce::Justification::centredLeft, 1, 0.0f);
}

void GridSelector::parameterChanged (const juce::String&, float newValue)
{
    // A repaint is always requested. A copy is requested only while following is on and the new
    // value differs from the other parameter's plain value.
    auto raised = (uint32_t) requestRepaint;
    if (link.seqStepFollowsGrid() && otherValue != nullptr && newValue != otherValue->load())
        raised |= requestLinkCopy;
    requests.raise (raised);
}

void GridSelector::handleRequests (uint32_t raised)
{
    // The link may have been switched off, or the values met, since the change was seen.
    if ((raised & requestLinkCopy) != 0 && link.seqStepFollowsGrid() && own != nullptr && other != nullptr)
        setGridIndex (*other, plainValueOf (*own));

    if ((raised & requestRepaint) != 0)
        repaint();
}
