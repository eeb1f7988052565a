#include "Viewer.h"

#include "ScreenImage.h"

#include <iostream>
#include <stdexcept>

namespace viewer
{
namespace
{

constexpr int settleTimeMs = 1500;

bool matches (juce::Colour actual, juce::uint32 expected, int tolerance)
{
    const juce::Colour wanted (expected);
    return std::abs ((int) actual.getRed() - (int) wanted.getRed()) <= tolerance
        && std::abs ((int) actual.getGreen() - (int) wanted.getGreen()) <= tolerance
        && std::abs ((int) actual.getBlue() - (int) wanted.getBlue()) <= tolerance;
}

class Screenshot : private juce::Timer
{
public:
    Screenshot (juce::AudioProcessorEditor& editorToShoot, juce::File fileToWrite, const ChecksFor& checks)
        : editor (editorToShoot), file (std::move (fileToWrite)), checksFor (checks)
    {
        startTimer (settleTimeMs);
    }

    int result = 1;

private:
    void timerCallback() override
    {
        stopTimer();
        try
        {
            result = takeAndCheck();
        }
        catch (const std::exception& failure)
        {
            std::cout << failure.what() << std::endl;
            result = 1;
        }
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    int takeAndCheck()
    {
        // Under a desktop scale factor the window covers that many more screen pixels.
        const auto area = (editor.getScreenBounds().toFloat() * juce::Desktop::getInstance().getGlobalScaleFactor())
                              .getSmallestIntegerContainer();
        const auto image = screengrab::grabImage (area);
        if (! image.isValid())
        {
            std::cout << "could not read the screen" << std::endl;
            return 1;
        }

        file.getParentDirectory().createDirectory();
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

    juce::AudioProcessorEditor& editor;
    juce::File file;
    const ChecksFor& checksFor;
};

} // namespace

int run (int argc, char* argv[], const char* name, const std::function<std::unique_ptr<juce::AudioProcessor>()>& create,
         const ChecksFor& checksFor, const Prepare& prepare)
{
    if (argc < 2)
    {
        std::cout << "usage: " << name << " <screenshot.png>" << std::endl;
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
        const auto processor = create();
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        if (editor == nullptr)
        {
            std::cout << "the processor made no editor" << std::endl;
            return 1;
        }

        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        if (prepare)
            prepare (*editor);

        Screenshot screenshot (*editor, juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]), checksFor);
        juce::MessageManager::getInstance()->runDispatchLoop();
        result = screenshot.result;
    }
    return result;
}

} // namespace viewer
