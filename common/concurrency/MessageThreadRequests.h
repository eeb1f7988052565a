#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>

// What other threads ask of the message thread, as bits that a timer there picks up.
// Raising a request is one atomic operation: it allocates, locks and posts nothing, so the
// audio thread may raise them, and a background thread can never post into a message queue
// that is going away. The owner closes the requests first thing in its destructor (on the
// message thread); the handler never runs after that.
class MessageThreadRequests : private juce::Timer
{
public:
    using Handler = std::function<void (uint32_t requests)>;

    static constexpr int intervalMs = 10;

    // Starts the timer: construct on the message thread, last among the things the handler
    // uses, so that it never sees them half built.
    explicit MessageThreadRequests (Handler handlerToCall) : handler (std::move (handlerToCall))
    {
        startTimer (intervalMs);
    }

    ~MessageThreadRequests() override { close(); }

    // Any thread.
    void raise (uint32_t requests) noexcept { raised.fetch_or (requests, std::memory_order_acq_rel); }

    // Message thread: hands what is raised to the handler now.
    void handlePending()
    {
        if (closed.load (std::memory_order_acquire))
            return;
        if (const auto requests = raised.exchange (0, std::memory_order_acq_rel); requests != 0)
            handler (requests);
    }

    // Message thread.
    void close()
    {
        closed.store (true, std::memory_order_release);
        stopTimer();
    }

    bool isClosed() const noexcept { return closed.load (std::memory_order_acquire); }

private:
    void timerCallback() override { handlePending(); }

    Handler handler;
    std::atomic<uint32_t> raised { 0 };
    std::atomic<bool> closed { false };
};
