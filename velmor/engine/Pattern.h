#pragma once

#include "velmor/engine/PatternPoint.h"
#include "velmor/engine/PatternSegment.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// One drawn envelope over a cycle: points on x in [0, 1], each starting a shaped segment to
// the next, wrapping from the last point back to the first.
//
// Threads: the message thread edits the points under pointsLock and calls buildSegments,
// which builds the new segment list aside and only swaps a pointer under segmentsLock. The
// audio thread evaluates with getValueAt, holding segmentsLock for the search and the formula
// only, so it never waits behind an allocation or a free. No operation holds both locks.
class Pattern
{
public:
    static constexpr int reverbIndexBase = 0;
    static constexpr int sendIndexBase = 12;
    static constexpr int paintIndexBase = 100;
    static constexpr int scratchIndex = -1;
    static constexpr size_t maxUndoSteps = 100; // one more is kept: the check runs before the push

    explicit Pattern (int index);

    Pattern (const Pattern&) = delete;
    Pattern& operator= (const Pattern&) = delete;

    int insertPoint (double x, double y, double tension, int type, bool sort, bool clearTails);
    int insertPointUnlocked (double x, double y, double tension, int type, bool sort);
    void removePoint (int position);
    void removePointsInRange (double a, double b);
    void removePointsInRangeUnlocked (double a, double b);
    void sortPoints();

    void clear();
    void clearUnlocked();
    void invert();
    void reverse();
    void rotate (double offset);
    void rotateUnlocked (double offset);
    void doublePattern();
    void buildRandom (int count);
    void buildTriangle();
    void buildSine();

    // Through the process-wide clipboard shared by every pattern of every instance.
    void copy();
    void paste();

    double getAverageLevel();
    void setAverageLevel (double level);
    void clearLevelBackup();

    void createUndoPoint();
    void undo();
    void redo();
    void clearHistory();

    void buildSegments();
    std::vector<PatternSegment> getSegments() const;
    double getValueAt (double x, bool update);
    void setTension (double newTension, double attack, double release, bool dual);

    // A copy of the points taken under pointsLock, for readers that may meet a writer on
    // another thread (state and file writers).
    std::vector<PatternPoint> getPointsCopy() const;

    // The value of one segment at x. The global tensions bend Curve, SCurve and HalfSine.
    static double evaluateSegment (const PatternSegment& segment, double x, double globalTension,
                                   double globalAttack, double globalRelease, bool dual);

    static uint64_t nextPatternVersion();
    static uint64_t nextPointId();

    std::atomic<uint64_t> version { 0 };
    const int index;
    std::vector<PatternPoint> points;
    std::vector<std::vector<PatternPoint>> undoStack, redoStack;
    std::atomic<double> tension { 0.0 }, tensionAttack { 0.0 }, tensionRelease { 0.0 };
    std::atomic<bool> crossedClearTails { false };
    std::atomic<double> lastX { 0.0 };
    double emptyY = 0.5;
    std::vector<PatternPoint> levelBackup;
    std::atomic<bool> dualTension { false };

    mutable std::mutex pointsLock;

private:
    using SegmentList = std::vector<PatternSegment>;

    double averageLevelUnlocked() const;
    void takeNewVersion();
    void restoreFromHistory (std::vector<std::vector<PatternPoint>>& from,
                             std::vector<std::vector<PatternPoint>>& to);

    // Published list; replaced as a whole, never changed in place. Shared so that a reader
    // copying it (getSegments) does its allocation after letting go of the lock.
    std::shared_ptr<const SegmentList> segments;
    mutable std::mutex segmentsLock;
};

// The 12 reverb or the 12 send patterns of a processor.
static constexpr int patternsPerBank = 12;
using PatternBank = std::array<std::unique_ptr<Pattern>, patternsPerBank>;
