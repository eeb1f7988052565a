#include "tarnel/engine/Delay.h"

#include "tarnel/engine/HostTempo.h"
#include "tarnel/engine/StereoEq.h"
#include "tarnel/engine/TailLength.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
constexpr float haasMaxMs = 25.0f;
// The modulation depth reaches at most sampleRate / 500 samples: 2 ms.
constexpr float modDepthDivisor = 500.0f;
// The swing stretches a line to at most 1.5 times its time (h = 0.5 swing, |swing| <= 1).
constexpr double maxSwingStretch = 1.5;
// Slots a Catmull-Rom read needs around its point, plus one for the shortest read.
constexpr int readMargin = 4;
// The longest time the parameters reach: a dotted whole note (six beats) at the slowest tempo
// the host tempo filter takes, 18 s.
constexpr double longestSeconds = noteDivisions[delayDivisionCount - 1].beats * syncKinds.back().beatFactor
                                  * HostTempo::slowestSecondsPerBeat;
// Times stop here, the last whole number of samples a float holds exactly: above the longest
// time at the highest rate the loop runs at, and far from the end of int range.
constexpr int longestTimeSamples = 1 << 24;
static_assert (longestSeconds * Delay::highestRate <= longestTimeSamples);
// Swing stretches a line's reads to half again its time.
static_assert (1.5 * longestTimeSamples <= RingBuffer::longestReadDelay);
// A line that has to grow grows by at least half, so a sweep towards longer times moves the
// lines a few times, not on every block.
constexpr double growthFactor = 1.5;
// How long an offline block waits for its storage before it plays what it has. Nothing waits
// for an offline render's audio, while a machine short of free pages can take seconds to hand
// a worker tens of megabytes: only a worker that never answers should cut a time short.
constexpr auto longestStorageWait = std::chrono::seconds (60);
constexpr float pingPongInputGain = 0.70710677f;
// With clipping switched off a loop gain above 1 still has to stay finite: this bound sits far
// above full scale (+36 dB), out of the way of any loop that does not run away.
constexpr float unclippedLimit = 64.0f;
constexpr float twoPi = 6.2831855f;
// The steady path works in runs of at most this many samples (its scratch arrays), and not at
// all when the shortest read reaches back fewer samples than this.
constexpr int steadyRunLength = 256;
constexpr int shortestSteadyRun = 16;

int haasLength (double rate)
{
    return std::max (1, (int) std::ceil (haasMaxMs * rate / 1000.0));
}

// Halves away from zero, as std::round, without the library call the loop would pay per sample.
int nearest (double x)
{
    const auto whole = (long long) x;
    const double rest = x - (double) whole;
    return (int) (whole + (rest >= 0.5 ? 1 : (rest <= -0.5 ? -1 : 0)));
}

int ceilToInt (float x)
{
    return (int) std::ceil (x);
}

int grown (int needed, int held)
{
    return std::max (needed, (int) std::min ((double) longestTimeSamples * 4, held * growthFactor));
}

// Each fill moves a slice of its buffer per block: a whole line in a few dozen blocks, at a
// cost per block that does not depend on the line's length.
int fillSliceSlots (int numSamples)
{
    return std::max (4096, 32 * numSamples);
}

void resizeWithin (RingBuffer& buffer, int n)
{
    buffer.resize (std::min (n, buffer.getCapacity()));
}

bool holds (DelayMemory::Sizes held, DelayMemory::Sizes needed)
{
    return held.line >= needed.line && held.tap >= needed.tap && held.reverse >= needed.reverse;
}

// The slots a Catmull-Rom read at this delay touches, whatever its fraction, as positions.
struct Window
{
    std::int64_t first, end;
};

Window cubicWindow (std::int64_t position, float delay)
{
    const auto whole = (std::int64_t) std::floor (RingBuffer::clampDelay (delay, 2.0f));
    return { position - whole - 2, position - whole + 3 };
}

Window linearWindow (std::int64_t position, float delay)
{
    const auto whole = (std::int64_t) std::floor (RingBuffer::clampDelay (delay, 1.0f));
    return { position - whole - 1, position - whole + 2 };
}

void touch (LoopLine& line, Window w)
{
    line.touch (w.first, w.end);
}

void touchSlot (LoopLine& line, std::int64_t position)
{
    line.touch (position, position + 1);
}

double secondsPerBeatOf (const DelaySettings& settings)
{
    const double spb = settings.secondsPerBeat;
    if (! (spb > 0.0))
        return 0.25;
    // The feel offset and the synced times assume a tempo the host tempo filter accepts.
    return std::clamp (spb, HostTempo::fastestSecondsPerBeat, HostTempo::slowestSecondsPerBeat);
}

int toTimeSamples (double samples)
{
    // A NaN lands on 1 sample.
    return samples > 1.0 ? (int) std::min (samples, (double) longestTimeSamples) : 1;
}

int syncedSamples (const DelaySettings& settings, float rate, int division, DelaySync sync)
{
    const double beats = syncedBeats (division, (int) sync, delayDivisionCount);
    return toTimeSamples (std::ceil (beats * secondsPerBeatOf (settings) * rate));
}

int timeSamples (const DelaySettings& settings, float rate, const DelayTime& time)
{
    if (time.sync == DelaySync::rateHz)
        return toTimeSamples (std::ceil (time.freeSeconds * rate));
    return syncedSamples (settings, rate, time.division, time.sync);
}

int swingOffsetOf (const DelaySettings& settings, float rate, int left, int right, float swingAmount)
{
    const int base = settings.mode == DelayMode::tap ? right : std::min (left, right);
    int limit = base + nearest (swingAmount * 0.5 * base);
    limit += limit > 0 ? -1 : (limit < 0 ? 1 : 0);
    const double feelSamples = secondsPerBeatOf (settings) * 0.25 * settings.feel * rate;
    // Clamped before the conversion, which leaves the rounded result unchanged.
    const int f = nearest (std::clamp (feelSamples, -(double) std::abs (limit) - 1.0, (double) std::abs (limit) + 1.0));
    return limit >= f ? std::max (f, -limit) : limit;
}

// The slots of a side's Haas lines for a width towards that side (above 0).
int haasSlots (float towards, float rate)
{
    return towards > 0.0f ? ceilToInt (towards * haasMaxMs * rate / 1000.0f) : 0;
}

// The equal-decay feedback gains of the two sides, with their sign; classic ping-pong holds
// one side at 1.
struct LoopGains
{
    float left, right;
};

LoopGains loopGains (const DelaySettings& settings, int left, int right)
{
    // The shorter side gets the gain that decays as fast per second as the longer one.
    const float fb = settings.feedback;
    const float sign = fb < 0.0f ? -1.0f : 1.0f;
    const float magnitude = std::abs (fb);
    const float ratio = settings.mode == DelayMode::tap ? 1.0f : (float) left / (float) right;
    float gainLeft = magnitude, gainRight = magnitude;
    if (left < right)
        gainLeft = std::pow (magnitude, ratio);
    else
        gainRight = std::pow (magnitude, 1.0f / ratio);
    gainLeft *= sign;
    gainRight *= sign;
    if (settings.mode == DelayMode::classicPingPong)
    {
        if (settings.pipoWidth >= 0.0f)
            gainLeft = 1.0f;
        else
            gainRight = 1.0f;
    }
    return { gainLeft, gainRight };
}

