#pragma once

#include "velmor/engine/Pattern.h"
#include "velmor/engine/PatternBankPublisher.h"
#include "velmor/engine/PatternCurve.h"
#include "velmor/engine/PatternPlayer.h"

#include <atomic>
#include <cstdint>

// The twelve reverb and twelve send patterns of the bank, the palette of paint patterns, the
// publisher and player that carry the bank to the audio thread, which reverb and send pattern
// is current, and the pending switch to another pattern number.
//
// Threads:
// - Points: each pattern's own lock; the bank's curves reach the audio side only as the
//   publisher's snapshots, which the player picks up.
// - The player, the running countdown and the last tensions: audio side only (processBlock,
//   or build and prepare while no block runs).
// - The patterns' stored tensions, which bend only the editor's drawing (the audio side bends
//   its curves with the parameters): writer the message thread (applyTension). The audio side
//   tells it when the tensions moved (takeTensionChange).
// - reverbPattern, sendPattern: writer the audio side (the switch); the message side reads them
//   (state writer, editor, the view following a switch) and so does the sequencer.
// - pendingPattern: a request. Any thread asks for a number (queue); the audio side takes it
//   when it switches, exchanging it for 0 only if it is still the number it switched to, so a
//   number queued meanwhile stays pending.
// - countdownRequest: writer whoever queues: the countdown it computed at its position, under a
//   count of the requests, stored before the number. The audio side reads the number first and
//   the countdown after it, so it never pairs a number with an older countdown, and switches to
//   the number it read. It copies each new countdown into the one it runs, so that it is the
//   only writer of that.
class PatternSlots
{
public:
    static constexpr int numBankPatterns = patternsPerBank;
    static constexpr int numPaintPatterns = paintPatternsPerPalette;

    PatternSlots();

    // One point at (0, 0) in every bank pattern, the default paint patterns, and ramps from 1
    // down to 0 in the paint patterns the defaults leave out. Before any block runs.
    void build();
    // The default paint patterns' points, without undo history.
    void restorePaintPatterns();
    // The paint pattern at a palette index, limited to the palette.
    Pattern& paintPattern (int paletteIndex);
    // 0..11 reverb, 12..23 send, as Pattern::index numbers them (limited to that range).
    Pattern& bankPattern (int index);
    // The banks and the palette as a whole: their patterns can be edited, the lists stay.
    const PatternBank& reverbBank() const noexcept { return reverbPatterns; }
    const PatternBank& sendBank() const noexcept { return sendPatterns; }
    const PaintPalette& palette() const noexcept { return paintPatterns; }

    // The current reverb or send pattern; any thread.
    Pattern& current (PatternPlayer::Role role) const noexcept;
    // The pattern number 1..12 waiting for its switch, 0 none; any thread.
    int pendingNumber() const noexcept { return pendingPattern.load(); }

    // Asks for a switch to pattern number 1..12 (others are ignored). While playing with a
    // "patsync" choice 1..5 (a quarter, half, one, two or four beats) the switch waits for the
    // next multiple of that length in samples; below four samples per beat it is at once.
    void queue (int patternNumber, bool playing, int patternSync, int samplesPerBeat, int64_t samplePosition);
    // Audio side, once per sample while a switch is pending: the number to switch to in this
    // sample, 0 none. It waits while playing until the countdown is out, and while a restore
    // replaces the bank.
    int dueSwitch (bool playing) noexcept;
    // Audio side, after dueSwitch (and the switch) in the same sample.
    void countDownSwitch() noexcept;
    // Audio side: the due number's patterns become current; the request is then taken,
    // unless another number came meanwhile.
    void switchTo (int patternNumber) noexcept;
    // The countdown the next pending sample starts from; while no block runs.
    int64_t switchCountdown() const noexcept;

