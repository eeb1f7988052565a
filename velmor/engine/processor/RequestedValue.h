#pragma once

#include <atomic>
#include <cstdint>

// A value that the message side chooses and the audio side applies, so that each of its
// atomics has one writer although both sides change what it is.
//
// Message side (the editor, state restores, programs): request() a new choice; shown() is what
// the editor shows and the state saves: the newest request until the audio side has taken it,
// then the applied value (which the audio side may have overruled since).
// Audio side (processBlock, or prepareToPlay while no block runs): take() applies the newest
// request, current() reads the applied value, overrule() replaces it on the engine's own
// grounds. Only atomics: the audio side never waits.
template <typename T>
class RequestedValue
{
public:
    explicit RequestedValue (T initial = T {}) noexcept : requested (initial), value (initial) {}

    void request (T newValue) noexcept
    {
        requested.store (newValue, std::memory_order_relaxed);
        requests.fetch_add (1, std::memory_order_release);
    }

    T shown() const noexcept
    {
        // The message side is the only writer of requests, so reading it relaxed is exact.
        if (taken.load (std::memory_order_acquire) != requests.load (std::memory_order_relaxed))
            return requested.load (std::memory_order_relaxed);
        return value.load (std::memory_order_relaxed);
    }

    T take() noexcept
    {
        const auto asked = requests.load (std::memory_order_acquire);
        if (asked != taken.load (std::memory_order_relaxed))
        {
            value.store (requested.load (std::memory_order_relaxed), std::memory_order_relaxed);
            taken.store (asked, std::memory_order_release);
        }
        return value.load (std::memory_order_relaxed);
    }

    T current() const noexcept { return value.load (std::memory_order_relaxed); }

    // A request made before this call is superseded by it, as a later write would be.
    void overrule (T newValue) noexcept
    {
        take();
        value.store (newValue, std::memory_order_relaxed);
    }

private:
    std::atomic<T> requested;                 // writer: message side
    std::atomic<std::uint32_t> requests { 0 }; // writer: message side
    std::atomic<T> value;                     // writer: audio side
    std::atomic<std::uint32_t> taken { 0 };    // writer: audio side
};
