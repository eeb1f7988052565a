/*
 * Tests SnapshotChannel, which hands snapshots from writer threads to one reader. publish hands a
 * snapshot over, pickUp returns the newest one or the same one again, and collectGarbage frees the
 * ones the reader has moved past. A counting Snapshot records how many are alive and which thread
 * freed one last, so the tests can tell what was freed and where. The second test stresses the
 * channel with two writers against one reader and relies on each snapshot's payload to reveal torn
 * or freed reads.
 */
#include "common/concurrency/SnapshotChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

// Counts the snapshots alive and remembers which thread freed one last.
struct Snapshot
{
    // values holds 64 copies of the sequence number, so a reader that finds any other value has
    // seen a partly written or freed snapshot.
    explicit Snapshot (int sequenceNumber, std::atomic<int>& aliveCount, std::atomic<std::thread::id>& lastFreedOn)
        : sequence (sequenceNumber), values ((size_t) 64, sequenceNumber), alive (aliveCount), freedOn (lastFreedOn)
    {
        ++alive;
    }

    ~Snapshot()
    {
        --alive;
        freedOn = std::this_thread::get_id();
    }

    const int sequence;
    const std::vector<int> values;
    std::atomic<int>& alive;
    std::atomic<std::thread::id>& freedOn;
};

TEST (SnapshotChannel, ReaderTakesTheNewestAndWritersFreeTheRest)
{
    std::atomic<int> alive { 0 };
    std::atomic<std::thread::id> freedOn;
    {
        SnapshotChannel<Snapshot> channel;
        EXPECT_EQ (channel.pickUp(), nullptr);

        channel.publish (std::make_unique<Snapshot> (1, alive, freedOn));
        channel.publish (std::make_unique<Snapshot> (2, alive, freedOn));
        EXPECT_EQ (alive, 1) << "the one never picked up is replaced";

        const auto* first = channel.pickUp();
        ASSERT_NE (first, nullptr);
        EXPECT_EQ (first->sequence, 2);
        EXPECT_EQ (channel.pickUp(), first) << "nothing newer: the same one";

        // The reader lets go of 2 on another thread; only a writer frees it.
        channel.publish (std::make_unique<Snapshot> (3, alive, freedOn));
        std::thread reader ([&] { EXPECT_EQ (channel.pickUp()->sequence, 3); });
        reader.join();
        // Snapshot 2 is still alive after the reader moved on to 3, because the reader thread
        // never frees anything.
        EXPECT_EQ (alive, 2);
        channel.collectGarbage();
        EXPECT_EQ (alive, 1);
        // collectGarbage ran on this thread, so the last snapshot freed was freed here.
        EXPECT_EQ (freedOn.load(), std::this_thread::get_id());
    }
    // Destroying the channel at the end of the block frees whatever it still held.
    EXPECT_EQ (alive, 0);
}

TEST (SnapshotChannel, TheReaderSeesWholeSnapshotsWhileWritersPublish)
{
    // Run under ThreadSanitizer too: two writers publish as fast as they can while the reader
    // checks every snapshot it picks up.
    std::atomic<int> alive { 0 };
    std::atomic<std::thread::id> freedOn;
    // Both writers share this counter, so every published snapshot carries its own number.
    std::atomic<int> sequence { 0 };
    {
        SnapshotChannel<Snapshot> channel;
        std::atomic<bool> stop { false };
        auto write = [&]
        {
            while (! stop)
                channel.publish (std::make_unique<Snapshot> (++sequence, alive, freedOn));
        };
        std::thread writerA (write), writerB (write);

        int last = 0, distinct = 0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        // The count is of changes in sequence, not of pickups. The deadline turns a stalled
        // channel into a failed count below rather than a hang.
        while (distinct < 500 && std::chrono::steady_clock::now() < giveUp)
        {
            const auto* snapshot = channel.pickUp();
            // Before the first publish there is nothing to pick up.
            if (snapshot == nullptr)
                continue;
            for (auto value : snapshot->values)
                ASSERT_EQ (value, snapshot->sequence);
            if (snapshot->sequence != last)
                ++distinct;
            last = snapshot->sequence;
        }
        stop = true;
        writerA.join();
        writerB.join();
        EXPECT_EQ (distinct, 500);
    }
    EXPECT_EQ (alive, 0);
}

} // namespace
