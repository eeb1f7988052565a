#include "velmor/editor/BrowserThread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{

// A client whose every slice takes a while; finished lags started only while a slice runs.
struct BusyClient : juce::TimeSliceClient
{
    explicit BusyClient (int ms) : sliceMs (ms) {}

    int useTimeSlice() override
    {
        ++started;
        juce::Thread::sleep (sliceMs);
        ++finished;
        return 0;
    }

    const int sliceMs;
    std::atomic<int> started { 0 }, finished { 0 };
};

void waitForFirstSlice (const BusyClient& client)
{
    while (client.started.load() == 0)
        juce::Thread::sleep (1);
}

// A slice that outlasts the time-out is waited for, never cut off: the thread is joined in
// both cases, and only the answer tells whether it ended in time.
TEST (BrowserThread, StopsByJoiningNeverByKilling)
{
    struct Case
    {
        int sliceMs;
        int timeoutMs;
        bool inTime;
    };
    for (const auto& c : { Case { 5, BrowserThread::stopTimeoutMs, true }, Case { 400, 20, false } })
    {
        BusyClient client (c.sliceMs);
        BrowserThread thread ("IRBrowserThread");
        thread.addTimeSliceClient (&client);
        thread.startThread();
        waitForFirstSlice (client);

        EXPECT_EQ (thread.stopAndJoin (c.timeoutMs), c.inTime) << c.sliceMs;
        EXPECT_FALSE (thread.isThreadRunning());
        EXPECT_EQ (client.finished.load(), client.started.load());
        thread.removeTimeSliceClient (&client);
    }
}

TEST (BrowserThread, DestructorJoinsTheRunningThread)
{
    BusyClient client (20);
    {
        BrowserThread thread ("IRBrowserThread");
        thread.addTimeSliceClient (&client);
        thread.startThread();
        waitForFirstSlice (client);
        EXPECT_EQ (thread.getThreadName(), "IRBrowserThread");
    }
    EXPECT_EQ (client.finished.load(), client.started.load());
}

} // namespace
