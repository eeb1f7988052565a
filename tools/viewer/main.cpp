// Opens Vapella's editor in a real window, takes a screenshot of it, saves it as a PNG and
// checks the colours the panels, the toggles and the route drawing must show.
//
//   VapellaViewer <screenshot.png>
//
// Exit code 0 when every colour matches, 1 otherwise, 77 when there is no display to open.
#include "ScreenGrab.h"

#include "vapella/AudioPluginAudioProcessor.h"
#include "vapella/AudioPluginAudioProcessorEditor.h"

#include <iostream>

namespace
{

// The editor gets one look after this delay, with no retries.
constexpr int settleTimeMs = 1500;
constexpr int exitSkipped = 77;

struct Check
{
    juce::String what;
    juce::Point<int> at;
    juce::uint32 argb;
    int tolerance;
};

// The centre of component, converted into the editor's coordinates. Since the editor sits at (0,
// 0), the same point is a pixel of the grabbed image.
juce::Point<int> centreOf (const juce::Component& component, const juce::Component& editor)
{
    return editor.getLocalPoint (&component, component.getLocalBounds().getCentre());
}

// A point given in component's own coordinates, moved into the editor's and truncated to whole
// pixels.
juce::Point<int> inside (const juce::Component& component, const juce::Component& editor, float x, float y)
{
    return editor.getLocalPoint (&component, juce::Point<float> (x, y)).toInt();
}

// Points whose colours follow from the panels' and controls' colours and from the route drawing.
std::vector<Check> checksFor (const AudioPluginAudioProcessorEditor& editor)
{
    std::vector<Check> checks;
    // Four pixels inside the header's corner, where only the window background shows.
    checks.push_back ({ "window background behind the header", inside (editor.header, editor, 4, 4), 0xff2b2b2b, 1 });
    // One pixel past the tap panel's right edge and 10 pixels down, inside the gap before the next
    // panel.
    checks.push_back ({ "gap between two panels",
                        { editor.tapBlock.getRight() + 1, editor.tapBlock.getY() + 10 }, 0xff2b2b2b, 1 });

    const juce::Component* panels[] = { &editor.inputBlock, &editor.tapBlock, &editor.delayBlock,
                                        &editor.mixer, &editor.eqBlock, &editor.diffusionBlock,
                                        &editor.lateDiffusionBlock, &editor.routeBlock };
    // Every panel is sampled four pixels in from its top-left corner, clear of its border and
    // controls.
    for (const auto* panel : panels)
        checks.push_back ({ panel->getName() + " panel", inside (*panel, editor, 4, 4), 0xff343434, 1 });

    // The route drawing sits at (80, 86) in the panel's design units; its content is shifted
    // by the view box origin (0.35, 0.1).
    const auto& route = editor.routeBlock;
    // The drawing is designed at 540 x 220 units and scaled to fit the panel with its aspect kept.
    // For example, a 270 x 220 panel gives s = min(1, 0.5) = 0.5.
    const auto s = juce::jmin ((float) route.getHeight() / 220.0f, (float) route.getWidth() / 540.0f);
    // Design point plus the drawing's offset and view box origin, times s. For the shadow check
    // below, red is 0x34 + 0.35 x (0xbd - 0x34) = 52 + 47.95 ≈ 100 = 0x64.
    checks.push_back ({ "first stage box", inside (route, editor, (80.0f + 0.35f + 90.0f) * s, (86.0f + 0.1f + 9.0f) * s),
                        0xffbd8326, 2 });
    // #bd8326 at opacity 0.35 over the panel's 0x343434: 0x34 + 0.35 x (channel - 0x34).
    checks.push_back ({ "shadow of the EQ box", inside (route, editor, (80.0f + 0.35f + 266.0f) * s, (86.0f + 0.1f + 80.0f) * s),
                        0xff64502f, 3 });

    checks.push_back ({ "knob body", centreOf (*editor.tapBlock.sliders[0], editor), 0xff2660bd, 2 });
    checks.push_back ({ "square toggle on", centreOf (editor.diffusionBlock.enabledToggle, editor), 0xff269cbd, 2 });
    checks.push_back ({ "circular toggle off", centreOf (editor.inputBlock.lowCutToggle, editor), 0xff555555, 2 });

    // The switch is sampled a quarter and three quarters across at mid height, one point in each
    // half.
    const auto& orderSwitch = route.orderSwitch;
    const auto w = (float) orderSwitch.getWidth();
    const auto h = (float) orderSwitch.getHeight();
    checks.push_back ({ "switch on, left half", inside (orderSwitch, editor, w * 0.25f, h * 0.5f), 0xff555555, 2 });
    checks.push_back ({ "switch on, right half", inside (orderSwitch, editor, w * 0.75f, h * 0.5f), 0xff269cbd, 2 });
    return checks;
}

bool matches (juce::Colour actual, juce::uint32 expected, int tolerance)
{
    const juce::Colour wanted (expected);
    return std::abs ((int) actual.getRed() - (int) wanted.getRed()) <= tolerance
        && std::abs ((int) actual.getGreen() - (int) wanted.getGreen()) <= tolerance
        && std::abs ((int) actual.getBlue() - (int) wanted.getBlue()) <= tolerance;
}

// Takes one screenshot after the settle time, writes it and counts the failed checks into result.
class Screenshot : private juce::Timer
{
public:
    Screenshot (AudioPluginAudioProcessorEditor& editorToShoot, juce::File fileToWrite)
        : editor (editorToShoot), file (std::move (fileToWrite))
    {
        startTimer (settleTimeMs);
    }

