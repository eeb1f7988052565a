/*
 * Lays out and paints the delay-time panel and turns its clicks into parameter writes. Four time
 * pickers sit in two stacked slots, with seconds and division sharing each slot, and
 * updateTimePickers shows one per slot from "sync_l" and "sync_r"; it runs on resize, on followed
 * parameter changes and after a menu choice. The four buttons are invisible click areas: paint
 * draws the sync icons, the L and R letters, the link icon and the mode box beneath them from
 * current parameter values. Menus come from choiceMenu, and their results go back through
 * applyChoiceMenuResult.
 */
#include "tarnel/editor/DelayWidget.h"

#include "tarnel/editor/ChoiceMenus.h"
#include "tarnel/editor/PanelDrawing.h"
#include "tarnel/editor/TarnelAudioProcessorEditor.h"

#include "common/controls/CustomLookAndFeel.h"
#include "common/controls/ParameterWrite.h"
#include "common/controls/PopupMenuAt.h"

#include <cmath>

namespace
{
constexpr int pickerWidth = 75, pickerHeight = 25;
constexpr int syncButtonWidth = 25;
constexpr int linkButtonWidth = 25, linkButtonLeftOfPickers = 35;
constexpr int modeButtonWidth = 75, modeButtonHeight = 25;
constexpr int syncIconInset = 6;
constexpr int letterShift = 10;
constexpr float letterFontHeight = 14.0f, modeFontHeight = 16.0f;
constexpr float boxCornerSize = 5.0f;
constexpr float linkIconScale = 1.2f;
const juce::Point<float> linkIconOffset { 7.0f, 15.0f };

// Sync choice 0 means free seconds; choices 1 to 3 are the note divisions.
constexpr int secondsSync = 0;

//============================================================================== link icon
// A half circle about centre from angle start (radians, y growing downwards) as four cubic
// segments whose control points lie on the tangents (4/3 tan (a / 4) of the radius away).
void addHalfCircle (juce::Path& path, juce::Point<float> centre, float radius, float start)
{
    // The path's current point must already be at the arc's start, since cubicTo continues from
    // it; both callers draw a lineTo there first.
    constexpr int segments = 4;
    const auto step = juce::MathConstants<float>::pi / (float) segments;
    // For radius 4: step pi/4 and tan (pi/16) ≈ 0.199, so the handle is about 4/3 * 0.199 * 4 ≈
    // 1.06 px.
    const auto handle = 4.0f / 3.0f * std::tan (step / 4.0f) * radius;
    const auto at = [&] (float a) { return centre + juce::Point<float> (std::cos (a), std::sin (a)) * radius; };
    const auto tangent = [] (float a) { return juce::Point<float> (-std::sin (a), std::cos (a)); };
    for (int i = 0; i < segments; ++i)
    {
        const auto a0 = start + step * (float) i, a1 = a0 + step;
        path.cubicTo (at (a0) + tangent (a0) * handle, at (a1) - tangent (a1) * handle, at (a1));
    }
}
} // namespace

