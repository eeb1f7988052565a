#pragma once

#include <atomic>
#include <cstdint>

// A wake-up that one thread posts and another sleeps on (a counting semaphore: each post lets
// one wait through, a post before the wait included).
//
// Posting takes no lock and never blocks: the audio thread may post. A juce::WaitableEvent locks
// the mutex its waiter holds while it wakes, so a poster could stall behind a waiter that was
// preempted there.
//
// Making one cannot fail: it is a word in memory, and the system is asked for nothing but to
// sleep on that word's address (a futex on Linux, WaitOnAddress on Windows) while it is 0. A
// semaphore the system may refuse would leave the processor that holds these with no way to be
// created but to throw into its host.
//
// Threads: post on any thread; wait and tryWait on the one thread that sleeps on it.
class WakeSignal
{
public:
    WakeSignal() noexcept = default;

    // Never blocks.
    void post() noexcept;

    // Sleeps until there is a post, and takes it.
    void wait() noexcept;

    // Takes a post if there is one; never blocks.
    bool tryWait() noexcept;

    WakeSignal (const WakeSignal&) = delete;
    WakeSignal& operator= (const WakeSignal&) = delete;

private:
    // Posts not yet taken: the word the waiter sleeps on while it is 0.
    std::atomic<uint32_t> posts { 0 };
    // Non-zero while the waiter is asleep or about to be: only then does a post ask the system
    // to wake it.
    std::atomic<uint32_t> sleepers { 0 };
};
