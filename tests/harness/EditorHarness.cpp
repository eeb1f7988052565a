/*
 * Shared support for editor tests: a global test environment, registered during static
 * initialisation, sets up before the first test and tears down after the last. It provides a
 * private settings folder through XDG_CONFIG_HOME, a prepared X display when one opens, and the
 * framework's GUI side. The free functions reach that environment through a file-scope pointer.
 * They pump the message queue, take in-memory snapshots, and poll for screenshots until a
 * condition holds. DesktopWindow puts a component into a real focused window for its lifetime.
 * Mouse synthesises pointer and wheel events through that window's peer, keeping the pointer
 * position, the held buttons and an optional event timestamp between calls.
 */
#include "harness/EditorHarness.h"

#include "tools/viewer/ScreenImage.h"

#include <cstdlib>
#include <memory>

namespace editortest
{
namespace
{

class EditorTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // A folder no other test process shares, made atomically.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("editor-test-config-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        // mkdtemp rewrites the trailing XXXXXX in the string's own buffer, so pattern then holds
        // the real folder name used below.
        if (mkdtemp (pattern.data()) == nullptr)
            FAIL() << "could not make a settings folder";
        folder = juce::File (pattern);
        // The last argument, 1, overwrites any value inherited from the shell. It is set before
        // the framework starts, so anything that reads it during or after startup sees the test's
        // folder.
        setenv ("XDG_CONFIG_HOME", pattern.c_str(), 1);

        display = std::make_unique<screengrab::PreparedDisplay>();
        // With no usable display, unsetting DISPLAY leaves the framework no X server name to use;
        // hasDisplay then reports false.
        if (! display->isOpen())
            unsetenv ("DISPLAY");
        juce::initialiseJuce_GUI();
    }

    void TearDown() override
    {
        // Shutdown runs in the reverse order of SetUp: the framework first, then the display it
        // may still use, then the folder.
        juce::shutdownJuce_GUI();
        display.reset();
        folder.deleteRecursively();
    }

    juce::File folder;
    std::unique_ptr<screengrab::PreparedDisplay> display;
};

// The lambda runs during static initialisation, before main calls RUN_ALL_TESTS, so the
// environment is in place for every test; GoogleTest takes ownership of added environments.
EditorTestEnvironment* const environment = [] {
    auto* created = new EditorTestEnvironment;
    ::testing::AddGlobalTestEnvironment (created);
    return created;
}();

} // namespace

bool hasDisplay()
{
    // display is null until SetUp has run, so the check guards calls made before that.
    return environment->display != nullptr && environment->display->isOpen();
}

juce::File configFolder()
{
    return environment->folder;
}

void pumpMessages (int milliseconds)
{
    // With milliseconds 0 the deadline is now, so the call only drains what is already queued.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    for (;;)
    {
        // Pending messages are dispatched back to back without looking at the clock; the deadline
        // is checked only once the queue is empty.
        if (juce::dispatchNextMessageOnSystemQueue (true))
            continue;
        if (juce::Time::getMillisecondCounter() >= deadline)
            return;
        juce::Thread::sleep (1);
    }
}

juce::Image snapshot (juce::Component& component)
{
    // Clips to the component's bounds at scale 1; nothing needs to be on screen.
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

juce::Image screenshotShowing (juce::Rectangle<int> area, const std::function<bool (const juce::Image&)>& shows,
                               int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        auto image = screengrab::grabImage (area);
        // An invalid grab means there is no display, so it returns at once instead of retrying
        // until the deadline.
        if (! image.isValid() || shows (image) || juce::Time::getMillisecondCounter() >= deadline)
            return image;
        pumpMessages (20);
    }
}