    // Level of a role's current pattern at x: clamp ((1 - y) (max - min) + min + offset, 0, 1).
    double levelAt (PatternPlayer::Role role, double x, double min, double max, double offset,
                    const GlobalTension& tension) noexcept;
    // Message side: rescales the points to the levels the player asked for, of this bank only.
    void applyRequestedLevels();
    // Message side, before an edit is taken up (the levels then follow the patterns): a level
    // asked of a pattern's present curve is applied, one asked of an older curve, before the
    // edit or during it, is dropped, so the edited points stand as the user left them.
    void settleLevelRequests();

    // Message thread: the tensions stored in every bank and paint pattern, so that whichever
    // one the editor draws bends as the audio side plays it.
    void applyTension (const GlobalTension& tension);
    // Audio side (the refresh): whether the tensions or the dual flag moved since the last call.
    bool takeTensionChange (const GlobalTension& tension) noexcept;
    void applyReverbLevel (double level);
    void applySendLevel (double level);
    // While no block runs: the current patterns take the levels, unless a pending switch or an
    // edit the refresh has yet to take over brings them in step itself; the player picks up.
    void prepare (float reverbLevel, float sendLevel, bool reverbChanged, bool sendChanged);

    // Audio side: the player takes the newest curves; the level it plays a role's pattern at;
    // a level to play it at now and have its points rescaled to; the reverb pattern's
    // clear-tails crossings, as the envelope's phase plays on, is held or begins a new pass.
    void pickUp() noexcept { patternPlayer.pickUp(); }
    double playedLevel (PatternPlayer::Role role) const noexcept { return patternPlayer.getAverageLevel (role); }
    void requestLevel (PatternPlayer::Role role, float level) noexcept { patternPlayer.requestLevel (role, level); }
    void followPhase (double x, double step) noexcept { patternPlayer.followPhase (x, step); }
    void holdPhase (double x) noexcept { patternPlayer.holdPhase (x); }
    void beginPassAt (double x) noexcept { patternPlayer.beginPassAt (x); }
    void beginPassWhereItLands() noexcept { patternPlayer.beginPassWhereItLands(); }
    bool hasCrossedClearTails() const noexcept { return patternPlayer.hasCrossedClearTails(); }
    void clearCrossedClearTails() noexcept { patternPlayer.clearCrossedClearTails(); }
    // The number 1..12 the audio side plays.
    int playedNumber() const noexcept { return patternPlayer.getPatternNumber(); }

    // Any thread: a restore replacing the bank is under way (what the bank and the parameters
    // say may not belong together until it ends); how many such replacements ended so far.
    bool isReplacing() const noexcept { return patternBank.isReplacing(); }
    uint32_t replacements() const noexcept { return patternBank.getGeneration(); }
    // Runs edit with the bank held: its rebuilds reach the audio side at once when it returns.
    // A replacing edit (a restore) starts a new generation: level requests asked of the old
    // bank no longer apply, and the bank counts as being replaced until it has published.
    template <typename Edit>
    void editBank (bool replacesBank, Edit&& edit)
    {
        const PatternBankPublisher::Batch batch (patternBank, replacesBank);
        edit();
    }

private:
    static constexpr int countdownBits = 40;
    static constexpr uint64_t countdownMask = (uint64_t { 1 } << countdownBits) - 1;

    static PatternBank makeBank (int firstIndex);
    void applyLevelRequests (bool dropOlder);
    void takeCountdownRequest() noexcept;

    PatternBank reverbPatterns, sendPatterns;
    PaintPalette paintPatterns;
    // Declared after the banks, which they point into.
    PatternBankPublisher patternBank { reverbPatterns, sendPatterns };
    PatternPlayer patternPlayer { patternBank };
    std::atomic<Pattern*> reverbPattern { nullptr }, sendPattern { nullptr };
    std::atomic<int> pendingPattern { 0 };
    std::atomic<uint64_t> countdownRequest { 0 };
    uint64_t takenCountdownRequests = 0;
    int64_t countdown = 0;
    // Outside the parameters' range, so that the first refresh counts as a change.
    GlobalTension lastTension { -10.0, -10.0, -10.0, false };
};