// The feedback each pass of a loop keeps at most: a ping-pong loop's round passes both sides'
// gains, each pass their geometric mean; a side of the other modes loops on its own gain.
double passGain (const DelaySettings& settings, LoopGains gains)
{
    const double left = std::abs ((double) gains.left), right = std::abs ((double) gains.right);
    if (settings.mode == DelayMode::pingPong || settings.mode == DelayMode::classicPingPong)
        return std::sqrt (left * right);
    return std::max (left, right);
}

// How long a repeat takes to come round the loop once (both lines in the ping-pong modes), for
// the look-back of a mixed frequency shifter's bound (MixEnergyBound::lookBackSeconds): a click's
// copies through it swing from pass to pass. A pitch shifter's make-up evens its passes out, and
// looking back further let it hold at feedback 0.99: 0, so that it looks back recentSeconds.
double shiftPassSamples (const DelaySettings& settings, int left, int right)
{
    if (! settings.loop.frequency)
        return 0.0;
    if (settings.mode == DelayMode::pingPong || settings.mode == DelayMode::classicPingPong)
        return (double) left + right;
    return settings.mode == DelayMode::tap ? right : std::max (left, right);
}

// The memory of the credit of a loop shifter's bound (MixEnergyBound::memorySamples) for loops
// that keep `kept` of a repeat on each pass besides the shifter's own lift: they lose all but
// 1/e of a repeat's energy over a round of both times in a ping-pong loop, else over passes of
// the longer time.
double shiftMemory (const DelaySettings& settings, LoopGains gains, int left, int right, double kept, float rate)
{
    double decay = std::numeric_limits<double>::infinity();
    if (settings.mode == DelayMode::pingPong || settings.mode == DelayMode::classicPingPong)
    {
        const double round = std::abs ((double) gains.left * gains.right) * kept * kept;
        if (round < 1.0)
            decay = ((double) left + right) / -std::log (round * round);
    }
    else
    {
        const bool tap = settings.mode == DelayMode::tap;
        const int time = tap ? right : std::max (left, right);
        const double pass = std::abs ((double) (tap || right > left ? gains.right : gains.left)) * kept;
        if (pass < 1.0)
            decay = time / -std::log (pass * pass);
    }
    return MixEnergyBound::memorySamples (decay, rate);
}

// How far the copies of a repeat that took every way through an aligned loop over `passes`
// passes may peak above the energy they carry between them: the dry half `dry` and the shifted
// half `wet` of each pass (as shares of what they carry apart) meet in phase, so the sum of the
// binomial terms dry^(n-k) wet^k C(n, k) against the root of the sum of their squares. Beyond
// exactPasses it grows as the fourth root of the passes (the squares of a binomial sum to about
// 1 / sqrt (4 pi n p (1 - p))).
double alignedPeak (double dry, double wet, int passes)
{
    constexpr int exactPasses = 256;
    const double carried = std::sqrt (dry * dry + wet * wet);
    if (! (carried > 0.0) || dry <= 0.0 || wet <= 0.0 || passes < 1)
        return 1.0;
    const int n = std::min (passes, exactPasses);
    // log (C(n, k) dry^(n-k) wet^k), k = 0 ... n, term by term; the squares summed around the
    // largest.
    const double logDry = std::log (dry / carried), logWet = std::log (wet / carried);
    double term = n * logDry, largest = term;
    for (int k = 0; k < n; ++k)
    {
        term += std::log ((double) (n - k) / (k + 1)) + logWet - logDry;
        largest = std::max (largest, term);
    }
    double squares = 0.0;
    term = n * logDry;
    for (int k = 0; k <= n; ++k)
    {
        squares += std::exp (2.0 * (term - largest));
        if (k < n)
            term += std::log ((double) (n - k) / (k + 1)) + logWet - logDry;
    }
    const double peak = std::exp (n * std::log ((dry + wet) / carried) - largest - 0.5 * std::log (squares));
    return peak * std::pow ((double) passes / n, 0.25);
}

// Whether the loop's frequency shift lines up with the time of a line read or of a round of
// two (FeedbackEffects::shiftLinesUp), swing stretching one read and shortening the other.
bool shiftLinesUp (const DelaySettings& settings, float rate, int left, int right)
{
    const double h = 0.5 * settings.swing;
    const auto linesUp = [&] (double time)
    {
        return FeedbackEffects::shiftLinesUp (settings.loop, (1.0 + h) * time, rate) || FeedbackEffects::shiftLinesUp (settings.loop, (1.0 - h) * time, rate)
               || FeedbackEffects::shiftLinesUp (settings.loop, 2.0 * time, rate);
    };
    if (settings.mode == DelayMode::tap)
        return linesUp (right);
    if (settings.mode == DelayMode::normal)
        return linesUp (left) || linesUp (right);
    // A ping-pong loop reads one side's time, then the other's.
    return linesUp (left) || linesUp (right) || FeedbackEffects::shiftLinesUp (settings.loop, (double) left + right, rate);
}

// The accent lowers the odd repeats (line A) or the even ones (line B) by up to half.
struct AccentGains
{
    float a, b;
};

AccentGains accentGains (float accent)
{
    return { accent < 0.0f ? 1.0f + 0.5f * accent : 1.0f, accent > 0.0f ? 1.0f - 0.5f * accent : 1.0f };
}

// The two reverse grain buffers' lengths for these times (left, right).
std::pair<int, int> reverseSizes (const DelaySettings& settings, int left, int right)
{
    const float w2 = std::abs (settings.swing) * 0.5f;
    const float shortenedRight = (float) right * (1.0f - w2), shortenedLeft = (float) left * (1.0f - w2);
    return { ceilToInt (2.0f * (settings.mode == DelayMode::tap ? shortenedRight : shortenedLeft)),
             ceilToInt (2.0f * shortenedRight) };
}
} // namespace

Delay::Delay()
{
    updateDecayEq (decayBands);
}

void Delay::reserve (double maxSampleRate)
{
    for (auto* haas : { &haasALeft, &haasARight, &haasBLeft, &haasBRight })
        haas->fitStorage (haasLength (maxSampleRate));
    reservedRate = maxSampleRate;
}

void Delay::retune()
{
    planValid = false;
    inverseSampleRate = 1.0f / sampleRate;
    publishedSampleRate.store (sampleRate, std::memory_order_relaxed);
    for (auto* glide : { &timeLeft, &timeRight, &swing, &swingOffset, &modDepth })
        glide->setTimeConstant (sampleRate);
    for (auto* haas : { &haasALeft, &haasARight, &haasBLeft, &haasBRight })
        resizeWithin (*haas, haasLength (sampleRate));

    // A change of rate (the loop moving to the oversampled path and back) retunes the loop
    // filters and effects at once, not at the next parameter change.
    updateDecayEq (decayBands);
    loopA.prepare (sampleRate);
    loopB.prepare (sampleRate);
}

