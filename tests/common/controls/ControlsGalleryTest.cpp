/*
 * Builds a gallery of the shared controls on the panel background, with the custom look-and-feel,
 * and bound to the product's parameters where they take a tree. It shows the gallery in a desktop
 * window and waits until chosen probe pixels appear on screen. It then checks each probe both on
 * that screenshot and on an in-memory painting, and saves the screenshot. Finally it raises the
 * hidden About overlay over everything and saves a second screenshot once the screen shows its
 * darkened background.
 */
#include "ControlTestSupport.h"

#include "common/controls/About.h"
#include "common/controls/CustomLookAndFeel.h"
#include "common/controls/Rotary.h"
#include "common/controls/TextDial.h"
#include "velmor/engine/VelmorAudioProcessor.h"

#include <algorithm>
#include <iterator>

namespace
{

using namespace editortest;

// The colours come from the look-and-feel's own constants, so the probes follow any change to
// them.
constexpr juce::uint32 accent = CustomLookAndFeel::velmorAccentArgb;
constexpr juce::uint32 panel = CustomLookAndFeel::panelBackgroundArgb;

// Every shared control in its states, on Velmor's panel background, bound to Velmor's parameters.
class Gallery : public juce::Component
{
public:
    explicit Gallery (VelmorAudioProcessor& processor)
    {
        auto& tree = processor.parameters;
        const juce::Colour arc (accent);
        knobs.push_back (std::make_unique<Rotary> (tree, "drywet", "Mix", ValueFormat::dryWet, false, arc));
        knobs.push_back (std::make_unique<Rotary> (tree, "width", "Width", ValueFormat::percent, true, arc));
        knobs.push_back (std::make_unique<Rotary> (tree, "predelay", "Predelay", ValueFormat::delayTime, false, arc));
        knobs.push_back (std::make_unique<Rotary> (tree, "irlowcut", "LowCut", ValueFormat::lowCutHertz, false, arc));
        knobs.push_back (std::make_unique<Rotary> (tree, "threshold", "Thresh", ValueFormat::gainDecibels, false, arc));
        // Only the predelay and low-cut knobs show their values, so the gallery has knobs in both
        // states.
        knobs[2]->showValue = true;
        knobs[3]->showValue = true;
        for (size_t i = 0; i < knobs.size(); ++i)
        {
            // The five knobs sit in a row of 70-pixel squares, 80 apart from x 20, ending at x
            // 410.
            knobs[i]->setBounds (20 + 80 * (int) i, 20, 70, 70);
            addAndMakeVisible (*knobs[i]);
        }

        // The text dial sits to the right of the knobs, at x 440.
        dial = std::make_unique<TextDial> (tree, "rate", 16.0f, juce::Colours::white);
        dial->setBounds (440, 40, 90, 24);
        addAndMakeVisible (*dial);

        // Each pair is a component ID and a toggle state, and the probes below expect the ID alone
        // to change how a button is drawn.
        const std::pair<const char*, bool> styles[] = {
            { "button", false },      { "button", true },     { "small", false },        { "small", true },
            { "button-noborder", false }, { "button-noborder", true }, { "leftPattern", true }, { "pattern", false },
            { "rightPattern", false },
        };
        for (const auto& [id, on] : styles)
        {
            auto button = std::make_unique<juce::TextButton> (juce::String (id) + (on ? " on" : ""));
            button->setComponentID (id);
            button->setToggleState (on, juce::dontSendNotification);
            // The pattern styles get panel-coloured text when off.
            if (juce::String (id).containsIgnoreCase ("pattern"))
                button->setColour (juce::TextButton::textColourOffId, juce::Colour (panel));
            const auto index = (int) buttons.size();
            // Five buttons per row, 120 apart. For example, index 7 lands at x 20 + 120 x 2 = 260,
            // on the second row at y 150.
            button->setBounds (20 + 120 * (index % 5), 110 + 40 * (index / 5), 110, 28);
            addAndMakeVisible (*button);
            buttons.push_back (std::move (button));
        }

        const std::pair<const char*, double> sliderStyles[] = { { "vertical", 0.7 }, { "symmetric_vertical", -0.5 },
                                                                { "symmetric", 0.6 } };
        for (const auto& [id, value] : sliderStyles)
        {
            // Only "symmetric" is horizontal, drawn on its own row at y 300. The two vertical
            // sliders stand side by side from x 20, 40 apart.
            const auto horizontal = juce::String (id) == "symmetric";
            auto slider = std::make_unique<juce::Slider> (horizontal ? juce::Slider::LinearHorizontal
                                                                     : juce::Slider::LinearVertical,
                                                          juce::Slider::NoTextBox);
            slider->setComponentID (id);
            // The range is symmetric about zero, so a value of -0.5 falls below the centre of the
            // symmetric vertical slider.
            slider->setRange (-1.0, 1.0);
            slider->setValue (value);
            slider->setColour (juce::Slider::backgroundColourId, juce::Colour (0xff303030));
            slider->setColour (juce::Slider::trackColourId, juce::Colour (accent));
            slider->setColour (juce::Slider::thumbColourId, juce::Colours::white);
            const auto index = (int) sliders.size();
            slider->setBounds (horizontal ? juce::Rectangle<int> (100, 300, 200, 24)
                                          : juce::Rectangle<int> (20 + 40 * index, 210, 24, 120));
            addAndMakeVisible (*slider);
            sliders.push_back (std::move (slider));
        }

        for (const auto* id : { "", "small" })
        {
            auto box = std::make_unique<juce::ComboBox>();
            box->setComponentID (id);
            box->addItemList ({ "1/4", "1/8", "1/16" }, 1);
            box->setSelectedId (2, juce::dontSendNotification);
            // The box without an ID is 26 high, and the "small" one is 20 high, stacked 40 apart
            // from y 210.
            box->setBounds (340, 210 + 40 * (int) combos.size(), 120, id[0] == 0 ? 26 : 20);
            addAndMakeVisible (*box);
            combos.push_back (std::move (box));
        }

        // The overlay covers the whole gallery, but addChildComponent leaves it hidden until the
        // test shows it.
        about.setBounds (0, 0, 690, 380);
        addChildComponent (about);
        setSize (690, 380);
        // Set on the gallery after the children are added, so they draw with it too.
        setLookAndFeel (&lookAndFeel);
    }

