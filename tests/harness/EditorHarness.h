#pragma once

// What editor and control tests share: the framework's message loop, a settings folder of the
// test's own, a virtual display with real windows, pointer and wheel events sent through a
// window the way the windowing system delivers them, snapshots and screenshots.
//
// The test program's environment sets up a temporary XDG_CONFIG_HOME, prepares the X display
// (when there is one: the tests run under xvfb-run, see cmake/with-display.sh) and starts the
// framework's GUI side before the first test; it shuts the framework down and removes the
// folder after the last.

#include "harness/WaitUntil.h"
#include "support/ColourProbe.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace editortest
{

// True when the tests run on an X display; pointer events, windows and screenshots need one.
bool hasDisplay();

// Runs the messages posted to the message thread that are due now, or for at least
// milliseconds when that is given. To wait for something to happen, use waitUntil.
void pumpMessages (int milliseconds = 0);

// How many modal components (open menus, dialogs) there are now.
inline int openModalComponents()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents();
}

// Waits until exactly count modal components are open; see waitUntil.
inline bool waitForModalComponents (int count)
{
    return waitUntil ([count] { return openModalComponents() == count; });
}

// The folder the test program's settings are written to (XDG_CONFIG_HOME).
juce::File configFolder();

// What component paints, rendered in memory at scale 1 (no display needed).
juce::Image snapshot (juce::Component& component);

// What the screen shows of area once shows (image) holds, running messages meanwhile; the
// last image when timeoutMs passes first, an invalid one without a display. The screen shows
// a change a while after it is made, a long while in a sanitizer build: a fixed wait is too
// short there.
juce::Image screenshotShowing (juce::Rectangle<int> area, const std::function<bool (const juce::Image&)>& shows,
                               int timeoutMs = waitDeadlineMs);

// Writes image as "<name>.png" into the build tree's screenshot folder and returns the file.
juce::File saveScreenshot (const juce::Image& image, const juce::String& name);

// A component shown in a real window of its own at a screen position while this lives.
class DesktopWindow
{
public:
    DesktopWindow (juce::Component& content, juce::Point<int> screenPosition);
    ~DesktopWindow();

    DesktopWindow (const DesktopWindow&) = delete;
    DesktopWindow& operator= (const DesktopWindow&) = delete;

private:
    juce::Component& content;
};

// The mouse, driven through the window of the component it aims at: presses, drags, releases
// and wheel notches reach the components as a user's would, with the framework's own routing,
// unbounded drags, pointer warps and double-click detection. Positions are in the target's
// coordinates; keys are keyboard modifiers such as Shift. Keep the pointer on the screen
// (1920 x 1080): an unbounded drag that leaves it is re-centred by the framework, as the real
// pointer would be.
class Mouse
{
public:
    explicit Mouse (juce::Component& target);

    void press (juce::Point<int> position, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier,
                juce::ModifierKeys keys = {});
    void dragBy (juce::Point<int> movement, juce::ModifierKeys keys = {}, int steps = 10);
    void release (juce::ModifierKeys keys = {});
    void click (juce::Point<int> position, juce::ModifierKeys keys = {});
    // Two clicks stamped a few milliseconds apart, as a user's are: the framework sees a double
    // click however long a busy machine takes between them.
    void doubleClick (juce::Point<int> position, juce::ModifierKeys keys = {});
    void wheel (juce::Point<int> position, float deltaY, juce::ModifierKeys keys = {});

    juce::Point<int> getPosition() const noexcept { return position; }

private:
    void send (juce::ModifierKeys buttons, juce::ModifierKeys keys);

    juce::Component& target;
    juce::Point<int> position;
    juce::ModifierKeys buttonsDown;
    // While set, the time the next event is stamped with, advanced by a millisecond per event.
    std::optional<juce::int64> stamp;
};

} // namespace editortest

// Skips the test when there is no X display.
#define REQUIRE_DISPLAY()                                                                        \
    if (! editortest::hasDisplay())                                                               \
    GTEST_SKIP() << "needs an X display: run under xvfb-run -a"
