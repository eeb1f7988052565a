#pragma once

#include "velmor/engine/PatternPoint.h"

#include <cstdint>
#include <vector>

class Pattern;

// The pattern bank as it stood at one moment, to tell later whether a restore replaced it.
struct BankMark
{
    uint32_t generation = 0;
    bool duringReplacement = false;
};

// What the sequencer needs of the processor that owns it. The processor implements it.
class SequencerHost
{
public:
    virtual ~SequencerHost() = default;

    virtual Pattern& getCurrentReverbPattern() = 0;
    virtual Pattern& getCurrentSendPattern() = 0;
    virtual bool isShowingSend() const = 0;

    // Wholesale replacements of the bank patterns (state restores) so far, and whether one is
    // under way; any thread.
    virtual uint32_t getBankGeneration() const = 0;
    virtual bool isBankBeingReplaced() const = 0;

    // Taken before what it marks is read: a restore that ends after this counts as a replacement.
    BankMark markBank() const
    {
        BankMark mark;
        mark.duringReplacement = isBankBeingReplaced();
        mark.generation = getBankGeneration();
        return mark;
    }
    // No restore replaced the bank since mark, and none is under way.
    bool isStillBank (BankMark mark) const
    {
        // The flag first: a restore raises the generation before it clears the flag.
        return ! mark.duringReplacement && ! isBankBeingReplaced() && getBankGeneration() == mark.generation;
    }

    virtual Pattern& getPaintPattern (int paletteIndex) = 0; // 0..31
    virtual int getPaintTool() const = 0;                    // selected paint pattern, 0..31

    virtual int getGridCells() = 0;          // divisions of the "grid" choice
    virtual int getSequencerStepCells() = 0; // divisions of the "seqstep" choice
    virtual bool isSnapOn() = 0;             // the "snap" parameter is 1

    // Records an edit of pattern for undo; the pattern keeps its current points.
    virtual void setPatternPoints (Pattern& pattern, std::vector<PatternPoint> pointsBeforeEdit) = 0;

    // Posts a job to the message thread that sends the processor's change message; the job
    // does nothing when the processor is gone by then.
    virtual void postChangeMessage() = 0;
};
