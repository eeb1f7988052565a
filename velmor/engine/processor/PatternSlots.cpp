/*
 * Builds and holds the reverb and send pattern banks and the paint palette, tracks which bank
 * pattern of each role is current, and carries pending pattern switches to the audio side. A
 * queued switch packs a request count and a sample countdown into one atomic word and then stores
 * the number; the audio side reads the number, copies a newer countdown into its own counter
 * (takeCountdownRequest), ticks it with countDownSwitch, and switchTo makes the number's patterns
 * current. Level requests from the player reach the bank under the publisher's batch and are
 * checked against the bank generation and, when settling, the curve they were asked of. build must
 * run before current is read, since both current pointers start null.
 */
#include "velmor/engine/processor/PatternSlots.h"

#include "velmor/engine/PatternTexts.h"
#include "velmor/engine/PointMode.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace
{

// Paint patterns from this palette index on have no default shape; they start as ramps.
constexpr int firstRampPaintPattern = 8;

} // namespace

PatternSlots::PatternSlots()
    : reverbPatterns (makeBank (Pattern::reverbIndexBase)), sendPatterns (makeBank (Pattern::sendIndexBase))
{
}

// Each slot gets a Pattern numbered firstIndex + i, so the two banks carry distinct index ranges
// from their base constants.
PatternBank PatternSlots::makeBank (int firstIndex)
{
    PatternBank bank;
    for (int i = 0; i < numBankPatterns; ++i)
        bank[(size_t) i] = std::make_unique<Pattern> (firstIndex + i);
    return bank;
}

void PatternSlots::build()
{
    {
        // The batch holds the bank while every bank pattern gets its single point, so the rebuilt
        // segments reach the audio side together when the batch ends.
        const PatternBankPublisher::Batch batch (patternBank);
        for (int i = 0; i < PatternBankCurves::numPatterns; ++i)
        {
            auto& pattern = patternBank.getPattern (i);
            pattern.insertPoint (0.0, 0.0, 0.0, (int) PointMode::Curve, true, false);
            pattern.buildSegments();
        }
    }
    // The paint patterns are created here rather than in the constructor, so they exist only from
    // build on, and restorePaintPatterns must come after this loop.
    for (int i = 0; i < numPaintPatterns; ++i)
        paintPatterns[(size_t) i] = std::make_unique<Pattern> (i + Pattern::paintIndexBase);
    restorePaintPatterns();
    // These inserts come after the defaults have been read, so from palette index 8 on each
    // pattern also gets the two ramp end points (0, 1) and (1, 0).
    for (int i = firstRampPaintPattern; i < numPaintPatterns; ++i)
    {
        auto& pattern = *paintPatterns[(size_t) i];
        pattern.insertPoint (0.0, 1.0, 0.0, (int) PointMode::Curve, true, false);
        pattern.insertPoint (1.0, 0.0, 0.0, (int) PointMode::Curve, true, false);
        pattern.buildSegments();
    }
    // Slot 0, pattern number 1, is current after build; switchTo later picks slot number - 1.
    reverbPattern = reverbPatterns[0].get();
    sendPattern = sendPatterns[0].get();
}

void PatternSlots::restorePaintPatterns()
{
    const auto& texts = getDefaultPaintPatterns();
    // Stops at the shorter of the text list and the palette: extra texts are ignored, and palette
    // patterns past the texts keep what they had.
    for (size_t i = 0; i < (size_t) texts.size() && i < paintPatterns.size(); ++i)
    {
        auto& pattern = *paintPatterns[i];
        pattern.clear();
        pattern.clearHistory();
        for (const auto& point : parsePatternPoints (texts[(int) i]))
            pattern.insertPoint (point.x, point.y, point.tension, point.type, true, false);
        pattern.buildSegments();
    }
}

Pattern& PatternSlots::paintPattern (int paletteIndex)
{
    // Out-of-range indices are clamped rather than rejected: -3 gives palette slot 0, an index
    // past the end gives the last slot.
    return *paintPatterns[(size_t) juce::jlimit (0, numPaintPatterns - 1, paletteIndex)];
}

