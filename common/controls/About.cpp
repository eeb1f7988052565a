/*
 * Builds the about overlay's content and draws it. The top rows are the title, a version row
 * prefixed with v, and the maker row. Text style follows them with the address as text and a
 * column of hints. Link style puts a hyperlink button where the address row would be. The
 * constructor creates that button only for link style, resized positions it, and in that case
 * paint stops after the maker row. Any mouse press hides the panel.
 */
#include "common/controls/About.h"

#include "common/controls/CustomLookAndFeel.h"

// The content leaves addressStyle at its text default, so paint draws the address row and the
// hints.
About::Content About::velmorContent()
{
    Content velmor;
    velmor.productName = "Velmor";
    velmor.version = "1.4.0";
    velmor.makerNotice = juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 2026 Quon"));
    velmor.webAddress = "https://www.example.com/velmor";
    velmor.accent = juce::Colour (CustomLookAndFeel::velmorAccentArgb);
    velmor.hints = { "- Shift for fine slider adjustments.",
                     "- Shift toggles snap on/off.",
                     "- Mouse wheel on view changes grid size.",
                     "- Right click points changes point type.",
                     "- Alt click to insert new points.",
                     "- Alt + drag selection handles skews selected points.",
                     "- Right click + drag in paint mode changes paint tool tension",
                     "- Shift + wheel to change sequencer step size." };
    return velmor;
}

About::About (Content overlayContent) : content (std::move (overlayContent))
{
    if (content.addressStyle == AddressStyle::link)
    {
        // The button's label is the address with everything up to and including the first ://
        // removed, while the URL it opens keeps the full address.
        const juce::URL url (content.webAddress);
        link = std::make_unique<juce::HyperlinkButton> (content.webAddress.fromFirstOccurrenceOf ("://", false, false),
                                                        url);
        link->setColour (juce::HyperlinkButton::textColourId, content.accent);
        link->setFont (CustomLookAndFeel::getFont (fontHeight), false, juce::Justification::centred);
        addAndMakeVisible (*link);
    }
}

// With a margin of 50, a title row of 35 and rows of 25, the link's top lands at 50 + 35 + 50 =
// 135, in a 300 px box centred horizontally.
void About::resized()
{
    // The link takes the place of the address row: under the title, version and maker rows.
    if (link != nullptr)
        link->setBounds (getWidth() / 2 - linkWidth / 2, margin + titleRowHeight + 2 * rowHeight, linkWidth, rowHeight);
}

void About::paint (juce::Graphics& g)
{
    // The background is black with alpha 0xdd, so the window behind stays faintly visible.
    g.fillAll (juce::Colour (backgroundArgb));

    // Rows are taken from the top of the work area; one that no longer fits gets what is left,
    // down to nothing. Text taller than what its row got is cut at the work area's bottom.
    juce::Rectangle<int> area (margin, margin, juce::jmax (getWidth() - 2 * margin, 0),
                               juce::jmax (getHeight() - 2 * margin, 0));
    // The clip spans the full width but only the work area's height.
    g.reduceClipRegion (0, area.getY(), getWidth(), area.getHeight());
    // Each call takes its height off the top of area, so rows stack downward in call order.
    // drawText's final true lets text that is too wide be shortened with an ellipsis.
    const auto row = [&] (const juce::String& text, int height, float textHeight, juce::Colour colour)
    {
        g.setColour (colour);
        g.setFont (CustomLookAndFeel::getFont (textHeight));
        g.drawText (text, area.removeFromTop (height), juce::Justification::centred, true);
    };

    row (content.productName, titleRowHeight, titleFontHeight, juce::Colours::white);
    row ("v" + content.version, rowHeight, fontHeight, juce::Colours::white);
    row (content.makerNotice, rowHeight, fontHeight, juce::Colours::white);
    // In link style the button fills the address row and there are no hints, so painting ends
    // here.
    if (content.addressStyle == AddressStyle::link)
        return;
    row (content.webAddress, rowHeight, fontHeight, content.accent);

    area.removeFromTop (hintsGap);
    g.setColour (juce::Colours::white);
    g.setFont (CustomLookAndFeel::getFont (fontHeight));
    for (const auto& hint : content.hints)
    {
        const auto hintRow = area.removeFromTop (rowHeight);
        // Each hint sits in a 590 px column centred on the component rather than in area, so all
        // hints share one left edge whatever their lengths.
        g.drawText (hint, juce::Rectangle<int> (getWidth() / 2 - hintColumnWidth / 2, hintRow.getY(), hintColumnWidth,
                                                hintRow.getHeight()),
                    juce::Justification::centredLeft, true);
    }
}

void About::mouseDown (const juce::MouseEvent&)
{
    // Hiding rather than deleting keeps the panel available for the window to show again.
    setVisible (false);
}
