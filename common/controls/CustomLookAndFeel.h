#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The dark look of Velmor's and Tarnel's windows: one accent colour and the shades derived from
// it, the embedded Ubuntu Medium typeface for every text, and a few drawing styles that a text
// button, combo box or linear slider picks by its component ID. Any other component is drawn
// as the framework's fourth-generation look draws it.
//
// The fonts of the whole plug-in module resolve through the desktop's default look and feel,
// so the constructor makes this object that default. When the default is still this object's
// as it goes, the destructor hands it to the newest other instance still alive (another window
// of the module that is still open), else back to the framework's own. A window that sets this
// look and feel on itself must set its own back to none before deleting it. Message thread only.
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr juce::uint32 velmorAccentArgb = 0xff9ca7ff;
    static constexpr juce::uint32 panelBackgroundArgb = 0xff181818;
    static constexpr juce::uint32 tooltipBackgroundArgb = 0xff363636;
    static constexpr float velmorButtonCornerSize = 3.0f;

    // Shades of the accent: red, green and blue are multiplied by these factors.
    static constexpr float popupBackgroundShade = 0.6666667f;
    static constexpr float popupHighlightShade = 0.5555556f;
    static constexpr float bubbleShade = 0.5714286f;
    static constexpr juce::uint8 popupBackgroundAlpha = 0xfc;

    // Component IDs that choose a drawing style; compared exactly, letter case included.
    static constexpr const char* buttonStyle = "button";
    static constexpr const char* smallStyle = "small";
    static constexpr const char* buttonNoBorderStyle = "button-noborder";
    static constexpr const char* patternStyle = "pattern";
    static constexpr const char* leftPatternStyle = "leftPattern";
    static constexpr const char* rightPatternStyle = "rightPattern";
    static constexpr const char* verticalStyle = "vertical";
    static constexpr const char* symmetricVerticalStyle = "symmetric_vertical";
    static constexpr const char* symmetricStyle = "symmetric";

    static constexpr float fontHeight = 16.0f;
    static constexpr float smallFontHeight = 12.0f;

    // accent: the window's accent colour; buttonCornerSize: the rounding of styled buttons
    // (0 draws them square).
    explicit CustomLookAndFeel (juce::Colour accent = juce::Colour (velmorAccentArgb),
                                float buttonCornerSize = velmorButtonCornerSize);
    ~CustomLookAndFeel() override;

    juce::Colour getAccentColour() const noexcept { return accent; }

    // The user-interface font at a height: the default sans-serif family, which resolves to the
    // embedded typeface while a look and feel of this class is the desktop's default.
    static juce::Font getFont (float height);

    // The colour with red, green and blue each multiplied by factor in single precision and
    // truncated toward zero; alpha unchanged.
    static juce::Colour shade (juce::Colour colour, float factor);

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area, juce::Colour backgroundColour,
                                   bool isOpen, bool isMouseOver) override;

    int getPopupMenuBorderSize() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

protected:
    enum class BarStyle { vertical, symmetricVertical, symmetric };

    // A linear slider as a rounded track, a value bar and a round thumb in the slider's own
    // colours, whatever its ID. Variants that add slider styles draw some of them this way.
    void drawBarSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                        float maxSliderPos, BarStyle, juce::Slider&);

private:
    static juce::Font getFontFor (const juce::Component&);

    const juce::Colour accent;
    const float buttonCornerSize;
    juce::Typeface::Ptr typeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};
