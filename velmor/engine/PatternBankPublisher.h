#pragma once

#include "common/concurrency/SnapshotChannel.h"
#include "velmor/engine/Pattern.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

// The curves of the 24 bank patterns, reverb patterns 1..12 then send patterns 1..12, as the
// audio thread reads them: one immutable snapshot, so that it sees every pattern of a state
// restore or none.
struct PatternBankCurves
{
    static constexpr int numPatterns = 2 * patternsPerBank;

    std::array<std::shared_ptr<const PatternCurve>, numPatterns> curves;
    uint32_t generation = 0; // counts the wholesale replacements of the bank (state restores)
};

// Publishes the bank's curves to the audio thread whenever a bank pattern rebuilds its
// segments, on the rebuilding thread.
//
// Threads: publication and the batches take the bank lock, a recursive lock the audio
// thread never takes. A batch holds it from start to end, so a restore on one thread and an
// edit on another never interleave in what the audio thread sees. The audio thread only
// picks up (SnapshotChannel).
class PatternBankPublisher : private Pattern::Listener
{
public:
    // The patterns must exist; they must outlive the publisher.
    PatternBankPublisher (PatternBank& reverbBank, PatternBank& sendBank);
    ~PatternBankPublisher() override;

    // Rebuilds within its lifetime publish once, when it ends. A replacing batch starts a new
    // generation (requests made against the old bank no longer apply) and reports the bank as
    // being replaced until it has published.
    class Batch
    {
    public:
        explicit Batch (PatternBankPublisher& publisher, bool replacesBank = false);
        ~Batch();
        Batch (const Batch&) = delete;
        Batch& operator= (const Batch&) = delete;

    private:
        PatternBankPublisher& owner;
        std::unique_lock<std::recursive_mutex> lock;
    };

    // The pattern with bank index 0..23.
    Pattern& getPattern (int bankIndex) const;
    uint32_t getGeneration() const noexcept { return generation.load (std::memory_order_acquire); }

    // Any thread: a replacing batch is under way; what the bank and the parameters say may
    // not belong together until it ends.
    bool isReplacing() const noexcept { return replacing.load (std::memory_order_acquire); }

    // Audio thread: the newest bank, and the one picked up last.
    const PatternBankCurves& pickUp() noexcept { return *channel.pickUp(); }
    const PatternBankCurves& current() const noexcept { return *channel.current(); }

    // Frees the snapshots the audio thread has let go of.
    void collectGarbage() { channel.collectGarbage(); }

private:
    void patternCurveChanged (Pattern& pattern) override;
    void publish();

    PatternBank& reverbPatterns;
    PatternBank& sendPatterns;
    SnapshotChannel<PatternBankCurves> channel;
    std::recursive_mutex bankLock;
    int batchDepth = 0;
    bool changedInBatch = false, replacedInBatch = false;
    std::atomic<uint32_t> generation { 0 };
    std::atomic<bool> replacing { false };
};
