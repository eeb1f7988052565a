#pragma once

#include "velmor/engine/ClearTailsCrossings.h"
#include "velmor/engine/PatternCurve.h"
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
// Threads: the points are read and written only through the operations below, each under
// the pattern's own points lock (editors, state restores, the sequencer; never the audio
// thread). buildSegments turns them into an immutable PatternCurve, swapped in under a
// second lock and handed to the listener, which publishes it to the audio thread. Rebuilds
// on two threads may finish in either order: a curve is installed only if its copy of the
// points was taken after that of the installed one. No operation holds both locks. The
// undo history belongs to the message thread.
class Pattern
{
public:
    static constexpr int reverbIndexBase = 0;
    static constexpr int sendIndexBase = 12;
    static constexpr int paintIndexBase = 100;
    static constexpr int scratchIndex = -1;
    static constexpr size_t maxUndoSteps = 100; // one more is kept: the check runs before the push

    // Told after every rebuild, on the thread that rebuilt.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void patternCurveChanged (Pattern& pattern) = 0;
    };

    explicit Pattern (int index);

    Pattern (const Pattern&) = delete;
    Pattern& operator= (const Pattern&) = delete;

    // Set by the owner before the pattern is shared with other threads.
    void setListener (Listener* newListener) { listener = newListener; }

    int insertPoint (double x, double y, double tension, int type, bool sort, bool clearTails);
    void removePoint (int position);
    void removePointsInRange (double a, double b);
    void sortPoints();

    void clear();
    void invert();
    void reverse();
    void rotate (double offset);
    void doublePattern();
    void buildRandom (int count);
    void buildTriangle();
    void buildSine();

    // The Unlocked forms are for use inside editPoints, which holds the points lock.
    int insertPointUnlocked (double x, double y, double tension, int type, bool sort);
    void removePointsInRangeUnlocked (double a, double b);
    void clearUnlocked();
    void rotateUnlocked (double offset);

    // Runs edit (std::vector<PatternPoint>&) with the points lock held, for an editor's drag
    // that moves points in place or combines the Unlocked operations. Empties the level backup.
    template <typename Edit>
    void editPoints (Edit&& edit)
    {
        const std::lock_guard<std::mutex> lock (pointsLock);
        levelBackup.clear();
        edit (points);
    }

    std::vector<PatternPoint> getPointsCopy() const;
    size_t getNumPoints() const;

    // Replaces every point, in the given order (callers pass them sorted by x); points
    // without an id get fresh ones. Linear in the number of points.
    void setPoints (std::vector<PatternPoint> newPoints);
    // As setPoints, unless keepPresent() says the present points stay. It is asked with the
    // points lock held, so no other writer comes between its answer and the write. Returns
    // whether the points were replaced.
    template <typename KeepPresent>
    bool setPointsUnless (KeepPresent&& keepPresent, std::vector<PatternPoint> newPoints)
    {
        giveIds (newPoints);
        {
            const std::lock_guard<std::mutex> lock (pointsLock);
            if (keepPresent())
                return false;
            levelBackup.clear();
            points.swap (newPoints);
        }
        takeNewVersion();
        return true;
    }
    void setClearTails (int position, bool clearTails);

    // Through the process-wide clipboard shared by every pattern of every instance.
    void copy();
    void paste();

    double getAverageLevel() const;
    void setAverageLevel (double level);
    void clearLevelBackup();

    void createUndoPoint();
    // Records an edit made since the caller took `before`: unless `before` equals the
    // current points (clear-tails flags aside) it becomes an undo step, as createUndoPoint
    // would have pushed it then. Returns whether it did.
    bool pushUndoStep (std::vector<PatternPoint> before);
    void undo();
    void redo();
    void clearHistory();
    const std::vector<std::vector<PatternPoint>>& getUndoSteps() const { return undoStack; }
    const std::vector<std::vector<PatternPoint>>& getRedoSteps() const { return redoStack; }

    void buildSegments();
    std::shared_ptr<const PatternCurve> getCurve() const;
    std::vector<PatternSegment> getSegments() const;
    // With update, follows x as the phase of a playing pattern: crossedClearTails tells whether
    // it entered a segment flagged to clear the tails.
    double getValueAt (double x, bool update);
    // The x of the last evaluation with update, as a position in the cycle.
    double lastX() const;
    void setTension (double newTension, double attack, double release, bool dual);
    GlobalTension getTension() const;

    static uint64_t nextPatternVersion();
    static uint64_t nextPointId();

    std::atomic<uint64_t> version { 0 };
    const int index;
    std::atomic<double> tension { 0.0 }, tensionAttack { 0.0 }, tensionRelease { 0.0 };
    std::atomic<bool> crossedClearTails { false };
    std::atomic<bool> dualTension { false };

private:
    static void giveIds (std::vector<PatternPoint>& newPoints);
    double averageLevelUnlocked() const;
    bool levelBackupMatches() const;
    void takeNewVersion();
    void pushUndo (std::vector<PatternPoint> step);
    void restoreFromHistory (std::vector<std::vector<PatternPoint>>& from,
                             std::vector<std::vector<PatternPoint>>& to);

    mutable std::mutex pointsLock;
    std::vector<PatternPoint> points;
    std::vector<PatternPoint> levelBackup;
    double emptyY = 0.5;
    uint64_t pointsCopies = 0; // taken by rebuilds so far: a later copy holds newer points
    std::vector<std::vector<PatternPoint>> undoStack, redoStack;

    // Replaced as a whole, never changed in place; the old one is freed outside the lock.
    mutable std::mutex curveLock;
    std::shared_ptr<const PatternCurve> curve;
    uint64_t installedCopy = 0; // the points copy the installed curve was built from
    ClearTailsCrossings crossings; // of the evaluations with update, under curveLock
    Listener* listener = nullptr;
};

// The 12 reverb or the 12 send patterns of a processor.
static constexpr int patternsPerBank = 12;
using PatternBank = std::array<std::unique_ptr<Pattern>, patternsPerBank>;

// The 32 paint patterns of a processor's palette.
static constexpr int paintPatternsPerPalette = 32;
using PaintPalette = std::array<std::unique_ptr<Pattern>, paintPatternsPerPalette>;
