#pragma once

#if ! defined(_WIN32)
 #include <semaphore.h>
#endif

// A wake-up that one thread posts and another sleeps on (a counting semaphore: each post lets
// one wait through, a post before the wait included).
//
// Posting takes no lock: the audio thread may post. A juce::WaitableEvent locks the mutex its
// waiter holds while it wakes, so a poster could stall behind a waiter that was preempted there.
//
// Threads: post on any thread; wait and tryWait on the one thread that sleeps on it.
class WakeSignal
{
public:
    // Throws std::system_error when the system gives no semaphore: without one every wait
    // would return at once, and the threads that sleep on it would run steps nobody handed
    // them. Whoever builds one (a convolver, the reload job, so the processor) fails with it.
    WakeSignal();
    ~WakeSignal();

    // Never blocks.
    void post() noexcept;

    // Sleeps until there is a post, and takes it.
    void wait() noexcept;

    // Takes a post if there is one; never blocks.
    bool tryWait() noexcept;

    WakeSignal (const WakeSignal&) = delete;
    WakeSignal& operator= (const WakeSignal&) = delete;

private:
#if defined(_WIN32)
    void* semaphore = nullptr;
#else
    sem_t semaphore;
#endif
};