Pattern& PatternSlots::bankPattern (int index)
{
    // With twelve patterns per bank, index 15 picks sendPatterns[3]; 30 is clamped to 23,
    // sendPatterns[11], and -1 to reverbPatterns[0].
    const auto i = juce::jlimit (0, 2 * numBankPatterns - 1, index);
    auto& bank = i < numBankPatterns ? reverbPatterns : sendPatterns;
    return *bank[(size_t) (i % numBankPatterns)];
}

Pattern& PatternSlots::current (PatternPlayer::Role role) const noexcept
{
    return *(role == PatternPlayer::reverb ? reverbPattern : sendPattern).load();
}

//============================================================================== the pending switch
void PatternSlots::queue (int patternNumber, bool playing, int patternSync, int samplesPerBeat, int64_t samplePosition)
{
    // Numbers outside 1..numBankPatterns leave both the request word and the pending number
    // untouched.
    if (patternNumber < 1 || patternNumber > numBankPatterns)
        return;

    int64_t samples = 0;
    if (playing && patternSync != 0)
    {
        // Example: samplesPerBeat 480 and patternSync 2 give a boundary of 240; at samplePosition
        // 1000, 1000 % 240 = 40, so the switch waits 200 samples, while at 960 the remainder is 0
        // and it is due at once.
        int64_t boundary = samplesPerBeat;
        switch (patternSync)
        {
            case 1: boundary /= 4; break;
            case 2: boundary /= 2; break;
            case 3: break;
            case 4: boundary *= 2; break;
            // Choice 5 and any other nonzero value both mean four beats.
            default: boundary *= 4; break;
        }
        // Below four samples per beat a quarter beat rounds to 0: switch at once.
        if (boundary > 0)
            samples = (boundary - samplePosition % boundary) % boundary;
    }

    // A new count on every request: the audio side restarts the countdown even when a request
    // carries the same number of samples as the one before.
    const auto requested = (uint64_t) juce::jlimit<int64_t> (0, (int64_t) countdownMask, samples);
    auto request = countdownRequest.load (std::memory_order_relaxed);
    // The upper bits count requests, bumped by one each time; the lower countdownBits bits hold
    // the clamped countdown. A failed exchange reloads request, so two racing queues each add one
    // to the count.
    while (! countdownRequest.compare_exchange_weak (request, (((request >> countdownBits) + 1) << countdownBits) | requested,
                                                     std::memory_order_release, std::memory_order_relaxed))
    {
    }
    // Stored after the countdown word, so an audio side that reads this number and then the word
    // sees this request's countdown or a newer one.
    pendingPattern = patternNumber;
}

void PatternSlots::takeCountdownRequest() noexcept
{
    const auto request = countdownRequest.load (std::memory_order_acquire);
    const auto requests = request >> countdownBits;
    // Only a new request count resets the running countdown, so re-reading an unchanged word does
    // not restart a countdown already ticking.
    if (requests != takenCountdownRequests)
    {
        takenCountdownRequests = requests;
        countdown = (int64_t) (request & countdownMask);
    }
}

int PatternSlots::dueSwitch (bool playing) noexcept
{
    // The number before its countdown: a request queued after this read cannot lend its
    // countdown to the number read, nor its number to a countdown already run out.
    const auto number = pendingPattern.load (std::memory_order_acquire);
    if (number == 0)
        return 0;
    // When not playing the countdown is ignored below, so a pending switch happens in the first
    // sample unless the bank is being replaced.
    takeCountdownRequest();
    // While a restore replaces the bank the switch waits: it would make a pattern current
    // whose restored points are not published yet.
    if ((playing && countdown != 0) || patternBank.isReplacing())
        return 0;
    return number;
}

void PatternSlots::countDownSwitch() noexcept
{
    // Stops at 0, so a countdown already run out stays at 0 rather than going negative.
    if (countdown > 0)
        --countdown;
}

