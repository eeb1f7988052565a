/*
 * Checks a per-thread counter of heap allocations and lock acquisitions, and a recorder of the
 * mutexes a thread locks. Each test makes a ScopedAllocationCounter, does some work, then reads
 * count() and locks(). The tests cover one count for each way of allocating, lock counts for a
 * plain lock, a shared lock and a condition wait, and that another thread's work adds nothing. A
 * LockSet filled through a ScopedLockRecorder is checked to hold only mutexes locked on its own
 * thread while the recorder lived.
 */
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace
{

// Kept where the compiler cannot prove them unused, so the calls stay.
void* volatile kept = nullptr;

TEST (AllocationCounter, CountsEveryWayOfTakingHeapMemory)
{
    // 64-byte alignment is above the default new alignment on usual platforms, so new Aligned()
    // goes through the aligned form of operator new, a separate entry point to count.
    struct alignas (64) Aligned { char bytes[64]; };
    // Captureless lambdas convert to plain function pointers, so each case is just a name and a
    // function.
    struct Case { const char* name; void (*take)(); };

    // realloc of nullptr acts as malloc, so every case takes exactly one block and frees it;
    // expecting 1 also shows that frees add nothing.
    const Case cases[] = {
        { "malloc", [] { kept = std::malloc (24); std::free (kept); } },
        { "calloc", [] { kept = std::calloc (3, 8); std::free (kept); } },
        { "realloc", [] { kept = std::realloc (nullptr, 24); std::free (kept); } },
        { "aligned_alloc", [] { kept = std::aligned_alloc (64, 128); std::free (kept); } },
        { "new", [] { auto* p = new int (3); kept = p; delete p; } },
        { "new[]", [] { auto* p = new double[5]; kept = p; delete[] p; } },
        { "aligned new", [] { auto* p = new Aligned(); kept = p; delete p; } },
    };

    for (const auto& c : cases)
    {
        // A fresh counter for each case, so one case's count never carries into the next.
        allocation_test::ScopedAllocationCounter counter;
        c.take();
        EXPECT_EQ (counter.count(), 1u) << c.name;
        EXPECT_EQ (counter.locks(), 0u) << c.name;
    }
}

TEST (AllocationCounter, CountsLocksAndWaits)
{
    std::mutex mutex;
    std::shared_mutex shared;
    std::condition_variable condition;

    // Made after the mutexes and condition exist, so their construction is outside the count.
    allocation_test::ScopedAllocationCounter counter;
    {
        const std::lock_guard<std::mutex> lock (mutex);
    }
    {
        const std::shared_lock<std::shared_mutex> reading (shared);
    }
    {
        std::unique_lock<std::mutex> lock (mutex);
        // Nobody notifies, so this times out after 1 ms, but it still releases and retakes the
        // lock.
        condition.wait_for (lock, std::chrono::milliseconds (1));
    }

    // The wait takes the lock back when it wakes: a lock, a read lock, a lock, a wait.
    EXPECT_EQ (counter.locks(), 4u);
    EXPECT_EQ (counter.count(), 0u);
}

TEST (AllocationCounter, CountsOnlyItsOwnThread)
{
    std::atomic<bool> go { false };
    // The thread spins until go is set, so its allocation and lock happen only after the counter
    // exists; otherwise the test could pass because the work finished first.
    std::thread other ([&go] {
        while (! go.load())
            std::this_thread::yield();

        kept = std::malloc (100);
        std::free (kept);
        std::mutex mutex;
        const std::lock_guard<std::mutex> lock (mutex);
    });

    allocation_test::ScopedAllocationCounter counter;
    go.store (true);
    // Joining first means all of the other thread's work is done before the counts are read.
    other.join();
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (counter.locks(), 0u);
}

TEST (AllocationCounter, LockSetsRecordTheMutexesOfTheirOwnThread)
{
    std::mutex mine, theirs;
    allocation_test::LockSet set;
    {
        const allocation_test::ScopedLockRecorder recorder (set);
        { const std::lock_guard<std::mutex> lock (mine); }
        { const std::lock_guard<std::mutex> lock (mine); }
        // theirs is locked on another thread while the recorder is alive; below it is locked on
        // this thread after the recorder has ended. Neither lock should reach the set.
        std::thread other ([&theirs] { const std::lock_guard<std::mutex> lock (theirs); });
        other.join();
    }
    { const std::lock_guard<std::mutex> lock (theirs); }

    EXPECT_TRUE (set.contains (&mine));
    EXPECT_FALSE (set.contains (&theirs));
}

} // namespace