void Delay::prepare (double newSampleRate)
{
    if (newSampleRate > reservedRate)
        reserve (newSampleRate);
    sampleRate = (float) newSampleRate;
    retune();

    // Storage for exactly what the settings need now at this rate, made here, where allocating
    // is allowed. A later change of rate asks for more as a change of time does.
    memory.reset();
    oldStorage.reset();
    const auto times = getDelayTimes();
    const auto needed = neededSizes (times, getSwingOffset (times.left, times.right, settings.swing));
    auto storage = memory.allocate (needed);
    for (auto [line, k] : { std::pair { &lineALeft, 0 }, { &lineARight, 1 }, { &lineBLeft, 2 }, { &lineBRight, 3 } })
        line->swapStorage (storage->lines[(size_t) k]);
    tapLeft.swapStorage (storage->taps[0]);
    tapRight.swapStorage (storage->taps[1]);
    reverseLeft.swapStorage (storage->reverse[0]);
    reverseRight.swapStorage (storage->reverse[1]);
    lastAsked = needed;
    aheadWritten = 0;
    prepared = true;
    for (auto* haas : { &haasALeft, &haasARight, &haasBLeft, &haasBRight })
        haas->clear();
    resetState();
}

void Delay::setRate (double newSampleRate)
{
    sampleRate = (float) newSampleRate;
    retune();
    clear();
}

void Delay::clear()
{
    // The long buffers empty lazily; the Haas lines are short enough to zero at once.
    for (auto* line : { &lineALeft, &lineARight, &lineBLeft, &lineBRight })
        line->clear (aheadWritten);
    tapLeft.clear (0);
    tapRight.clear (0);
    // The grains matter only while reverse is on, and switching it on clears them. Their fill
    // advances only with the blocks that play them: while reverse is off it is dropped, so
    // that no delivery of longer lines waits for it.
    for (auto* grains : { &reverseLeft, &reverseRight })
    {
        if (settings.reverse)
            grains->clear();
        else
            grains->stopFilling();
    }
    for (auto* haas : { &haasALeft, &haasARight, &haasBLeft, &haasBRight })
        haas->clear();
    resetState();
}

void Delay::resetState()
{
    snapTimes();
    swing.value = settings.swing;
    for (auto* filters : { &eqLoopALeft, &eqLoopARight, &eqLoopBLeft, &eqLoopBRight })
        for (auto& filter : *filters)
            filter.reset (0.0f);
    loopA.clear();
    loopB.clear();
    samplesSinceClear = 0;
}

void Delay::setSettings (const DelaySettings& newSettings)
{
    const bool reverseChanged = newSettings.reverse != settings.reverse;
    settings = newSettings;
    planValid = false;
    if (reverseChanged)
        clear();
}

std::array<EQBand, 4> Delay::loopBands (const std::array<EQBand, 4>& bands) noexcept
{
    auto inLoop = bands;
    for (auto& band : inLoop)
        if (band.gain > 1.0f)
            band.gain = (band.gain - 1.0f) * 0.25f + 1.0f;
    return inLoop;
}

void Delay::updateDecayEq (const std::array<EQBand, 4>& bands)
{
    const auto same = [] (const EQBand& a, const EQBand& b)
    { return a.type == b.type && a.frequency == b.frequency && a.q == b.q && a.gain == b.gain; };
    if (! std::equal (bands.begin(), bands.end(), decayBands.begin(), same) || sampleRate != decayEqRate)
        decayEqLift = -1.0;
    decayEqRate = sampleRate;
    decayBands = bands;
    planValid = false;
    const auto inLoop = loopBands (bands);
    for (size_t b = 0; b < bands.size(); ++b)
    {
        const EQBand& band = inLoop[b];
        eqLoopALeft[b].setFromBand (band, sampleRate);
        eqLoopARight[b].copySettingsFrom (eqLoopALeft[b]);
        eqLoopBLeft[b].copySettingsFrom (eqLoopALeft[b]);
        eqLoopBRight[b].copySettingsFrom (eqLoopALeft[b]);
    }
}

double Delay::liftAroundShift()
{
    if (decayEqLift < 0.0)
        decayEqLift = StereoEq::largestGain (loopBands (decayBands), sampleRate);
    return decayEqLift * FeedbackEffects::largestGainAfterShift (settings.loop, effectSettings, sampleRate);
}

void Delay::updateEffects (const FeedbackEffects::Settings& effects)
{
    planValid = false;
    effectSettings = effects;
    loopA.setParameters (effects);
    loopB.setParameters (effects);
}

void Delay::syncPhasers (double seconds) noexcept
{
    loopA.syncToPosition (seconds);
    loopB.syncToPosition (seconds);
}

void Delay::snapTimes()
{
    const auto raw = getDelayTimes();
    const auto times = heldTimes (raw);
    snappedShort = times.left != raw.left || times.right != raw.right;
    timeLeft.value = times.left;
    timeRight.value = times.right;
    swingOffset.value = getSwingOffset (times.left, times.right, settings.swing);
}

int Delay::syncedTimeInSamples (int division, DelaySync sync) const
{
    return syncedSamples (settings, sampleRate, division, sync);
}

Delay::Times Delay::getDelayTimes()
{
    const Times times { timeSamples (settings, sampleRate, settings.left), timeSamples (settings, sampleRate, settings.right) };
    if (settings.left.sync != DelaySync::rateHz)
        syncedLeft.store (times.left, std::memory_order_relaxed);
    if (settings.right.sync != DelaySync::rateHz)
        syncedRight.store (times.right, std::memory_order_relaxed);
    return times;
}

int Delay::getSwingOffset (int left, int right, float swingAmount) const
{
    return swingOffsetOf (settings, sampleRate, left, right, swingAmount);
}

//============================================================================== memory
int Delay::lineNeed (int longestTime, int offset) const
{
    // Room for the longer time stretched by swing, the feel offset and the modulation, so no
    // read or offset write wraps onto a slot of another repeat.
    return (int) std::ceil (maxSwingStretch * longestTime) + std::abs (offset) + ceilToInt (sampleRate / modDepthDivisor)
           + readMargin;
}

Delay::Times Delay::heldTimes (Times raw) const
{
    // The longest time the lines hold with the offset the times as set ask for; the offset of
    // the shorter times held is no larger.
    const int offset = getSwingOffset (raw.left, raw.right, settings.swing);
    const int room = lineALeft.ring.getCapacity() - std::abs (offset) - ceilToInt (sampleRate / modDepthDivisor) - readMargin;
    const int longest = std::max (1, (int) std::floor (room / maxSwingStretch));
    Times times { std::min (raw.left, longest), std::min (raw.right, longest) };
    // The tap reads back the left time.
    if (settings.mode == DelayMode::tap && tapLeft.ring.getCapacity() >= 2)
        times.left = std::min (times.left, tapLeft.ring.getCapacity() - 1);
    return times;
}

