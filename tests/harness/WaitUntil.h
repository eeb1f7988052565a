#pragma once

// How a test waits for something another thread or the display does: it runs the message
// thread's posted messages one at a time until the state it checks holds, up to a deadline
// generous enough for a sanitizer build on a machine whose every core is busy. A fixed pause
// or a fixed number of message-loop turns passes on a fast machine and fails on a slow one.
// Header only, so that suites without a display can use it too.

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
// The framework's own message pump step.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace editortest
{

constexpr int waitDeadlineMs = 30000;

// Runs posted messages until condition holds; false when timeoutMs passed first. Never waits
// for a quiet queue, which does not come while components with short timers are alive.
inline bool waitUntil (const std::function<bool()>& condition, int timeoutMs = waitDeadlineMs)
{
    juce::MessageManager::getInstance();
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        if (condition())
            return true;
        if (juce::Time::getMillisecondCounter() >= deadline)
            return condition();
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
}

} // namespace editortest
