/*
 * Runs one product's editor in a real window and checks its pixels. run opens the display, starts
 * JUCE's GUI, makes the processor and its editor, puts the editor at the screen's top-left and
 * lets prepare enter any state, then hands control to the message loop. A Screenshot timer waits
 * for the editor to settle, then grabs the screen every 250 ms until every check holds or the
 * deadline passes. The final look writes the PNG, reports each check and stops the loop, and run
 * returns the result that look left.
 */
#include "Viewer.h"

#include "ScreenImage.h"

#include <iostream>
#include <stdexcept>

namespace viewer
{
namespace
{

// The first look comes after the window has had time to settle (a response drawn, a list
// filled), so that the screenshot shows it whole; a slow machine then gets more looks until every
// check holds, up to a generous deadline.
constexpr int settleTimeMs = 1500;
// Once the first look has failed, this is the interval between looks.
constexpr int retryMs = 250;
// Counted from the Screenshot's construction, so the settle time is part of this minute.
constexpr juce::uint32 deadlineMs = 60000;

// Only red, green and blue are compared, each within tolerance inclusive. For example, 0xff1a1a1a
// matches 0xff181818 at tolerance 2 but not at tolerance 1.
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
        : editor (editorToShoot), file (std::move (fileToWrite)), checksFor (checks),
          deadline (juce::Time::getMillisecondCounter() + deadlineMs)
    {
        // The first tick comes only after the settle time; each tick then sets the retry interval.
        startTimer (settleTimeMs);
    }

    int result = 1;

private:
    void timerCallback() override
    {
        // Setting the interval first keeps the timer ticking when the try below returns early;
        // only the paths that finish reach stopTimer.
        startTimer (retryMs);
        try
        {
            // The checks are fetched on every look because checksFor reads the editor as it
            // stands, and it may throw for the wrong editor, which ends the run with 1.
            const auto checks = checksFor (editor);
            const auto image = grab();
            // The look at or past the deadline is written and reported even when checks fail, so
            // the failures get printed.
            const bool last = juce::Time::getMillisecondCounter() >= deadline;
            if (! last && (! image.isValid() || countFailures (image, checks, false) > 0))
                return;
            result = writeAndReport (image, checks);
        }
        catch (const std::exception& failure)
        {
            std::cout << failure.what() << std::endl;
            result = 1;
        }
        stopTimer();
        // This ends the runDispatchLoop call in run, which then reads result.
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    // Screen bounds are in logical units, so they are scaled and rounded outwards. For example, a
    // 700 x 300 editor at scale 1.5 grabs 1050 x 450 pixels.
    juce::Image grab() const
    {
        // Under a desktop scale factor the window covers that many more screen pixels.
        const auto area = (editor.getScreenBounds().toFloat() * juce::Desktop::getInstance().getGlobalScaleFactor())
                              .getSmallestIntegerContainer();
        return screengrab::grabImage (area);
    }

    // Retries pass report false and stay silent; only the final look prints each check.
    static int countFailures (const juce::Image& image, const std::vector<PixelCheck>& checks, bool report)
    {
        auto failures = 0;
        for (const auto& check : checks)
        {
            const auto actual = image.getPixelAt (check.at.x, check.at.y);
            const auto ok = matches (actual, check.argb, check.tolerance);
            failures += ok ? 0 : 1;
            if (report)
                std::cout << (ok ? "ok   " : "FAIL ") << check.what << " at (" << check.at.x << ", " << check.at.y
                          << "): " << actual.toDisplayString (false) << ", expected "
                          << juce::Colour (check.argb).toDisplayString (false) << std::endl;
        }
        return failures;
    }

    int writeAndReport (const juce::Image& image, const std::vector<PixelCheck>& checks)
    {
        if (! image.isValid())
        {
            std::cout << "could not read the screen" << std::endl;
            return 1;
        }

        // The parent directory is created and the old file deleted, so that a fresh PNG is written
        // rather than one appended to existing content.
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream stream (file);
        if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
        {
            std::cout << "could not write " << file.getFullPathName() << std::endl;
            return 1;
        }
        std::cout << "screenshot " << image.getWidth() << " x " << image.getHeight() << ": "
                  << file.getFullPathName() << std::endl;
        // Checks run on the same image that was just written, so the PNG shows exactly what was
        // judged.
        return countFailures (image, checks, true) == 0 ? 0 : 1;
    }

    juce::AudioProcessorEditor& editor;
    juce::File file;
    // The ChecksFor is held by reference; in run it is the caller's function, which outlives the
    // Screenshot.
    const ChecksFor& checksFor;
    const juce::uint32 deadline;
};

} // namespace

// The argument count is checked before anything else, and the display is opened before any GUI
// starts.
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

    // JUCE's GUI is initialised before any component is made, and it is torn down last because it
    // is declared outside the inner scope.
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
        // This blocks until the Screenshot's timer stops the loop.
        juce::MessageManager::getInstance()->runDispatchLoop();
        result = screenshot.result;
    }
    return result;
}

} // namespace viewer