DelayMemory::Sizes Delay::neededSizes (Times times, int offset) const
{
    const bool tap = settings.mode == DelayMode::tap;
    DelayMemory::Sizes sizes;
    sizes.line = lineNeed (std::max (times.left, times.right), offset);
    // The tap reads back the left time.
    sizes.tap = tap ? times.left + 1 : 0;
    if (settings.reverse)
    {
        // Two grains of the time shortened by swing, whichever side is longer.
        const float shortening = 1.0f - std::abs (settings.swing) * 0.5f;
        sizes.reverse = ceilToInt (2.0f * (float) std::max (times.left, times.right) * shortening);
    }
    return sizes;
}

DelayMemory::Sizes Delay::getHeldSizes() const noexcept
{
    return { lineALeft.ring.getCapacity(), tapLeft.ring.getCapacity(), reverseLeft.getCapacity() };
}

bool Delay::isFilling() const noexcept
{
    return lineALeft.isFilling() || lineARight.isFilling() || lineBLeft.isFilling() || lineBRight.isFilling()
           || tapLeft.isFilling() || tapRight.isFilling() || reverseLeft.isFilling() || reverseRight.isFilling();
}

bool Delay::linesFilling() const noexcept
{
    return lineALeft.isFilling() || lineARight.isFilling() || lineBLeft.isFilling() || lineBRight.isFilling()
           || tapLeft.isFilling() || tapRight.isFilling();
}

bool Delay::isCopying() const noexcept
{
    return lineALeft.isCopying() || lineARight.isCopying() || lineBLeft.isCopying() || lineBRight.isCopying()
           || tapLeft.isCopying() || tapRight.isCopying() || reverseLeft.isCopying() || reverseRight.isCopying();
}

void Delay::completeFills() noexcept
{
    for (auto* line : { &lineALeft, &lineARight, &lineBLeft, &lineBRight, &tapLeft, &tapRight })
        line->completeFill();
    reverseLeft.prepareBlock (reverseLeft.getSize());
    reverseRight.prepareBlock (reverseRight.getSize());
}

void Delay::releaseOldStorage() noexcept
{
    if (oldStorage != nullptr && ! isCopying())
        memory.retire (oldStorage);
}

void Delay::takeStorage()
{
    releaseOldStorage();
    // One move at a time, and none while a line still empties: its pending slots would move
    // over as they are.
    if (oldStorage != nullptr || isFilling())
        return;
    auto storage = memory.takeDelivery();
    if (storage == nullptr)
        return;

    // Times that started short at a clear (a host tempo the lines were not made for) jump to
    // those the new storage holds, as long as no repeat could have come out since: the lines
    // hold nothing yet to glide over.
    const double shortestRead = std::min (timeLeft.value, timeRight.value) * (1.0 - 0.5 * std::abs (swing.value))
                                - modDepth.value - readMargin;
    const bool jump = snappedShort && (double) samplesSinceClear < shortestRead;

    if (storage->hasLines)
        for (auto [line, k] : { std::pair { &lineALeft, 0 }, { &lineARight, 1 }, { &lineBLeft, 2 }, { &lineBRight, 3 } })
            line->moveTo (storage->lines[(size_t) k], aheadWritten, true);
    if (storage->hasTaps)
    {
        const bool inUse = settings.mode == DelayMode::tap;
        tapLeft.moveTo (storage->taps[0], 0, inUse);
        tapRight.moveTo (storage->taps[1], 0, inUse);
    }
    if (storage->hasReverse)
    {
        reverseLeft.moveTo (storage->reverse[0], settings.reverse);
        reverseRight.moveTo (storage->reverse[1], settings.reverse);
    }
    oldStorage = std::move (storage);
    releaseOldStorage();
    planValid = false;

    if (jump)
        snapTimes();
}

void Delay::askForStorage (DelayMemory::Sizes needed)
{
    // What the lines hold once what was asked last has arrived: a request asks only for more.
    const auto coming = memory.isAwaiting() ? lastAsked : getHeldSizes();
    DelayMemory::Sizes wanted;
    wanted.line = needed.line > coming.line ? grown (needed.line, coming.line) : coming.line;
    // The taps and the grains go when their mode does.
    wanted.tap = needed.tap == 0 ? 0 : (needed.tap > coming.tap ? grown (needed.tap, coming.tap) : coming.tap);
    wanted.reverse = needed.reverse == 0 ? 0 : (needed.reverse > coming.reverse ? grown (needed.reverse, coming.reverse) : coming.reverse);
    if (wanted == coming)
        return;
    memory.request (wanted);
    lastAsked = wanted;
}

