#include "velmor/engine/WakeSignal.h"

#if defined(_WIN32)
 #include <windows.h>
 #pragma comment(lib, "Synchronization.lib")
#elif defined(__linux__)
 #include <linux/futex.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#else
 #error "WakeSignal needs a wait on an address: a futex or WaitOnAddress"
#endif

namespace
{

// The system sleeps on the word itself.
static_assert (sizeof (std::atomic<uint32_t>) == sizeof (uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

// Sleeps while *word is 0; may return early (a signal, a spurious wake).
void sleepWhileZero (std::atomic<uint32_t>& word) noexcept
{
#if defined(_WIN32)
    uint32_t zero = 0;
    WaitOnAddress (&word, &zero, sizeof (zero), INFINITE);
#else
    syscall (SYS_futex, reinterpret_cast<uint32_t*> (&word), FUTEX_WAIT_PRIVATE, 0u, nullptr, nullptr, 0u);
#endif
}

void wakeOneSleeper (std::atomic<uint32_t>& word) noexcept
{
#if defined(_WIN32)
    WakeByAddressSingle (&word);
#else
    syscall (SYS_futex, reinterpret_cast<uint32_t*> (&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0u);
#endif
}

} // namespace

void WakeSignal::post() noexcept
{
    // Both sequentially consistent: either the waiter sees the post before it sleeps (the
    // system compares the word with 0 first), or this sees the waiter and wakes it.
    posts.fetch_add (1, std::memory_order_seq_cst);
    if (sleepers.load (std::memory_order_seq_cst) != 0)
        wakeOneSleeper (posts);
}

void WakeSignal::wait() noexcept
{
    while (! tryWait())
    {
        sleepers.fetch_add (1, std::memory_order_seq_cst);
        sleepWhileZero (posts);
        sleepers.fetch_sub (1, std::memory_order_relaxed);
    }
}

bool WakeSignal::tryWait() noexcept
{
    // Acquire: what the poster wrote before its post is seen by the taker.
    auto available = posts.load (std::memory_order_relaxed);
    while (available != 0)
        if (posts.compare_exchange_weak (available, available - 1, std::memory_order_acquire, std::memory_order_relaxed))
            return true;
    return false;
}
