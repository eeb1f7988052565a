#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The storage of the delay's long buffers, allocated by what the settings need and handed
// between the audio thread, which must not allocate or free, and a worker, which does both.
//
// The audio thread posts the sizes it needs (request) and keeps playing what it holds; the
// worker (service) allocates zero-filled storage for the groups whose size differs from what
// the audio thread holds once it has taken every delivery made so far, and delivers it; the
// audio thread takes it over (takeDelivery) and hands back what it replaced (retire), which
// the worker frees at its next run. Nothing is waited for: each side finds the other's
// hand-over on its next call.
//
// Threads: request, takeDelivery, retire and isAwaiting on the audio thread; service on a
// worker; allocate and reset while processing is stopped. service, allocate and reset
// exclude one another with a mutex the audio thread never touches.
class DelayMemory
{
public:
    // Samples in each buffer of a group; 0 for a group not needed.
    struct Sizes
    {
        int line = 0;    // the four loop lines
        int tap = 0;     // the tap mode's two input taps
        int reverse = 0; // the two reverse grain buffers

        bool operator== (const Sizes& other) const noexcept
        {
            return line == other.line && tap == other.tap && reverse == other.reverse;
        }
        bool operator!= (const Sizes& other) const noexcept { return ! (*this == other); }
    };

    // Zero-filled buffers for the groups it holds.
    struct Storage
    {
        bool hasLines = false, hasTaps = false, hasReverse = false;
        std::uint32_t answers = 0; // the serial of the request it was made for
        std::array<std::vector<float>, 4> lines;
        std::array<std::vector<float>, 2> taps;
        std::array<std::vector<float>, 2> reverse;
    };

    DelayMemory() = default;
    ~DelayMemory();
    DelayMemory (const DelayMemory&) = delete;
    DelayMemory& operator= (const DelayMemory&) = delete;

    // While processing is stopped: every group at the given sizes, which the audio thread is
    // to hold from now on.
    std::unique_ptr<Storage> allocate (Sizes sizes);

    // While processing is stopped: forgets the request, frees whatever is on its way in
    // either direction.
    void reset();

    // Audio thread: storage for `wanted`. A newer request replaces an older one the worker has
    // not served; a group already held, or on its way, at its size is not made again.
    void request (Sizes wanted) noexcept;

    // Audio thread: whether a request has been posted that no delivery has answered.
    bool isAwaiting() const noexcept { return awaiting; }

    // Audio thread: the delivered storage, or null.
    std::unique_ptr<Storage> takeDelivery() noexcept;

    // Audio thread: hands storage over for freeing. False, and the storage stays, while the
    // previous hand-back is still waiting for the worker.
    bool retire (std::unique_ptr<Storage>& storage) noexcept;

    // Worker: frees what was handed back and serves the latest request.
    void service();

private:
    static void deleteAll (std::atomic<Storage*>& slot) noexcept;

    // Written by the audio thread (request); read by the worker.
    std::atomic<int> wantedLine { 0 }, wantedTap { 0 }, wantedReverse { 0 };
    // Written by the audio thread after the sizes above (release); the worker acquires it.
    std::atomic<std::uint32_t> requestSerial { 0 };
    // Non-null written by the worker; taken (exchanged with null) by the audio thread.
    std::atomic<Storage*> delivered { nullptr };
    // Non-null written by the audio thread when null; taken by the worker.
    std::atomic<Storage*> retired { nullptr };

    // Audio thread only.
    std::uint32_t postedSerial = 0;
    bool awaiting = false;

    // Worker (or the stopped owner) only, under serviceLock.
    std::mutex serviceLock;
    std::uint32_t servedSerial = 0;
    // What the audio thread holds once it has taken every delivery made: each delivery is
    // taken whole, and the worker makes the next only after that.
    Sizes promised;
};
