#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

// Hands immutable snapshots from writers on any threads to one reader that must never wait,
// allocate or free: the audio thread.
//
// Writers publish whole snapshots (one writer at a time, serialised by a lock the reader
// never takes). The reader picks up the newest one when it chooses and keeps reading it until
// it picks up again; the snapshot it stops reading goes onto a lock-free list that writers
// empty, so every snapshot is freed on a writer's thread. A snapshot published while an
// older one still waits replaces it unseen.
template <typename Snapshot>
class SnapshotChannel
{
public:
    SnapshotChannel() = default;
    SnapshotChannel (const SnapshotChannel&) = delete;
    SnapshotChannel& operator= (const SnapshotChannel&) = delete;

    // No thread may use the channel any more.
    ~SnapshotChannel()
    {
        delete reading;
        delete pending.load();
        freeRetired();
    }

    //============================================================================== writers
    void publish (std::unique_ptr<Snapshot> snapshot)
    {
        auto* node = new Node { std::move (snapshot), nullptr };
        const std::lock_guard<std::mutex> lock (writerLock);
        freeRetired();
        // What this replaces was never picked up, so the reader cannot be holding it.
        delete pending.exchange (node, std::memory_order_acq_rel);
    }

    // Frees the snapshots the reader has let go of; publishing does it too.
    void collectGarbage()
    {
        const std::lock_guard<std::mutex> lock (writerLock);
        freeRetired();
    }

    //============================================================================== reader
    // The newest published snapshot (null before the first publication).
    const Snapshot* pickUp() noexcept
    {
        if (auto* fresh = pending.exchange (nullptr, std::memory_order_acq_rel))
        {
            if (reading != nullptr)
                retire (reading);
            reading = fresh;
        }
        return current();
    }

    // The snapshot picked up last, without looking for a newer one.
    const Snapshot* current() const noexcept { return reading != nullptr ? reading->snapshot.get() : nullptr; }

private:
    struct Node
    {
        std::unique_ptr<Snapshot> snapshot;
        Node* nextRetired;
    };

    void retire (Node* node) noexcept
    {
        node->nextRetired = retired.load (std::memory_order_relaxed);
        while (! retired.compare_exchange_weak (node->nextRetired, node, std::memory_order_release,
                                                std::memory_order_relaxed))
        {
        }
    }

    // Takes the whole list at once: a push racing with it lands on the next list, so the
    // list never changes under the walk.
    void freeRetired()
    {
        auto* node = retired.exchange (nullptr, std::memory_order_acquire);
        while (node != nullptr)
        {
            auto* next = node->nextRetired;
            delete node;
            node = next;
        }
    }

    std::atomic<Node*> pending { nullptr };
    std::atomic<Node*> retired { nullptr };
    Node* reading = nullptr;
    std::mutex writerLock;
};