    // The look-and-feel is a member destroyed after this body runs, so the gallery lets go of it
    // first.
    ~Gallery() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (panel)); }

    std::vector<std::unique_ptr<Rotary>> knobs;
    std::unique_ptr<TextDial> dial;
    std::vector<std::unique_ptr<juce::TextButton>> buttons;
    std::vector<std::unique_ptr<juce::Slider>> sliders;
    std::vector<std::unique_ptr<juce::ComboBox>> combos;
    About about { About::velmorContent() };
    CustomLookAndFeel lookAndFeel;
};

// Converts a child's centre into the gallery's coordinates, where the probes and screenshots are
// read.
juce::Point<int> centreIn (const juce::Component& child, const juce::Component& gallery)
{
    return gallery.getLocalPoint (&child, child.getLocalBounds().getCentre());
}

TEST (ControlsGallery, ScreenshotsOfTheControlsAndTheAboutOverlay)
{
    REQUIRE_DISPLAY();
    VelmorAudioProcessor processor;
    Gallery gallery (processor);
    // The window opens at the screen's origin, and the screenshot is taken from the gallery's
    // screen bounds.
    DesktopWindow window (gallery, { 0, 0 });

    // Body and shade of a knob: 0x27 under 20 % black = 0x1f, 13 pixels right of its centre.
    // "drywet" starts at 0.25: the pointer at -130 + 0.25 x 260 = -65 degrees, 8 pixels out
    // from the centre lies at (-8 sin 65, -8 cos 65) = (-7.25, -3.38).
    const auto knobCentreF = gallery.getLocalPoint (gallery.knobs[0].get(), gallery.knobs[0]->getKnobCentre());
    const auto knobCentre = knobCentreF.toInt();
    const auto onPointer = (knobCentreF + juce::Point<float> (-7.25f, -3.38f)).toInt();
    struct Probe
    {
        const char* what;
        juce::Point<int> at;
        juce::uint32 expected;
    };
    // Each probe is a labelled pixel and the colour expected there. They are taken inside filled
    // or hollow areas of the controls and away from their text.
    const Probe probes[] = {
        { "panel background", { 5, 5 }, panel },
        { "knob body under its shade", knobCentre + juce::Point<int> (13, 0), 0xff1f1f1f },
        { "knob pointer", onPointer, 0xffffffff },
        { "\"button\" off: hollow", centreIn (*gallery.buttons[0], gallery).translated (0, -8), panel },
        { "\"button\" on: filled", centreIn (*gallery.buttons[1], gallery).translated (40, -8), accent },
        { "\"button-noborder\" off: nothing", gallery.buttons[4]->getBounds().getTopLeft().translated (20, 0), panel },
        { "\"leftPattern\" on: filled", centreIn (*gallery.buttons[6], gallery).translated (40, -8), accent },
        { "\"pattern\" off: still filled", centreIn (*gallery.buttons[7], gallery).translated (40, -8), accent },
        { "combo box background", centreIn (*gallery.combos[0], gallery).translated (45, -8), panel },
        { "text dial background", gallery.dial->getBounds().getTopRight().translated (-3, 3), 0xff181818 },
    };
    // The screen counts as painted only when every probe is within 2 of its colour.
    const auto onScreen = [&probes] (const juce::Image& image) {
        return std::all_of (std::begin (probes), std::end (probes), [&image] (const Probe& probe) {
            return isNear (image.getPixelAt (probe.at.x, probe.at.y), probe.expected, 2);
        });
    };
    // The screen shows the painting a while after the window opens, a long while in a
    // sanitizer build.
    const auto shot = screenshotShowing (gallery.getScreenBounds(), onScreen);
    ASSERT_TRUE (shot.isValid());
    saveScreenshot (shot, "controls-gallery");

    // A painting in memory as well as on screen tells a drawing fault apart from a capture fault.
    const auto painted = snapshot (gallery);
    for (const auto& probe : probes)
    {
        const auto onScreen = shot.getPixelAt (probe.at.x, probe.at.y);
        EXPECT_TRUE (isNear (onScreen, probe.expected, 2)) << probe.what << ": " << onScreen.toDisplayString (false);
        EXPECT_TRUE (isNear (painted.getPixelAt (probe.at.x, probe.at.y), probe.expected, 2)) << probe.what
                                                                                             << " in memory";
    }

    // toFront(false) raises the overlay above every control without taking keyboard focus.
    gallery.about.setVisible (true);
    gallery.about.toFront (false);
    // 0xdd black over the panel: 0x18 x (255 - 0xdd) / 255 = 3.
    const auto overlaid = [] (const juce::Image& image) { return isNear (image.getPixelAt (5, 5), 0xff030303, 1); };
    const auto aboutShot = screenshotShowing (gallery.getScreenBounds(), overlaid);
    saveScreenshot (aboutShot, "about-overlay");
    // This reports the probe pixel if the overlay never showed within the wait.
    EXPECT_TRUE (overlaid (aboutShot)) << aboutShot.getPixelAt (5, 5).toDisplayString (false);
}

} // namespace