juce::File saveScreenshot (const juce::Image& image, const juce::String& name)
{
    const juce::File folder (HOUSE_SCREENSHOT_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    // The old file is deleted first because a JUCE FileOutputStream on an existing file writes
    // after its end rather than replacing it.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    EXPECT_TRUE (stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream))
        << file.getFullPathName();
    return file;
}

DesktopWindow::DesktopWindow (juce::Component& shown, juce::Point<int> screenPosition) : content (shown)
{
    content.setTopLeftPosition (screenPosition);
    // Style flags 0 means no title bar or other window decoration.
    content.addToDesktop (0);
    content.setVisible (true);
    // Of use once the server has mapped the window and given it the input focus: a popup menu
    // closes itself at once while no window of the process has the focus, and the focus can
    // only be given to a window that is mapped, which may take a long while on a busy machine.
    EXPECT_TRUE (waitUntil ([this]
                            {
                                auto* peer = content.getPeer();
                                if (peer == nullptr)
                                    return false;
                                if (peer->isFocused() && juce::Process::isForegroundProcess())
                                    return true;
                                // Focus is requested again on every poll, since a request made
                                // before the window is mapped can be lost.
                                peer->grabFocus();
                                return false;
                            }))
        << "the window was never shown with the focus";
}

DesktopWindow::~DesktopWindow()
{
    content.removeFromDesktop();
    // Lets the messages that removing the window generated run while the component still exists.
    pumpMessages();
}

Mouse::Mouse (juce::Component& aimedAt) : target (aimedAt)
{
}

void Mouse::send (juce::ModifierKeys buttons, juce::ModifierKeys keys)
{
    auto* peer = target.getPeer();
    if (peer == nullptr)
    {
        ADD_FAILURE() << "the component is in no window";
        return;
    }
    // The framework reads the keys from its global modifier state, the buttons from the event.
    juce::ModifierKeys::currentModifiers =
        juce::ModifierKeys ((keys.getRawFlags() & juce::ModifierKeys::allKeyboardModifiers) | buttons.getRawFlags());
    const auto inWindow = peer->getComponent().getLocalPoint (&target, position.toFloat());
    // While a stamp is set, each event takes it and advances it by one millisecond; otherwise the
    // wall clock is used.
    const auto time = stamp.has_value() ? (*stamp)++ : juce::Time::currentTimeMillis();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inWindow, buttons,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
}

void Mouse::press (juce::Point<int> at, juce::ModifierKeys buttons, juce::ModifierKeys keys)
{
    position = at;
    // A move without buttons comes first, so the framework sees the pointer arrive at the position
    // before the button goes down.
    send ({}, keys);
    buttonsDown = buttons;
    send (buttonsDown, keys);
}

void Mouse::dragBy (juce::Point<int> movement, juce::ModifierKeys keys, int steps)
{
    const auto start = position;
    for (int step = 1; step <= steps; ++step)
    {
        // Each step is a whole fraction of the total. For a movement of (10, 5) over 10 steps,
        // step 3 lands at (3, 1), since 15 / 10 is 1. The last step is always the full movement,
        // and a steps value below 1 sends nothing.
        position = start + juce::Point<int> (movement.x * step / steps, movement.y * step / steps);
        send (buttonsDown, keys);
    }
}

void Mouse::release (juce::ModifierKeys keys)
{
    buttonsDown = {};
    send (buttonsDown, keys);
    // The pointer warps that end a drag come back as window events: take them now, not in
    // the middle of the next gesture.
    pumpMessages (20);
}

void Mouse::click (juce::Point<int> at, juce::ModifierKeys keys)
{
    press (at, juce::ModifierKeys::leftButtonModifier, keys);
    release (keys);
}

void Mouse::doubleClick (juce::Point<int> at, juce::ModifierKeys keys)
{
    // press sends two events and release one, so the two clicks are stamped t to t + 5 ms, well
    // inside any double-click interval.
    stamp = juce::Time::currentTimeMillis();
    click (at, keys);
    click (at, keys);
    stamp.reset();
}

void Mouse::wheel (juce::Point<int> at, float deltaY, juce::ModifierKeys keys)
{
    auto* peer = target.getPeer();
    if (peer == nullptr)
    {
        ADD_FAILURE() << "the component is in no window";
        return;
    }
    position = at;
    juce::ModifierKeys::currentModifiers =
        juce::ModifierKeys ((keys.getRawFlags() & juce::ModifierKeys::allKeyboardModifiers) | buttonsDown.getRawFlags());
    juce::MouseWheelDetails details {};
    details.deltaY = deltaY;
    peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse,
                            peer->getComponent().getLocalPoint (&target, position.toFloat()),
                            juce::Time::currentTimeMillis(), details);
}

} // namespace editortest
