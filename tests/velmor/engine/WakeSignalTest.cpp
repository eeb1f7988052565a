#include "velmor/engine/WakeSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

TEST (WakeSignal, EachPostLetsOneWaitThrough)
{
    WakeSignal signal;
    EXPECT_FALSE (signal.tryWait());
    signal.post();
    signal.post();
    EXPECT_TRUE (signal.tryWait());
    signal.wait(); // the second post, made before the wait: returns at once
    EXPECT_FALSE (signal.tryWait());
}

TEST (WakeSignal, AWaitSleepsUntilAPostFromAnotherThread)
{
    WakeSignal signal;
    std::atomic<bool> woken { false };
    std::thread sleeper ([&]
    {
        signal.wait();
        woken = true;
    });
    EXPECT_FALSE (woken.load());
    signal.post();
    sleeper.join();
    EXPECT_TRUE (woken.load());
}

} // namespace
