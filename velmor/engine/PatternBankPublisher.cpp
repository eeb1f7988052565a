/*
 * Publishes the 24 bank patterns' curves to the audio thread as one snapshot. The constructor
 * registers as every pattern's listener and publishes a first snapshot, and each curve change
 * republishes. A Batch holds the bank lock and defers those publications until the outermost batch
 * ends. If that batch replaced the bank, the generation is raised first.
 */
#include "velmor/engine/PatternBankPublisher.h"

PatternBankPublisher::PatternBankPublisher (PatternBank& reverbBank, PatternBank& sendBank)
    : reverbPatterns (reverbBank), sendPatterns (sendBank)
{
    for (int i = 0; i < PatternBankCurves::numPatterns; ++i)
        getPattern (i).setListener (this);
    const std::lock_guard<std::recursive_mutex> lock (bankLock);
    // A snapshot exists before any pattern changes, so pickUp has a bank to return from the start.
    publish();
}

PatternBankPublisher::~PatternBankPublisher()
{
    for (int i = 0; i < PatternBankCurves::numPatterns; ++i)
        getPattern (i).setListener (nullptr);
}

Pattern& PatternBankPublisher::getPattern (int bankIndex) const
{
    return bankIndex < patternsPerBank ? *reverbPatterns[(size_t) bankIndex]
                                       : *sendPatterns[(size_t) (bankIndex - patternsPerBank)];
}

void PatternBankPublisher::patternCurveChanged (Pattern&)
{
    const std::lock_guard<std::recursive_mutex> lock (bankLock);
    if (batchDepth > 0)
        changedInBatch = true;
    else
        publish();
}

void PatternBankPublisher::publish()
{
    auto bank = std::make_unique<PatternBankCurves>();
    for (int i = 0; i < PatternBankCurves::numPatterns; ++i)
        bank->curves[(size_t) i] = getPattern (i).getCurve();
    bank->generation = generation.load (std::memory_order_relaxed);
    channel.publish (std::move (bank));
}

PatternBankPublisher::Batch::Batch (PatternBankPublisher& publisher, bool replacesBank)
    : owner (publisher), lock (publisher.bankLock)
{
    ++owner.batchDepth;
    if (replacesBank)
    {
        owner.replacedInBatch = true;
        owner.replacing.store (true, std::memory_order_release);
    }
}

PatternBankPublisher::Batch::~Batch()
{
    if (--owner.batchDepth > 0)
        return;

    // The generation rises before publishing so the new snapshot carries it. replacing is cleared
    // only afterwards, so isReplacing stays true until the replaced bank is out.
    if (owner.replacedInBatch)
        owner.generation.fetch_add (1, std::memory_order_acq_rel);
    if (owner.replacedInBatch || owner.changedInBatch)
        owner.publish();
    owner.replacedInBatch = owner.changedInBatch = false;
    owner.replacing.store (false, std::memory_order_release);
}
