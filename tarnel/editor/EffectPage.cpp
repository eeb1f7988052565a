#include "tarnel/editor/EffectPage.h"

#include "tarnel/editor/ChoiceMenus.h"
#include "tarnel/editor/PanelDrawing.h"
#include "tarnel/editor/TarnelAudioProcessorEditor.h"

#include "common/controls/CustomLookAndFeel.h"
#include "common/controls/PopupMenuAt.h"

namespace
{
constexpr float boxCornerSize = 5.0f;
} // namespace

EffectPage::EffectPage (TarnelAudioProcessorEditor& owner, std::vector<KnobPlace> knobPlaces,
                        std::vector<const char*> followedParameters)
    : window (owner),
      places (std::move (knobPlaces)),
      followed (std::move (followedParameters)),
      requests ([this] (uint32_t) { refresh(); })
{
    for (const auto& place : places)
    {
        knobs.push_back (std::make_unique<TarnelKnob> (window.audioProcessor, place.parameterID, place.label,
                                                       place.format, place.bipolar));
        addAndMakeVisible (*knobs.back());
    }
    for (const auto* id : followed)
        parameters().addParameterListener (id, this);
}

EffectPage::~EffectPage()
{
    requests.close();
    for (const auto* id : followed)
        parameters().removeParameterListener (id, this);
}

juce::AudioProcessorValueTreeState& EffectPage::parameters() const
{
    return window.audioProcessor.parameters;
}

int EffectPage::choiceOf (const char* parameterID) const
{
    return ::choiceOf (parameters(), parameterID);
}

void EffectPage::parameterChanged (const juce::String&, float)
{
    requests.raise (1);
}

void EffectPage::resized()
{
    for (size_t i = 0; i < places.size(); ++i)
        knobs[i]->setBounds (places[i].x, places[i].y, TarnelKnob::width, TarnelKnob::height);
}

TarnelKnob* EffectPage::findKnob (const juce::String& parameterID) const
{
    for (size_t i = 0; i < places.size(); ++i)
        if (parameterID == places[i].parameterID)
            return knobs[i].get();
    return nullptr;
}

void EffectPage::addMenuBox (juce::TextButton& box, juce::Rectangle<int> bounds, std::function<void()> onClick)
{
    box.setAlpha (0.0f);
    box.setBounds (bounds);
    box.onClick = std::move (onClick);
    addAndMakeVisible (box);
}

void EffectPage::paintMenuBox (juce::Graphics& g, const juce::TextButton& box, const juce::String& text) const
{
    const auto r = box.getBounds().toFloat();
    drawPanelBackground (g, { r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f),
                              juce::jmax (r.getHeight() - 1.0f, 0.0f) },
                         boxCornerSize, juce::Colour (boxArgb));
    g.setColour (juce::Colours::white);
    g.setFont (CustomLookAndFeel::getFont (fontHeight));
    g.drawText (text, box.getBounds(), juce::Justification::centred, true);
}

void EffectPage::setCaptionStyle (juce::Graphics& g) const
{
    g.setColour (juce::Colour (captionArgb));
    g.setFont (CustomLookAndFeel::getFont (fontHeight));
}

void EffectPage::showMenuBelow (juce::PopupMenu menu, const juce::TextButton& box, std::function<void (int)> onResult)
{
    showPopupMenuAt (std::move (menu), *this, localPointToGlobal (box.getBounds().getBottomLeft()), std::move (onResult));
}
