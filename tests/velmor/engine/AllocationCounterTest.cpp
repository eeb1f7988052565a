#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{

using namespace allocation_test;

// Keeps the compiler from eliding an allocation it can see is freed again unused.
void* volatile escaped = nullptr;

// The counters must see what the allocator and the threads library are asked for, not only
// what goes through operator new.
TEST (RealtimeCounters, EveryAllocationFunctionCounts)
{
    const ScopedAllocationCounter counter;
    auto* a = std::malloc (16);
    escaped = a;
    auto* b = std::calloc (4, 8);
    escaped = b;
    a = std::realloc (a, 4096);
    escaped = a;
    auto* c = new int (3);
    escaped = c;
    delete c;
    std::free (a);
    std::free (b);
    EXPECT_EQ (counter.count(), 4u);
}

TEST (RealtimeCounters, LocksAreCountedAndRecordedOnTheirOwnThread)
{
    std::mutex mine, theirs;
    LockSet set;
    const ScopedLockCounter counter;
    {
        const ScopedLockRecorder recorder (set);
        { const std::lock_guard<std::mutex> lock (mine); }
        { const std::lock_guard<std::mutex> lock (mine); }
        std::thread other ([&] { const std::lock_guard<std::mutex> lock (theirs); });
        other.join();
    }
    EXPECT_TRUE (set.contains (&mine));
    EXPECT_FALSE (set.contains (&theirs));
    EXPECT_GE (counter.count(), 2u);
}

} // namespace
