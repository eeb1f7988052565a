// The message-thread lock under the load a VST3 host puts on it: many threads take it for a
// moment, again and again, some told to stop while they wait, while this test's thread runs the
// message loop as the plug-in's message thread does. A message thread that still touches a
// lock its taker has left corrupts the next lock built there, and that lock's taker or the
// message thread hangs; the ThreadSanitizer build also reports the late touch as a race.

#include "harness/WaitUntil.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

// Ends the program with a failure when the test it guards is not over by its deadline, long
// enough for the ThreadSanitizer build on a machine whose every core is busy. A taker that
// hangs can never be joined, and a message thread that hangs never comes back to look at a
// clock, so the watch runs on a thread of its own.
class Deadline
{
public:
    Deadline()
        : watch ([this]
          {
              std::unique_lock<std::mutex> lock (mutex);
              if (! changed.wait_for (lock, std::chrono::minutes (2), [this] { return testOver; }))
              {
                  std::printf ("Not over after two minutes: a lock taker or the message thread hangs\n");
                  std::fflush (stdout);
                  std::_Exit (EXIT_FAILURE);
              }
          })
    {
    }

    ~Deadline()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            testOver = true;
        }
        changed.notify_one();
        watch.join();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool testOver = false;
    std::thread watch;
};

// Runs the message loop, as the plug-in's message thread does, until everything the test
// started has ended; the test's Deadline ends one that never gets there.
void runMessagesUntil (const std::function<bool()>& allEnded)
{
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    while (! editortest::waitUntil (allEnded))
    {
    }
}

TEST (MessageManagerLock, ManyThreadsTakeItInTurnWhileTheMessageThreadRuns)
{
    const Deadline deadline;
    const juce::ScopedJuceInitialiser_GUI framework;
    constexpr int threadCount = 6;
    constexpr int takesPerThread = 2000;
    constexpr int takesPerMessage = 100;

    // Written only while the message thread is held, and by the message thread itself: a
    // taker let in while another holds the lock is a race the ThreadSanitizer build reports,
    // and a count that comes out short.
    int heldCount = 0;
    std::atomic<int> ended { 0 }, messagesRun { 0 };
    std::vector<std::thread> takers;
    for (int t = 0; t < threadCount; ++t)
        takers.emplace_back ([&, t]
        {
            for (int take = 0; take < takesPerThread; ++take)
            {
                if ((take + t) % 2 == 0)
                {
                    // As the plug-in wrapper takes it: one stack object after another, each
                    // at the address of the one before.
                    const juce::MessageManagerLock lock;
                    ++heldCount;
                }
                else
                {
                    // The wait that cannot be given up, as the framework's own scoped lock
                    // takes it.
                    juce::MessageManager::Lock lock;
                    const juce::MessageManager::Lock::ScopedLockType hold (lock);
                    ++heldCount;
                }
                if (take % takesPerMessage == 0)
                    juce::MessageManager::callAsync ([&]
                    {
                        ++heldCount;
                        ++messagesRun;
                    });
            }
            ++ended;
        });

    constexpr int messageCount = threadCount * takesPerThread / takesPerMessage;
    runMessagesUntil ([&] { return ended.load() == threadCount && messagesRun.load() == messageCount; });
    for (auto& taker : takers)
        taker.join();
    EXPECT_EQ (heldCount, threadCount * takesPerThread + messageCount);
}

// Takes the lock until told to stop; the signal to stop aborts a wait from the signalling
// thread, wherever the taker is.
class StoppableTaker : public juce::Thread
{
public:
    StoppableTaker() : juce::Thread ("lock taker") {}

    void run() override
    {
        while (! threadShouldExit())
        {
            const juce::MessageManagerLock lock (this);
            if (lock.lockWasGained())
                ++gainedCount;
        }
    }

    std::atomic<int> gainedCount { 0 };
};

TEST (MessageManagerLock, ThreadsToldToStopWhileTheyWaitForItGiveUpAndEnd)
{
    const Deadline deadline;
    const juce::ScopedJuceInitialiser_GUI framework;
    constexpr int signallerCount = 3;
    constexpr int roundsPerSignaller = 150;

    std::atomic<int> ended { 0 };
    std::vector<std::thread> signallers;
    for (int s = 0; s < signallerCount; ++s)
        signallers.emplace_back ([&, s]
        {
            for (int round = 0; round < roundsPerSignaller; ++round)
            {
                StoppableTaker taker;
                taker.startThread();
                // The stop lands before the first take, or after one or two, at whatever
                // point of its wait the taker then is.
                const int takesBeforeStop = (round + s) % 3;
                while (taker.gainedCount.load() < takesBeforeStop)
                    std::this_thread::yield();
                taker.signalThreadShouldExit();
                taker.waitForThreadToExit (-1);
            }
            ++ended;
        });

    runMessagesUntil ([&] { return ended.load() == signallerCount; });
    for (auto& signaller : signallers)
        signaller.join();
}

} // namespace
