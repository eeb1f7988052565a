#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A translucent panel over the whole window with the plug-in's name, version, maker, web
// address and a few mouse and keyboard hints. The window creates it hidden on top of its other
// children; any press on it hides it again, and the press reaches nothing beneath it.
//
// Velmor shows the address as a row of text and lists its hints; Tarnel shows the address as
// a link that opens the page and has no hints.
class About : public juce::Component
{
public:
    enum class AddressStyle { text, link };

    struct Content
    {
        juce::String productName;
        juce::String version;
        juce::String makerNotice;
        juce::String webAddress;
        AddressStyle addressStyle = AddressStyle::text;
        juce::Colour accent;
        juce::StringArray hints;
    };

    static constexpr juce::uint32 backgroundArgb = 0xdd000000;
    static constexpr int margin = 50;
    static constexpr int titleRowHeight = 35, rowHeight = 25, hintsGap = 40;
    static constexpr float titleFontHeight = 30.0f, fontHeight = 20.0f;
    static constexpr int hintColumnWidth = 590;
    static constexpr int linkWidth = 300;

    // Velmor's overlay: its name, version, maker, address and hints.
    static Content velmorContent();

    explicit About (Content);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    // The address as a link (AddressStyle::link only, else nullptr).
    juce::HyperlinkButton* getLink() noexcept { return link.get(); }

private:
    const Content content;
    std::unique_ptr<juce::HyperlinkButton> link;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (About)
};