void PatternSlots::switchTo (int number) noexcept
{
    patternPlayer.switchTo (number);
    // number is 1-based as dueSwitch returns it; slot number - 1 in each bank becomes current.
    reverbPattern = reverbPatterns[(size_t) number - 1].get();
    sendPattern = sendPatterns[(size_t) number - 1].get();

    // A switch another thread queued meanwhile stays pending: the next sample makes it.
    pendingPattern.compare_exchange_strong (number, 0);
}

int64_t PatternSlots::switchCountdown() const noexcept
{
    const auto request = countdownRequest.load (std::memory_order_acquire);
    // A request the audio side has not taken yet reports its own countdown; otherwise the running
    // one is reported.
    if ((request >> countdownBits) != takenCountdownRequests)
        return (int64_t) (request & countdownMask);
    return countdown;
}

//============================================================================== levels and tensions
double PatternSlots::levelAt (PatternPlayer::Role role, double x, double min, double max, double offset,
                              const GlobalTension& tension) noexcept
{
    const auto y = patternPlayer.valueAt (role, x, tension);
    // Example: y 0.25, min 0.2, max 1.0, offset 0 gives 0.75 × 0.8 + 0.2 = 0.8; an offset pushing
    // past 1 or below 0 is clamped.
    return juce::jlimit (0.0, 1.0, (1.0 - y) * (max - min) + min + offset);
}

void PatternSlots::applyRequestedLevels()
{
    applyLevelRequests (false);
}

void PatternSlots::settleLevelRequests()
{
    applyLevelRequests (true);
}

void PatternSlots::applyLevelRequests (bool dropOlder)
{
    // Held across the check and the rescale: a restore replacing the bank meanwhile would
    // otherwise receive a level asked of the patterns it replaced.
    const PatternBankPublisher::Batch batch (patternBank);
    for (int i = 0; i < PatternBankCurves::numPatterns; ++i)
        if (const auto request = patternPlayer.takeLevelRequest (i))
        {
            // A request asked of a bank since replaced carries an older generation and is skipped.
            if (request->generation != (patternBank.getGeneration() & PatternPlayer::generationMask))
                continue;
            auto& pattern = patternBank.getPattern (request->bankIndex);
            // When settling, a request whose curve tag no longer matches the pattern's present
            // points was asked before or during an edit and is dropped.
            if (dropOlder && request->curve != (pattern.getCurve()->pointsCopy & PatternPlayer::curveMask))
                continue;
            pattern.setAverageLevel (request->level);
        }
}

void PatternSlots::applyTension (const GlobalTension& tension)
{
    auto apply = [&] (const std::unique_ptr<Pattern>& pattern)
    {
        // Every bank and paint pattern gets the same tension values.
        pattern->setTension (tension.tension, tension.attack, tension.release, tension.dual);
    };
    for (auto* bank : { &reverbPatterns, &sendPatterns })
        std::for_each (bank->begin(), bank->end(), apply);
    std::for_each (paintPatterns.begin(), paintPatterns.end(), apply);
}

bool PatternSlots::takeTensionChange (const GlobalTension& tension) noexcept
{
    const auto& last = lastTension;
    // Exact comparison; lastTension starts outside the parameters' range, so the first call always
    // reports a change.
    if (tension.tension == last.tension && tension.attack == last.attack && tension.release == last.release
        && tension.dual == last.dual)
        return false;
    lastTension = tension;
    return true;
}

void PatternSlots::applyReverbLevel (double level)
{
    // Applies to whichever pattern is current at the time of the call, so a switch in between
    // moves the target.
    reverbPattern.load()->setAverageLevel (level);
}

void PatternSlots::applySendLevel (double level)
{
    sendPattern.load()->setAverageLevel (level);
}

void PatternSlots::prepare (float reverbLevel, float sendLevel, bool reverbChanged, bool sendChanged)
{
    // With a switch pending the levels are left alone, since the switch brings its own patterns
    // in; a role flagged changed is also skipped.
    if (pendingPattern.load() == 0)
    {
        if (! reverbChanged)
            reverbPattern.load()->setAverageLevel (reverbLevel);
        if (! sendChanged)
            sendPattern.load()->setAverageLevel (sendLevel);
    }
    // The player picks up the newest curves whether or not any level was set.
    patternPlayer.pickUp();
}
