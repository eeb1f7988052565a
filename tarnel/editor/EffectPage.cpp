/*
 * Gives the effect pages their shared parts: the constructor makes one TarnelKnob per place,
 * resized puts each at its place, and the menu-box helpers put a popup menu of a choice parameter
 * behind an invisible button. A click on a box runs showMenu, which builds the menu from the box's
 * items with the current choice and opens it under the box. The chosen id then goes to
 * handleMenuResult, which writes the parameter. knobs and places share their indexes, so knobs[i]
 * is the knob of places[i].
 */
#include "tarnel/editor/EffectPage.h"

#include "tarnel/editor/PanelDrawing.h"
#include "tarnel/editor/TarnelAudioProcessorEditor.h"

#include "common/controls/CustomLookAndFeel.h"
#include "common/controls/PopupMenuAt.h"

namespace
{
constexpr float boxCornerSize = 5.0f;
} // namespace

EffectPage::EffectPage (TarnelAudioProcessorEditor& owner, std::vector<TarnelKnob::Place> knobPlaces,
                        std::vector<const char*> followedParameters)
    : window (owner),
      places (std::move (knobPlaces)),
      follower (owner.audioProcessor.parameters, std::move (followedParameters), [this] { refresh(); })
{
    for (const auto& place : places)
    {
        // Knobs are made in the order of places, which resized and findKnob rely on when they use
        // one index for both vectors.
        knobs.push_back (std::make_unique<TarnelKnob> (window.audioProcessor, place.parameterID, place.label,
                                                       place.format, place.bipolar));
        addAndMakeVisible (*knobs.back());
    }
}

juce::AudioProcessorValueTreeState& EffectPage::parameters() const
{
    return window.audioProcessor.parameters;
}

int EffectPage::choiceOf (const char* parameterID) const
{
    return ::choiceOf (parameters(), parameterID);
}

void EffectPage::resized()
{
    // Each knob gets the fixed TarnelKnob size at its place's x and y, whatever the page's size,
    // so places are in page coordinates.
    for (size_t i = 0; i < places.size(); ++i)
        knobs[i]->setBounds (places[i].x, places[i].y, TarnelKnob::width, TarnelKnob::height);
}

TarnelKnob* EffectPage::findKnob (const juce::String& parameterID) const
{
    // The first matching place wins, so where two places name one parameter the second knob is
    // never returned.
    for (size_t i = 0; i < places.size(); ++i)
        if (parameterID == places[i].parameterID)
            return knobs[i].get();
    return nullptr;
}

//============================================================================== menu boxes
void EffectPage::addMenuBox (MenuBox& box, juce::Rectangle<int> bounds)
{
    // At alpha 0 the button is not seen but still takes clicks. The box's look comes only from
    // paintMenuBox.
    box.button.setAlpha (0.0f);
    box.button.setBounds (bounds);
    // The box owns the button, so the reference this handler captures lives as long as the handler
    // does.
    box.button.onClick = [this, &box] { showMenu (box); };
    addAndMakeVisible (box.button);
}

void EffectPage::paintMenuBox (juce::Graphics& g, const MenuBox& box, const juce::String& text) const
{
    const auto r = box.button.getBounds().toFloat();
    // The half-pixel offset and the 1-pixel shrink put the outline on pixel centres; bounds of 0,
    // 60, 70, 25 give 0.5, 60.5, 69, 24. jmax keeps a box under one pixel from getting a negative
    // size.
    drawPanelBackground (g, { r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f),
                              juce::jmax (r.getHeight() - 1.0f, 0.0f) },
                         boxCornerSize, juce::Colour (boxArgb));
    g.setColour (juce::Colours::white);
    g.setFont (CustomLookAndFeel::getFont (fontHeight));
    g.drawText (text, box.button.getBounds(), juce::Justification::centred, true);
}

juce::PopupMenu EffectPage::buildMenu (const MenuBox& box) const
{
    return choiceMenu (box.items, choiceOf (box.parameterID));
}

void EffectPage::showMenu (MenuBox& box)
{
    // The box's bottom-left corner is turned into screen coordinates, so the menu opens just below
    // the box.
    showPopupMenuAt (buildMenu (box), *this, localPointToGlobal (box.button.getBounds().getBottomLeft()),
                     [this, &box] (int id) { handleMenuResult (box, id); });
}

void EffectPage::handleMenuResult (MenuBox& box, int menuID)
{
    // Repaints only when the choice was written and the box asks for it.
    if (applyChoiceMenuResult (parameters(), box.parameterID, menuID) && box.repaintAfterChoice)
        repaint();
}

void EffectPage::setCaptionStyle (juce::Graphics& g) const
{
    g.setColour (juce::Colour (captionArgb));
    g.setFont (CustomLookAndFeel::getFont (fontHeight));
}