    int result = 1;

private:
    void timerCallback() override
    {
        // The timer is stopped first so the look is taken only once.
        stopTimer();
        result = takeAndCheck();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    int takeAndCheck()
    {
        // Screen bounds are unscaled here, so the image is as wide and as high as the editor.
        const auto area = editor.getScreenBounds();
        // The grab yields one packed ARGB value per pixel, row by row, or nothing when the screen
        // cannot be read.
        const auto pixels = screengrab::grab (area.getX(), area.getY(), area.getWidth(), area.getHeight());
        if (pixels.empty())
        {
            std::cout << "could not read the screen" << std::endl;
            return 1;
        }

        juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                image.setPixelAt (x, y, juce::Colour (pixels[(size_t) (y * area.getWidth() + x)]));

        file.deleteFile();
        juce::FileOutputStream stream (file);
        if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
        {
            std::cout << "could not write " << file.getFullPathName() << std::endl;
            return 1;
        }
        std::cout << "screenshot " << area.getWidth() << " x " << area.getHeight() << ": "
                  << file.getFullPathName() << std::endl;

        auto failures = 0;
        // The checks are computed from the editor's layout as it stands after the settle time.
        for (const auto& check : checksFor (editor))
        {
            const auto actual = image.getPixelAt (check.at.x, check.at.y);
            const auto ok = matches (actual, check.argb, check.tolerance);
            failures += ok ? 0 : 1;
            std::cout << (ok ? "ok   " : "FAIL ") << check.what << " at (" << check.at.x << ", " << check.at.y
                      << "): " << actual.toDisplayString (false) << ", expected "
                      << juce::Colour (check.argb).toDisplayString (false) << std::endl;
        }
        return failures == 0 ? 0 : 1;
    }

    AudioPluginAudioProcessorEditor& editor;
    juce::File file;
};

} // namespace

// Exactly one argument, the screenshot path, is accepted.
int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cout << "usage: VapellaViewer <screenshot.png>" << std::endl;
        return 1;
    }
    const screengrab::PreparedDisplay display;
    if (! display.isOpen())
    {
        std::cout << "no X display: skipping the editor screenshot" << std::endl;
        return exitSkipped;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    auto result = 1;
    {
        AudioPluginAudioProcessor processor;
        // The unique_ptr owns the editor and is declared after the processor, so it is destroyed
        // first.
        std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditorIfNeeded());
        // The checks read Vapella's own panels, so any other editor ends the run.
        auto* editor = dynamic_cast<AudioPluginAudioProcessorEditor*> (created.get());
        if (editor == nullptr)
        {
            std::cout << "the processor did not create Vapella's editor" << std::endl;
            return 1;
        }

        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);

        Screenshot screenshot (*editor, juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
        juce::MessageManager::getInstance()->runDispatchLoop();
        result = screenshot.result;
    }
    return result;
}