void Delay::waitForStorage (DelayMemory::Sizes needed)
{
    const auto deadline = std::chrono::steady_clock::now() + longestStorageWait;
    while (! holds (getHeldSizes(), needed) && std::chrono::steady_clock::now() < deadline)
    {
        completeFills();
        takeStorage();
        completeFills();
        releaseOldStorage();
        if (holds (getHeldSizes(), needed))
            break;
        askForStorage (needed);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

//============================================================================== per block
Delay::BlockPlan Delay::planBlock()
{
    takeStorage();
    if (! planValid)
    {
        cachedPlan = makePlan();
        planValid = true;
    }
    auto plan = cachedPlan;

    // A glide resting on its target stays there: its steps can be left out.
    const auto rests = [] (const Glide& glide, double target) { return glide.value == target; };
    plan.timesGlide = ! (rests (timeLeft, plan.times.left) && rests (timeRight, plan.times.right));
    plan.swingGlides = ! (rests (swing, settings.swing) && rests (swingOffset, plan.offset));
    plan.depthGlides = ! rests (modDepth, plan.depthTarget);
    plan.steady = ! settings.reverse && ! plan.timesGlide && ! plan.swingGlides && ! plan.depthGlides && modDepth.value <= 1e-6;
    return plan;
}

Delay::BlockPlan Delay::makePlan()
{
    BlockPlan plan {};
    const DelayMode mode = settings.mode;
    const bool tap = mode == DelayMode::tap;
    plan.mode = mode == DelayMode::classicPingPong ? DelayMode::pingPong : mode;
    const float w = settings.swing;

    // The times as set, then within what the lines hold until longer ones arrive.
    const auto raw = getDelayTimes();
    const int rawOffset = getSwingOffset (raw.left, raw.right, w);
    const auto needed = neededSizes (raw, rawOffset);
    askForStorage (needed);
    if (waitsForMemory && ! holds (getHeldSizes(), needed))
        waitForStorage (needed);
    const auto times = heldTimes (raw);
    const int L = times.left, R = times.right;
    plan.tapHeld = tap && tapLeft.ring.getCapacity() >= 2;
    timesAsSet = L == raw.left && R == raw.right && (plan.tapHeld || ! tap);
    plan.times = { L, R };

    const float p = settings.pipoWidth;
    plan.inLeftGain = p > 0.0f ? 1.0f - p : 1.0f;
    plan.inRightGain = p < 0.0f ? 1.0f + p : 1.0f;
    const auto accents = accentGains (settings.accent);
    plan.accentA = accents.a;
    plan.accentB = accents.b;
    plan.offset = getSwingOffset (L, R, w);

    plan.haas = plan.mode != DelayMode::pingPong;
    if (plan.haas)
    {
        const float h = settings.haasWidth;
        const int hl = haasSlots (-h, sampleRate), hr = haasSlots (h, sampleRate);
        resizeWithin (haasALeft, hl);
        resizeWithin (haasBLeft, hl);
        resizeWithin (haasARight, hr);
        resizeWithin (haasBRight, hr);
        plan.haasLeft = haasALeft.getSize() > 1;
        plan.haasRight = haasARight.getSize() > 1;
    }

    const auto gains = loopGains (settings, L, R);
    plan.gainLeft = gains.left;
    plan.gainRight = gains.right;
    plan.boundShift = false;
    if (settings.loop.shiftMixLift > 1.0f)
    {
        const double pass = passGain (settings, gains), around = liftAroundShift();
        plan.boundShift = FeedbackEffects::boundsShift (settings.loop, pass, around);
        const float makeUp = plan.boundShift ? FeedbackEffects::shiftMakeUp (settings.loop, pass, around) : 1.0f;
        const double creditMemory = shiftMemory (settings, gains, L, R, around, sampleRate);
        const double makeUpTime = settings.loop.frequency ? MixEnergyBound::quickMakeUpSeconds : MixEnergyBound::slowMakeUpSeconds;
        const double passSamples = shiftPassSamples (settings, L, R);
        loopA.setShiftBound (makeUp, creditMemory, makeUpTime, passSamples);
        loopB.setShiftBound (makeUp, creditMemory, makeUpTime, passSamples);
    }

    const float w2 = std::abs (w) * 0.5f;
    const float shortenedRight = (float) R * (1.0f - w2), shortenedLeft = (float) L * (1.0f - w2);
    const float base = tap ? shortenedRight + (float) plan.offset
                           : std::min (shortenedRight + (float) plan.offset, shortenedLeft + (float) plan.offset);
    plan.depthTarget = std::min (0.5f * base, sampleRate / modDepthDivisor) * settings.modDepth;
    plan.modStep = settings.modRate * inverseSampleRate;

    if (settings.reverse)
    {
        const auto [sizeLeft, sizeRight] = reverseSizes (settings, L, R);
        reverseLeft.setSize (sizeLeft);
        reverseRight.setSize (sizeRight);
        plan.reverseHalfLeft = reverseLeft.getSize() / 2;
        plan.reverseHalfRight = reverseRight.getSize() / 2;
    }

    plan.activeBands = 0;
    for (int b = 0; b < (int) eqLoopALeft.size(); ++b)
        if (eqLoopALeft[(size_t) b].getType() != SVF::Off)
            plan.bandOrder[(size_t) plan.activeBands++] = b;
    plan.loopEffects = loopA.runsAny (settings.loop);
    return plan;
}

void Delay::process (float* left, float* right, int numSamples)
{
    if (numSamples <= 0)
        return;
    if (! prepared)
    {
        // Not prepared: no lines to read yet.
        std::fill (left, left + numSamples, 0.0f);
        std::fill (right, right + numSamples, 0.0f);
        return;
    }
    const auto plan = planBlock();
    const int offsetBefore = nearest (swingOffset.value);
    if (settings.reverse)
    {
        reverseLeft.prepareBlock (numSamples);
        reverseRight.prepareBlock (numSamples);
    }
    if (plan.steady)
        processSteady (plan, left, right, numSamples);
    else
        processFrames (plan, left, right, 0, numSamples);
    finishBlock (numSamples, offsetBefore);
}

void Delay::finishBlock (int numSamples, int offsetBefore)
{
    // The writes ahead of the write position this block made, and those of earlier blocks
    // that are still ahead.
    const int offsetAfter = nearest (swingOffset.value);
    const int aheadNow = settings.reverse ? 0 : std::max ({ 0, offsetBefore, offsetAfter });
    aheadWritten = std::max (aheadWritten - numSamples, aheadNow);

    const int slice = fillSliceSlots (numSamples);
    for (auto* line : { &lineALeft, &lineARight, &lineBLeft, &lineBRight })
        line->finishBlock (numSamples, aheadWritten, slice);
    const int tapped = settings.mode == DelayMode::tap && tapLeft.ring.getCapacity() >= 2 ? numSamples : 0;
    tapLeft.finishBlock (tapped, 0, slice);
    tapRight.finishBlock (tapped, 0, slice);
    samplesSinceClear += numSamples;
    if (waitsForMemory)
        completeFills();
    releaseOldStorage();
}

//============================================================================== per sample
void Delay::processFrames (const BlockPlan& plan, float* left, float* right, int first, int numSamples)
{
    if (linesFilling())
        for (int i = first; i < first + numSamples; ++i)
            processFrame<true> (plan, left[i], right[i], i);
    else
        for (int i = first; i < first + numSamples; ++i)
            processFrame<false> (plan, left[i], right[i], i);

    if (plan.haas)
    {
        if (! plan.haasLeft)
        {
            haasALeft.push (lastLineOutputs[0]);
            haasBLeft.push (lastLineOutputs[2]);
        }
        if (! plan.haasRight)
        {
            haasARight.push (lastLineOutputs[1]);
            haasBRight.push (lastLineOutputs[3]);
        }
    }
}

template <bool filling>
void Delay::processFrame (const BlockPlan& plan, float& left, float& right, int sample)
{
    if (plan.depthGlides)
        modDepth.step (plan.depthTarget);
    float m = 0.0f;
    if (modDepth.value > 1e-6)
    {
        modPhase += plan.modStep;
        if (modPhase > 1.0f)
            modPhase -= 1.0f;
        m = std::sin (twoPi * modPhase) * (float) modDepth.value;
    }

    if (plan.timesGlide)
    {
        timeLeft.step (plan.times.left);
        timeRight.step (plan.times.right);
    }
    if (plan.swingGlides)
    {
        swing.step (settings.swing);
        swingOffset.step (plan.offset);
    }
    const int q = plan.swingGlides ? nearest (swingOffset.value) : plan.offset;
    int qLeft = q, qRight = q;

    float inLeft = left, inRight = right;
    if (settings.reverse)
    {
        inLeft = reverseLeft.process (inLeft);
        inRight = reverseRight.process (inRight);
        // The grains already hold half a buffer of delay: take it off the first repeat.
        if (reverseLeft.getSize() > 1)
            qLeft = 1 - plan.reverseHalfLeft;
        if (reverseRight.getSize() > 1)
            qRight = 1 - plan.reverseHalfRight;
        m = 0.0f;
    }

    const bool tap = plan.mode == DelayMode::tap;
    const float h = 0.5f * (float) swing.value;
    const float x = (float) (tap ? timeRight.value : timeLeft.value);
    const float y = (float) timeRight.value;
    const float delayAL = x * (1.0f + h) + m, delayAR = y * (1.0f + h) + m;
    const float delayBL = x * (1.0f - h) + m, delayBR = y * (1.0f - h) + m;

    if constexpr (filling)
    {
        // Every slot this sample reads or writes holds what it should before it is used.
        const auto at = lineALeft.position (sample);
        touch (lineALeft, cubicWindow (at, delayAL));
        touch (lineARight, cubicWindow (at, delayAR));
        touch (lineBLeft, cubicWindow (at, delayBL));
        touch (lineBRight, cubicWindow (at, delayBR));
        touchSlot (lineALeft, at + qLeft);
        touchSlot (lineARight, at + qRight);
        for (auto* line : { &lineALeft, &lineARight, &lineBLeft, &lineBRight })
            touchSlot (*line, at);
        if (tap && plan.tapHeld)
        {
            const auto tapAt = tapLeft.position (sample);
            for (auto* line : { &tapLeft, &tapRight })
            {
                touch (*line, linearWindow (tapAt, (float) timeLeft.value));
                touchSlot (*line, tapAt);
            }
        }
    }

    // The four lines move together; sides at the same time share the position of their read.
    float aL, aR, bL, bR;
    if (delayAL == delayAR)
        RingBuffer::readCubicPair (lineALeft.ring, lineARight.ring, delayAL, aL, aR);
    else
    {
        aL = lineALeft.ring.readCubic (delayAL);
        aR = lineARight.ring.readCubic (delayAR);
    }
    if (delayBL == delayBR)
        RingBuffer::readCubicPair (lineBLeft.ring, lineBRight.ring, delayBL, bL, bR);
    else
    {
        bL = lineBLeft.ring.readCubic (delayBL);
        bR = lineBRight.ring.readCubic (delayBR);
    }

    for (int k = 0; k < plan.activeBands; ++k)
    {
        const auto band = (size_t) plan.bandOrder[(size_t) k];
        SVF::processSamples (eqLoopALeft[band], eqLoopARight[band], eqLoopBLeft[band], eqLoopBRight[band], aL, aR, bL, bR);
    }
    if (plan.loopEffects)
    {
        loopA.process (aL, aR, settings.loop, plan.boundShift);
        loopB.process (bL, bR, settings.loop, plan.boundShift);
    }

    const float limit = settings.disableClipping ? unclippedLimit : 1.0f;
    aL = std::clamp (aL, -limit, limit);
    aR = std::clamp (aR, -limit, limit);
    bL = std::clamp (bL, -limit, limit);
    bR = std::clamp (bR, -limit, limit);

    const float gL = plan.gainLeft, gR = plan.gainRight;
    if (plan.mode == DelayMode::pingPong)
    {
        // Each loop crosses sides on every repeat: A left -> B right -> A left, and the mirror.
        const float mono = (inLeft + inRight) * pingPongInputGain;
        lineALeft.ring.writeAtOffset (mono * plan.inLeftGain, qLeft);
        lineARight.ring.writeAtOffset (mono * plan.inRightGain, qRight);
        lineALeft.ring.feed (bR * gL, qLeft);
        lineARight.ring.feed (bL * gR, qRight);
        lineBLeft.ring.push (aR * gL);
        lineBRight.ring.push (aL * gR);
    }
    else
    {
        if (tap)
        {
            // The input enters the loops after the left time; the repeats follow the right one.
            // Until the taps have storage the loops get silence.
            float tappedLeft = 0.0f, tappedRight = 0.0f;
            if (plan.tapHeld)
            {
                const float tapTime = (float) timeLeft.value;
                tappedLeft = tapLeft.ring.readLinear (tapTime);
                tappedRight = tapRight.ring.readLinear (tapTime);
                tapLeft.ring.push (inLeft);
                tapRight.ring.push (inRight);
            }
            inLeft = tappedLeft;
            inRight = tappedRight;
        }
        lineALeft.ring.writeAtOffset (inLeft, qLeft);
        lineARight.ring.writeAtOffset (inRight, qRight);
        lineALeft.ring.feed (bL * gL, qLeft);
        lineARight.ring.feed (bR * gR, qRight);
        lineBLeft.ring.push (aL * gL);
        lineBRight.ring.push (aR * gR);

        // A Haas line of one slot passes the signal: only its last sample is kept, at the end
        // of the block.
        if (plan.haasLeft)
        {
            aL = haasALeft.pushAndReadNext (aL);
            bL = haasBLeft.pushAndReadNext (bL);
        }
        if (plan.haasRight)
        {
            aR = haasARight.pushAndReadNext (aR);
            bR = haasBRight.pushAndReadNext (bR);
        }
        lastLineOutputs = { aL, aR, bL, bR };
    }

    left = bL * plan.accentB + aL * plan.accentA;
    right = bR * plan.accentB + aR * plan.accentA;
}

//============================================================================== steady runs
void Delay::processSteady (const BlockPlan& plan, float* left, float* right, int numSamples)
{
    // Every read sits at a fixed delay, so a run can read all its samples first and write them
    // after, as long as no read reaches a slot written within the same run: a run is at most
    // the distance between the nearest slot a read touches and the write position (less the
    // offset where the input is written into the past).
    const bool tap = plan.mode == DelayMode::tap;
    const float h = 0.5f * (float) swing.value;
    const float x = (float) (tap ? timeRight.value : timeLeft.value), y = (float) timeRight.value;
    const std::array<float, 4> delays { x * (1.0f + h), y * (1.0f + h), x * (1.0f - h), y * (1.0f - h) };
    const int q = nearest (swingOffset.value);
    int run = steadyRunLength;
    for (size_t k = 0; k < delays.size(); ++k)
    {
        const int nearestSlot = (int) std::floor (RingBuffer::clampDelay (delays[k], 2.0f)) - 1;
        run = std::min (run, nearestSlot);
        // The A lines (the first two) take the input at the offset.
        if (k < 2 && nearestSlot + 3 + q >= 1)
            run = nearestSlot + q >= 1 ? std::min (run, nearestSlot + q) : 0;
    }
    if (tap && plan.tapHeld)
        run = std::min (run, (int) std::floor (RingBuffer::clampDelay ((float) timeLeft.value, 1.0f)) - 1);

    if (run < shortestSteadyRun)
    {
        processFrames (plan, left, right, 0, numSamples);
        return;
    }
    for (int first = 0; first < numSamples; first += run)
        processSteadyRun (plan, left, right, first, std::min (run, numSamples - first));
}

void Delay::processSteadyRun (const BlockPlan& plan, float* left, float* right, int first, int n)
{
    const bool tap = plan.mode == DelayMode::tap;
    const float h = 0.5f * (float) swing.value;
    const float x = (float) (tap ? timeRight.value : timeLeft.value), y = (float) timeRight.value;
    const float delayAL = x * (1.0f + h), delayAR = y * (1.0f + h), delayBL = x * (1.0f - h), delayBR = y * (1.0f - h);
    const float tapTime = (float) timeLeft.value;
    const int q = nearest (swingOffset.value);
    left += first;
    right += first;

    if (linesFilling())
    {
        const auto at = lineALeft.position (first);
        const auto runOf = [n] (Window w) { return Window { w.first, w.end + n }; };
        touch (lineALeft, runOf (cubicWindow (at, delayAL)));
        touch (lineARight, runOf (cubicWindow (at, delayAR)));
        touch (lineBLeft, runOf (cubicWindow (at, delayBL)));
        touch (lineBRight, runOf (cubicWindow (at, delayBR)));
        for (auto* line : { &lineALeft, &lineARight })
            line->touch (at + q, at + q + n);
        for (auto* line : { &lineALeft, &lineARight, &lineBLeft, &lineBRight })
            line->touch (at, at + n);
        if (tap && plan.tapHeld)
        {
            const auto tapAt = tapLeft.position (first);
            for (auto* line : { &tapLeft, &tapRight })
            {
                touch (*line, runOf (linearWindow (tapAt, tapTime)));
                line->touch (tapAt, tapAt + n);
            }
        }
    }

    float aL[steadyRunLength], aR[steadyRunLength], bL[steadyRunLength], bR[steadyRunLength];
    lineALeft.ring.readCubicBlock (delayAL, aL, n);
    lineARight.ring.readCubicBlock (delayAR, aR, n);
    lineBLeft.ring.readCubicBlock (delayBL, bL, n);
    lineBRight.ring.readCubicBlock (delayBR, bR, n);

    for (int k = 0; k < plan.activeBands; ++k)
    {
        const auto band = (size_t) plan.bandOrder[(size_t) k];
        for (int i = 0; i < n; ++i)
        {
            SVF::processSamples (eqLoopALeft[band], eqLoopARight[band], eqLoopBLeft[band], eqLoopBRight[band], aL[i], aR[i], bL[i], bR[i]);
        }
    }
    if (plan.loopEffects)
    {
        for (int i = 0; i < n; ++i)
            loopA.process (aL[i], aR[i], settings.loop, plan.boundShift);
        for (int i = 0; i < n; ++i)
            loopB.process (bL[i], bR[i], settings.loop, plan.boundShift);
    }

    // What goes into the lines: the input at the offset, the feedback at the write position,
    // from the clipped line outputs.
    const float limit = settings.disableClipping ? unclippedLimit : 1.0f;
    float fedA[2][steadyRunLength], pushedB[2][steadyRunLength];
    const float* inA[2] { left, right };
    float mixedIn[2][steadyRunLength];
    const float gL = plan.gainLeft, gR = plan.gainRight;
    const bool pingPong = plan.mode == DelayMode::pingPong;
    for (int i = 0; i < n; ++i)
    {
        aL[i] = std::clamp (aL[i], -limit, limit);
        aR[i] = std::clamp (aR[i], -limit, limit);
        bL[i] = std::clamp (bL[i], -limit, limit);
        bR[i] = std::clamp (bR[i], -limit, limit);
        if (pingPong)
        {
            fedA[0][i] = bR[i] * gL;
            fedA[1][i] = bL[i] * gR;
            pushedB[0][i] = aR[i] * gL;
            pushedB[1][i] = aL[i] * gR;
        }
        else
        {
            fedA[0][i] = bL[i] * gL;
            fedA[1][i] = bR[i] * gR;
            pushedB[0][i] = aL[i] * gL;
            pushedB[1][i] = aR[i] * gR;
        }
    }
    if (pingPong)
    {
        for (int i = 0; i < n; ++i)
        {
            const float mono = (left[i] + right[i]) * pingPongInputGain;
            mixedIn[0][i] = mono * plan.inLeftGain;
            mixedIn[1][i] = mono * plan.inRightGain;
        }
        inA[0] = mixedIn[0];
        inA[1] = mixedIn[1];
    }
    else if (tap)
    {
        if (plan.tapHeld)
        {
            tapLeft.ring.readLinearBlock (tapTime, mixedIn[0], n);
            tapRight.ring.readLinearBlock (tapTime, mixedIn[1], n);
            tapLeft.ring.pushBlock (left, n);
            tapRight.ring.pushBlock (right, n);
        }
        else
        {
            std::fill (mixedIn[0], mixedIn[0] + n, 0.0f);
            std::fill (mixedIn[1], mixedIn[1] + n, 0.0f);
        }
        inA[0] = mixedIn[0];
        inA[1] = mixedIn[1];
    }

    // Per slot, the store that comes first in time replaces and the other adds: with the
    // offset ahead the input comes first, with it behind the feedback.
    int side = 0;
    for (auto* line : { &lineALeft, &lineARight })
    {
        if (q >= 0)
        {
            line->ring.writeRun (inA[side], n, q, false);
            line->ring.feedBlock (fedA[side], n, true);
        }
        else
        {
            line->ring.feedBlock (fedA[side], n, false);
            line->ring.writeRun (inA[side], n, q - n, true);
        }
        ++side;
    }
    lineBLeft.ring.pushBlock (pushedB[0], n);
    lineBRight.ring.pushBlock (pushedB[1], n);

    if (plan.haas)
    {
        for (auto [haas, v] : { std::pair { &haasALeft, aL }, { &haasARight, aR }, { &haasBLeft, bL }, { &haasBRight, bR } })
        {
            // A line of one slot passes the signal and keeps its last sample.
            if (haas->getSize() == 1)
                haas->push (v[n - 1]);
            else
                for (int i = 0; i < n; ++i)
                    v[i] = haas->pushAndReadNext (v[i]);
        }
    }

    for (int i = 0; i < n; ++i)
    {
        left[i] = bL[i] * plan.accentB + aL[i] * plan.accentA;
        right[i] = bR[i] * plan.accentB + aR[i] * plan.accentA;
    }
}

double Delay::tailLengthSeconds (const DelaySettings& settings, double sampleRate, double loopLag, double loopLift, double loopRing,
                                 double level, double input)
{
    const auto rate = (float) sampleRate;
    if (! (rate > 0.0f))
        return 0.0;
    const int L = timeSamples (settings, rate, settings.left), R = timeSamples (settings, rate, settings.right);
    const bool tap = settings.mode == DelayMode::tap;
    const bool pingPong = settings.mode == DelayMode::pingPong || settings.mode == DelayMode::classicPingPong;
    const auto gains = loopGains (settings, L, R);
    // Where the loop shifter's mix is bounded, it gives back the energy that entered it, and the
    // repeats fall over the rounds as if it lifted nothing, while a read may still peak where
    // its halves meet in phase, made up besides. So do a frequency shifter's repeats wherever
    // the shift does not line up with the loop: its halves never meet in phase pass after
    // pass. Where it does, the copies of a repeat meet in phase on every pass and gather into
    // peaks while the energy falls: bounded, the repeats are counted from as high again as the
    // copies gather; unbounded, the lift is counted on every pass, as ever.
    const double shiftLift = settings.loop.shiftMixLift;
    const double around = loopLift / shiftLift, pass = passGain (settings, gains);
    const bool linesUp = shiftLinesUp (settings, rate, L, R);
    const bool boundShift = shiftLift > 1.0 && FeedbackEffects::boundsShift (settings.loop, pass, around);
    const bool shiftApart = settings.loop.frequency && settings.loop.frequencyShiftHz != 0.0f && ! linesUp;
    const bool gathers = boundShift && linesUp;
    const double roundLift = boundShift || shiftApart ? around : loopLift;
    double peakLift = loopLift;
    if (boundShift)
    {
        // Aligned, the copies may gather over as many passes as the longest tail holds, and a
        // tone's gather twice as far, in dB, as its binomial terms alone: +100 Hz at 0.37 s, mix
        // 0.1, after a tone peaked 22 dB above the repeats at mix 0 by the time it fell 80 dB,
        // where the terms reach 11 dB. Elsewhere the copies of a stretch of a repeat still come
        // out at the same place in the loop pass after pass (where the pitch shifter's window
        // puts them), and gather there, but they keep their place, not their phase: half as far,
        // in dB. (Pitch +7 at 0.37 s, mix 0.1, peaked 4.5 dB above the repeats at mix 0, and
        // +333 Hz at 0.25 s, mix 0.5, after a tone was heard 0.9 s past the halves' lift, where
        // copies in phase would reach 12 and 13 dB.)
        const int passes = (int) std::min (10000.0, taillength::capSeconds * rate / std::max (1, tap ? R : std::min (L, R)));
        const double dry = settings.loop.pitchDryGain;
        const double peak = alignedPeak (dry, shiftLift - dry, passes);
        const double gathered = std::max (shiftLift, gathers ? peak * peak : std::sqrt (peak));
        peakLift *= FeedbackEffects::shiftMakeUp (settings.loop, pass, around) * gathered;
    }
    // The bound's credit fades no slower than the loop falls, but for its shortest memory: a
    // read keeps at least what that leaves of the credit of the reads before.
    const double memory = shiftMemory (settings, gains, L, R, around, rate);
    const auto keeps = [&] (double g, double readSamples) { return boundShift ? std::max (g, std::exp (-0.5 * readSamples / memory)) : g; };

    // The echoes of a loop. The lines A and B of a loop take turns, A at the time stretched by
    // half the swing, B at it shortened as much: a round of two reads takes twice the time, and
    // each read adds the modulation and what the loop's stages hold back. Each read passes the
    // loop's stages, which lift it by up to loopLift, and with clipping on it is clamped to
    // full scale after them; the repeats of both lines may reach the output together. The
    // rounds last until that has fallen from `level` to 80 dB below full scale; a loop that
    // does not decay sustains as long as the cap allows.
    const double swing = 0.5 * (double) settings.swing;
    const double perRead = settings.modDepth * rate / modDepthDivisor + loopLag;
    const auto accents = accentGains (settings.accent);
    const double bothLines = (double) accents.a + (double) accents.b;
    // Reads from the first after a long loud input's end until the output is below the floor,
    // for a gain of `roundGain` over two reads, each read lifting by up to `readGain` with a
    // feedback of up to `feedback`. A line holds the input and what the other one feeds back:
    // clipped, at most input + feedback; unclipped, what the loop builds up, at most
    // input / (1 - roundGain).
    const auto readsToFloor = [&] (double roundGain, double readGain, double feedback, double inputGain)
    {
        if (roundGain >= 1.0)
            return std::numeric_limits<double>::infinity();
        const double first = settings.disableClipping ? std::min ((double) unclippedLimit, loopLift * inputGain * input / (1.0 - roundGain))
                                                      : std::min (1.0, loopLift * (inputGain * input + feedback));
        const double rounds = std::floor (taillength::stepsToFloor (roundGain, level * bothLines * first * std::max (1.0, readGain))) + 1.0;
        return 2.0 * rounds;
    };
    double echoes, crossing = 0.0;
    if (pingPong)
    {
        // A loop crosses to the other side and back, a round of both times; its mirror starts
        // on the other side. The mono input is up to sqrt 2 of the input.
        const double fl = std::abs (gains.left), fr = std::abs (gains.right);
        const double round = (double) L + (double) R + std::abs (swing * ((double) L - (double) R)) + 2.0 * perRead;
        if (fl * fr > 0.0)
        {
            const double roundGain = boundShift ? keeps (fl * roundLift, 0.5 * round) * keeps (fr * roundLift, 0.5 * round)
                                                : fl * fr * roundLift * roundLift;
            echoes = 0.5 * readsToFloor (roundGain, std::max (fl, fr) * peakLift, std::max (fl, fr), std::sqrt (2.0)) * round;
        }
        else if (fl > 0.0 || fr > 0.0)
        {
            // One gain held (classic ping-pong) and the other 0: a repeat still crosses once,
            // from the right line A to the left line B where the left gain passes, from the
            // left A to the right B where the right one does, and rings on from there.
            const double first = fl > 0.0 ? R : L, second = fl > 0.0 ? L : R;
            crossing = (1.0 + swing) * first + (1.0 - swing) * second + 2.0 * perRead;
            echoes = crossing;
        }
        else
            echoes = (1.0 + swing) * std::max (L, R) + perRead;
    }
    else
    {
        // Tap repeats at the right time on both sides. Each side of the normal mode repeats at
        // its own time: the shorter one loses as much per second as the longer, but passes the
        // loop effects more often, so either may last longer. Without feedback only line A
        // reads.
        const auto side = [&] (int time, float gain)
        {
            const double f = std::abs ((double) gain), g = keeps (f * roundLift, time + perRead);
            return f > 0.0 ? readsToFloor (g * g, f * peakLift, f, 1.0) * (time + perRead) : (1.0 + swing) * time + perRead;
        };
        echoes = tap ? side (R, settings.feedback) : std::max (side (L, gains.left), side (R, gains.right));
    }

    // A bounded mix may hand a repeat's energy on to the repeats after it for as long as its
    // credit remembers what the halves carried: they may end that much later.
    if (boundShift)
        echoes += MixEnergyBound::lookBackSeconds (rate, shiftPassSamples (settings, L, R)) * rate;

    // The loop's stages ring on after each repeat that passes them, the first at full level
    // after the first line read (the right time in the tap mode, either otherwise), or after a
    // held crossing's second one, which has not fallen. Every later ring starts lower by as
    // much as the repeats have fallen, so none outlasts both that one and the echoes: it
    // counts once.
    const double firstRead = (1.0 + swing) * (tap ? R : std::max (L, R)) + perRead;
    echoes = std::max (echoes, std::max (firstRead, crossing) + loopRing);

    // On its way into the loops the input may wait in the tap (1.5 times the left time), at a
    // feel offset ahead or in the reverse grains; on their way out the repeats wait in the Haas
    // lines. A grain holds its input up to its whole length, and the first repeat is shortened
    // by half of it; in the ping-pong modes the grains of both sides reach both lines.
    double lead = tap ? L : 0;
    int entry = std::max (0, swingOffsetOf (settings, rate, L, R, settings.swing));
    if (settings.reverse)
    {
        const auto [sizeLeft, sizeRight] = reverseSizes (settings, L, R);
        const int reach = pingPong ? std::max (sizeLeft, sizeRight) - std::min (sizeLeft / 2, sizeRight / 2)
                                   : std::max (sizeLeft - sizeLeft / 2, sizeRight - sizeRight / 2);
        entry = std::max (entry, reach + 1);
    }
    lead += entry;
    if (! pingPong)
    {
        // A Haas line of N slots delays by N - 2 samples.
        const float h = settings.haasWidth;
        lead += std::max (0, std::max (haasSlots (-h, rate), haasSlots (h, rate)) - 2);
    }

    return std::min (taillength::capSeconds, (echoes + lead) / rate);
}
