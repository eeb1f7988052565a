/*
 * allocateGroups is the one place storage is made: it sizes only the groups whose size differs
 * from the held sizes and marks them with the has flags, so a delivery carries just the changed
 * groups. allocate, reset and service hold serviceLock and keep promised; request, takeDelivery
 * and retire touch only atomics and audio-thread fields. Each of the slots delivered and retired
 * holds at most one Storage, which its taker exchanges with null.
 */
#include "tarnel/engine/DelayMemory.h"

namespace
{
void allocateGroups (DelayMemory::Storage& storage, DelayMemory::Sizes sizes, DelayMemory::Sizes held)
{
    // A negative size gives empty buffers; every buffer of a group gets the same size.
    const auto make = [] (auto& buffers, int size)
    {
        for (auto& buffer : buffers)
            buffer.assign ((size_t) std::max (0, size), 0.0f);
    };
    // A group whose size matches is left unmade and unflagged; allocate passes -1 so any
    // non-negative size is made.
    storage.hasLines = sizes.line != held.line;
    storage.hasTaps = sizes.tap != held.tap;
    storage.hasReverse = sizes.reverse != held.reverse;
    if (storage.hasLines)
        make (storage.lines, sizes.line);
    if (storage.hasTaps)
        make (storage.taps, sizes.tap);
    if (storage.hasReverse)
        make (storage.reverse, sizes.reverse);
}
} // namespace

DelayMemory::~DelayMemory()
{
    deleteAll (delivered);
    deleteAll (retired);
}

void DelayMemory::deleteAll (std::atomic<Storage*>& slot) noexcept
{
    // Acquire pairs with the other thread's release store, so the storage's contents are seen
    // before it is deleted.
    delete slot.exchange (nullptr, std::memory_order_acquire);
}

std::unique_ptr<DelayMemory::Storage> DelayMemory::allocate (Sizes sizes)
{
    auto storage = std::make_unique<Storage>();
    // Nothing is held: every group is made.
    allocateGroups (*storage, sizes, { -1, -1, -1 });
    const std::lock_guard<std::mutex> lock (serviceLock);
    promised = sizes;
    return storage;
}

void DelayMemory::reset()
{
    const std::lock_guard<std::mutex> lock (serviceLock);
    deleteAll (delivered);
    deleteAll (retired);
    // Both serials take the last posted value, so service finds nothing to answer from before the
    // reset.
    servedSerial = postedSerial = requestSerial.load (std::memory_order_acquire);
    awaiting = false;
}

void DelayMemory::request (Sizes wanted) noexcept
{
    wantedLine.store (wanted.line, std::memory_order_relaxed);
    wantedTap.store (wanted.tap, std::memory_order_relaxed);
    wantedReverse.store (wanted.reverse, std::memory_order_relaxed);
    // Sizes are stored relaxed first; this release store publishes them to the worker's acquire
    // load.
    requestSerial.store (++postedSerial, std::memory_order_release);
    awaiting = true;
}

std::unique_ptr<DelayMemory::Storage> DelayMemory::takeDelivery() noexcept
{
    std::unique_ptr<Storage> storage (delivered.exchange (nullptr, std::memory_order_acquire));
    // awaiting clears only for the answer to the latest request; an older delivery leaves it set.
    if (storage != nullptr && storage->answers == postedSerial)
        awaiting = false;
    return storage;
}

bool DelayMemory::retire (std::unique_ptr<Storage>& storage) noexcept
{
    // One hand-back at a time; on false the caller keeps the storage and tries later.
    if (retired.load (std::memory_order_acquire) != nullptr)
        return false;
    retired.store (storage.release(), std::memory_order_release);
    return true;
}

void DelayMemory::service()
{
    const std::lock_guard<std::mutex> lock (serviceLock);
    deleteAll (retired);

    const auto serial = requestSerial.load (std::memory_order_acquire);
    // Skips while an earlier delivery is untaken, so promised keeps matching what the audio thread
    // will hold.
    if (serial == servedSerial || delivered.load (std::memory_order_acquire) != nullptr)
        return;
    // A request posted while these are read may mix with this one; the audio thread then
    // finds the delivery short and asks again.
    const Sizes wanted { wantedLine.load (std::memory_order_relaxed), wantedTap.load (std::memory_order_relaxed),
                         wantedReverse.load (std::memory_order_relaxed) };
    auto storage = std::make_unique<Storage>();
    // e.g. promised {48000, 0, 0} and wanted {96000, 0, 0} makes only the lines.
    allocateGroups (*storage, wanted, promised);
    promised = wanted;
    storage->answers = servedSerial = serial;
    delivered.store (storage.release(), std::memory_order_release);
}
