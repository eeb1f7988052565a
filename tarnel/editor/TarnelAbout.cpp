/*
 * Fills the About overlay's content for Tarnel: product name, the build's version string from the
 * plugin macro, a maker notice, the web address shown as a link, and the same accent colour the
 * look and feel uses. Any field not set here keeps its default from About::Content.
 */
#include "tarnel/editor/TarnelAbout.h"

#include "tarnel/editor/TarnelLookAndFeel.h"

About::Content tarnelAboutContent()
{
    About::Content tarnel;
    tarnel.productName = "Tarnel";
    tarnel.version = JucePlugin_VersionString;
    tarnel.makerNotice = juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 2026 Quon"));
    tarnel.webAddress = "https://www.example.com/tarnel";
    tarnel.addressStyle = About::AddressStyle::link;
    tarnel.accent = juce::Colour (TarnelLookAndFeel::accentArgb);
    return tarnel;
}