void drawLinkIcon (juce::Graphics& g, juce::Point<float> origin, juce::Colour colour, float scale)
{
    constexpr float radius = 4.0f;
    constexpr auto pi = juce::MathConstants<float>::pi;

    juce::Path path;
    // Upper arch: up the left leg, over the top, down the right leg.
    path.startNewSubPath (0.5f, 7.37f);
    path.lineTo (0.5f, 4.5f);
    // From angle pi about (4.5, 4.5): (0.5, 4.5) through the top (4.5, 0.5) to (8.5, 4.5), with y
    // growing downwards.
    addHalfCircle (path, { 4.5f, 4.5f }, radius, pi);
    path.lineTo (8.5f, 7.37f);
    // Lower arch: down the right leg, under the bottom, up the left leg.
    path.startNewSubPath (8.5f, 12.63f);
    path.lineTo (8.5f, 15.5f);
    // From angle 0 about (4.5, 15.5): (8.5, 15.5) through the bottom (4.5, 19.5) to (0.5, 15.5).
    addHalfCircle (path, { 4.5f, 15.5f }, radius, 0.0f);
    path.lineTo (0.5f, 12.63f);
    // The middle bar, from 6.5 to 13.5, reaches into the gaps the arches' legs leave between 7.37
    // and 12.63.
    path.startNewSubPath (4.5f, 6.5f);
    path.lineTo (4.5f, 13.5f);

    // The path is drawn in a 9 x 20 unit box and only then scaled and moved, so the stroke stays 2
    // px wide whatever the scale.
    path.applyTransform (juce::AffineTransform::scale (scale).translated (origin));
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

//==============================================================================
DelayWidget::DelayWidget (TarnelAudioProcessorEditor& owner)
    : leftSecondsPicker (owner, "rate_l"),
      leftDivisionPicker (owner, "rate_sync_l"),
      rightSecondsPicker (owner, "rate_r"),
      rightDivisionPicker (owner, "rate_sync_r"),
      window (owner),
      follower (owner.audioProcessor.parameters, { "mode", "link", "sync_l", "sync_r" }, [this] { updateTimePickers(); })
{
    // Added hidden; updateTimePickers, run from resized and on followed changes, decides which of
    // each pair shows.
    for (auto* picker : { &leftSecondsPicker, &leftDivisionPicker, &rightSecondsPicker, &rightDivisionPicker })
        addChildComponent (*picker);

    for (auto* button : { &leftSyncButton, &rightSyncButton, &linkButton, &modeButton })
    {
        // Alpha 0 hides the buttons' own drawing while they still take clicks; paint draws what
        // they stand for.
        button->setAlpha (0.0f);
        addAndMakeVisible (*button);
    }
    linkButton.setTooltip ("Link delays");
    leftSyncButton.onClick = [this] { showSyncMenu (true); };
    rightSyncButton.onClick = [this] { showSyncMenu (false); };
    modeButton.onClick = [this] { showModeMenu(); };
    linkButton.onClick = [this]
    {
        if (auto* link = parameters().getParameter ("link"))
            writeToggled (*link);
    };
}

juce::AudioProcessorValueTreeState& DelayWidget::parameters() const
{
    return window.audioProcessor.parameters;
}

int DelayWidget::choiceOf (const char* parameterID) const
{
    return ::choiceOf (parameters(), parameterID);
}

//==============================================================================
void DelayWidget::resized()
{
    // Pickers start 5 px right of the centre line; the left row sits 27 px above the vertical
    // centre and the right row 2 px below it.
    const auto x0 = getWidth() / 2 + 5;
    const auto cy = getHeight() / 2;

    leftSecondsPicker.setBounds (x0, cy - 27, pickerWidth, pickerHeight);
    rightSecondsPicker.setBounds (x0, cy + 2, pickerWidth, pickerHeight);
    // Each division picker shares its seconds picker's slot; at most one of the two is shown.
    leftDivisionPicker.setBounds (leftSecondsPicker.getBounds());
    rightDivisionPicker.setBounds (rightSecondsPicker.getBounds());

    for (auto [button, picker] : { std::pair (&leftSyncButton, &leftSecondsPicker), std::pair (&rightSyncButton, &rightSecondsPicker) })
        button->setBounds (picker->getRight(), picker->getY(), syncButtonWidth, picker->getHeight());

    const auto top = leftSecondsPicker.getY();
    const auto bottom = rightSecondsPicker.getBottom();
    // The link button spans both rows, 35 px left of the pickers; jmin and jmax keep its height
    // non-negative if the rows ever swap.
    linkButton.setBounds (x0 - linkButtonLeftOfPickers, juce::jmin (top, bottom), linkButtonWidth, juce::jmax (bottom - top, 0));
    modeButton.setBounds (linkButton.getX() - modeButtonWidth, cy - 12, modeButtonWidth, modeButtonHeight);

    updateTimePickers();
}

void DelayWidget::updateTimePickers()
{
    const auto leftSync = choiceOf ("sync_l");
    const auto rightSync = choiceOf ("sync_r");
    // A sync of 0 shows the seconds picker and any higher choice shows the division picker; a
    // negative value shows neither.
    leftSecondsPicker.setVisible (leftSync == secondsSync);
    leftDivisionPicker.setVisible (leftSync > secondsSync);
    leftDivisionPicker.syncKind = leftSync;
    rightSecondsPicker.setVisible (rightSync == secondsSync);
    rightDivisionPicker.setVisible (rightSync > secondsSync);
    rightDivisionPicker.syncKind = rightSync;

    leftDivisionPicker.repaint();
    rightDivisionPicker.repaint();
    // The panel repaints as well, because it draws the sync icons that a sync change alters.
    repaint();
}

//==============================================================================
juce::String DelayWidget::getModeText (int mode)
{
    switch (mode)
    {
        case 0:  return "Normal";
        case 1:  return "PiPo";
        case 2:  return "Tap";
        // Every value other than 0 to 2, not just 3, reads as "PiPoC".
        default: return "PiPoC";
    }
}

void DelayWidget::paintSyncIcon (juce::Graphics& g, const juce::TextButton& button, int sync)
{
    const auto area = button.getBounds().reduced (syncIconInset).toFloat();
    // Free seconds shows a clock; syncs 1 to 3 map to note kinds 0 to 2, clamped so any other
    // value still draws one.
    if (sync == secondsSync)
        drawClockIcon (g, area, juce::Colours::white);
    else
        drawNoteIcon (g, area, (NoteKind) juce::jlimit (0, 2, sync - 1), juce::Colours::white);
}

void DelayWidget::paint (juce::Graphics& g)
{
    paintSyncIcon (g, leftSyncButton, choiceOf ("sync_l"));
    paintSyncIcon (g, rightSyncButton, choiceOf ("sync_r"));

    g.setColour (juce::Colour (captionArgb));
    g.setFont (CustomLookAndFeel::getFont (letterFontHeight));
    g.drawText ("L", leftSecondsPicker.getBounds().translated (-letterShift, 0), juce::Justification::centredLeft, true);
    g.drawText ("R", rightSecondsPicker.getBounds().translated (-letterShift, 0), juce::Justification::centredLeft, true);

    const auto linked = choiceOf ("link") != 0;
    drawLinkIcon (g, linkButton.getPosition().toFloat() + linkIconOffset,
                  juce::Colour (linked ? linkOnArgb : captionArgb), linkIconScale);

    const auto box = modeButton.getBounds().toFloat();
    drawPanelBackground (g, box.expanded (0.5f), boxCornerSize, juce::Colour (boxArgb));
    g.setColour (juce::Colours::white);
    g.setFont (CustomLookAndFeel::getFont (modeFontHeight));
    g.drawText (getModeText (choiceOf ("mode")), modeButton.getBounds(), juce::Justification::centred, true);
}

//==============================================================================
juce::PopupMenu DelayWidget::buildSyncMenu (bool left) const
{
    // Ids 1 to 4 are choices 0 to 3, matching secondsSync above; choiceMenu ticks the current one.
    return choiceMenu ({ { 1, "Seconds" }, { 2, "Straight" }, { 3, "Triplet" }, { 4, "Dotted" } },
                       choiceOf (left ? "sync_l" : "sync_r"));
}

juce::PopupMenu DelayWidget::buildModeMenu() const
{
    // The classic ping-pong is listed before tap; the ids keep the parameter's order.
    return choiceMenu ({ { 1, "Normal" }, { 2, "Ping-Pong" }, { 4, "Ping-Pong Classic" }, { 3, "Tap" } },
                       choiceOf ("mode"));
}

void DelayWidget::showSyncMenu (bool left)
{
    const auto& button = left ? leftSyncButton : rightSyncButton;
    showPopupMenuAt (buildSyncMenu (left), *this, localPointToGlobal (button.getBounds().getBottomLeft()),
                     [this, left] (int id) { handleSyncMenuResult (left, id); });
}

void DelayWidget::showModeMenu()
{
    showPopupMenuAt (buildModeMenu(), *this, localPointToGlobal (modeButton.getBounds().getBottomLeft()),
                     [this] (int id) { handleModeMenuResult (id); });
}

void DelayWidget::handleSyncMenuResult (bool left, int menuID)
{
    // A real choice updates the pickers at once, without waiting for the follower's notice; a
    // dismissed menu (0) changes nothing.
    if (applyChoiceMenuResult (parameters(), left ? "sync_l" : "sync_r", menuID))
        updateTimePickers();
}

void DelayWidget::handleModeMenuResult (int menuID)
{
    // A mode change leaves the pickers as they are, but updateTimePickers also repaints the mode
    // box.
    if (applyChoiceMenuResult (parameters(), "mode", menuID))
        updateTimePickers();
}
