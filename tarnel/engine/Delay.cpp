#include "tarnel/engine/Delay.h"

#include "tarnel/engine/HostTempo.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double initialLineSeconds = 6.0;
constexpr float haasMaxMs = 25.0f;
// The modulation depth reaches at most sampleRate / 500 samples: 2 ms.
constexpr float modDepthDivisor = 500.0f;
// The swing stretches a line to at most 1.5 times its time (h = 0.5 swing, |swing| <= 1).
constexpr double maxSwingStretch = 1.5;
// The feel offset is at most a sixteenth note at the slowest accepted tempo.
constexpr double maxFeelSeconds = 0.25 * HostTempo::slowestSecondsPerBeat;
// Slots a Catmull-Rom read needs around its point, plus one for the shortest read.
constexpr int readMargin = 4;
constexpr float tailFloorGain = 0.0001f; // 80 dB down
constexpr double tailCapSeconds = 60.0;
constexpr double tailSafetyFactor = 1.25;
constexpr float pingPongInputGain = 0.70710677f;
// With clipping switched off a loop gain above 1 still has to stay finite: this bound sits far
// above full scale (+36 dB), out of the way of any loop that does not run away.
constexpr float unclippedLimit = 64.0f;
constexpr float twoPi = 6.2831855f;

struct Limits
{
    int lineCapacity, maxTime, haasLength;
};

Limits limitsFor (double rate)
{
    const int lineCapacity = (int) std::ceil (Delay::lineSeconds * rate);
    const int room = (int) std::ceil (maxFeelSeconds * rate) + (int) std::ceil (rate / modDepthDivisor) + readMargin;
    const int maxTime = std::max (1, (int) std::floor ((lineCapacity - room) / maxSwingStretch));
    const int haasLength = std::max (1, (int) std::ceil (haasMaxMs * rate / 1000.0));
    return { lineCapacity, maxTime, haasLength };
}

int nearest (double x)
{
    return (int) std::round (x);
}

int ceilToInt (float x)
{
    return (int) std::ceil (x);
}

void resizeWithin (RingBuffer& buffer, int n)
{
    buffer.resize (std::min (n, buffer.getCapacity()));
}

void growWithin (RingBuffer& buffer, int n)
{
    if (buffer.getSize() < n)
        resizeWithin (buffer, n);
}
} // namespace

Delay::Delay()
{
    updateDecayEq (decayBands);
}

void Delay::reserve (double maxSampleRate)
{
    const auto limits = limitsFor (maxSampleRate);
    for (auto* line : { &lineALeft, &lineARight, &lineBLeft, &lineBRight })
        line->reserve (limits.lineCapacity);
    for (auto* tap : { &tapLeft, &tapRight })
        tap->reserve (limits.maxTime + 1);
    for (auto* haas : { &haasALeft, &haasARight, &haasBLeft, &haasBRight })
        haas->reserve (limits.haasLength);
    // The reverse buffers hold two grains of the longest (unswung) time.
    reverseLeft.reserve (2 * limits.maxTime + 2);
    reverseRight.reserve (2 * limits.maxTime + 2);
    reservedRate = maxSampleRate;
}

void Delay::prepare (double newSampleRate)
{
    if (newSampleRate > reservedRate)
        reserve (newSampleRate);

    sampleRate = (float) newSampleRate;
    inverseSampleRate = 1.0f / sampleRate;
    publishedSampleRate.store (sampleRate, std::memory_order_relaxed);
    const auto limits = limitsFor (sampleRate);
    maxTimeSamples = limits.maxTime;

    for (auto* glide : { &timeLeft, &timeRight, &swing, &swingOffset, &modDepth })
        glide->setTimeConstant (sampleRate);

    for (auto* line : { &lineALeft, &lineARight, &lineBLeft, &lineBRight })
        resizeWithin (*line, std::max (1, (int) (initialLineSeconds * sampleRate)));
    for (auto* haas : { &haasALeft, &haasARight, &haasBLeft, &haasBRight })
        resizeWithin (*haas, limits.haasLength);

    // A change of rate (the loop moving to the oversampled path and back) retunes the loop
    // filters and effects at once, not at the next parameter change.
    updateDecayEq (decayBands);
    loopA.prepare (sampleRate);
    loopB.prepare (sampleRate);
    clear();
}

void Delay::clear()
{
    for (auto* buffer : { &tapLeft, &tapRight, &lineALeft, &lineARight, &lineBLeft, &lineBRight,
                          &haasALeft, &haasARight, &haasBLeft, &haasBRight })
        buffer->clear();

    const auto times = getDelayTimes();
    timeLeft.value = times.left;
    timeRight.value = times.right;
    swingOffset.value = getSwingOffset (times.left, times.right, settings.swing);
    swing.value = settings.swing;

    reverseLeft.clear();
    reverseRight.clear();

    for (auto* filters : { &eqLoopALeft, &eqLoopARight, &eqLoopBLeft, &eqLoopBRight })
        for (auto& filter : *filters)
            filter.reset (0.0f);
    loopA.clear();
    loopB.clear();
}

void Delay::setSettings (const DelaySettings& newSettings)
{
    const bool reverseChanged = newSettings.reverse != settings.reverse;
    settings = newSettings;
    if (reverseChanged)
        clear();
}

void Delay::updateDecayEq (const std::array<EQBand, 4>& bands)
{
    decayBands = bands;
    for (size_t b = 0; b < bands.size(); ++b)
    {
        EQBand band = bands[b];
        if (band.gain > 1.0f)
            band.gain = (band.gain - 1.0f) * 0.25f + 1.0f;
        eqLoopALeft[b].setFromBand (band, sampleRate);
        eqLoopARight[b].copySettingsFrom (eqLoopALeft[b]);
        eqLoopBLeft[b].copySettingsFrom (eqLoopALeft[b]);
        eqLoopBRight[b].copySettingsFrom (eqLoopALeft[b]);
    }
}

void Delay::updateEffects (const FeedbackEffects::Settings& effects)
{
    loopA.setParameters (effects);
    loopB.setParameters (effects);
}

void Delay::syncPhasers (double seconds) noexcept
{
    loopA.syncToPosition (seconds);
    loopB.syncToPosition (seconds);
}

double Delay::effectiveSecondsPerBeat() const
{
    const double spb = settings.secondsPerBeat;
    if (! (spb > 0.0))
        return 0.25;
    // The line room for the feel offset assumes a tempo the host tempo filter accepts.
    return std::clamp (spb, HostTempo::fastestSecondsPerBeat, HostTempo::slowestSecondsPerBeat);
}

int Delay::toTimeSamples (double samples) const
{
    // A NaN lands on 1 sample.
    return samples > 1.0 ? (int) std::min (samples, (double) maxTimeSamples) : 1;
}

int Delay::syncedTimeInSamples (int division, DelaySync sync) const
{
    const double beats = syncedBeats (division, (int) sync, delayDivisionCount);
    return toTimeSamples (std::ceil (beats * effectiveSecondsPerBeat() * sampleRate));
}

Delay::Times Delay::getDelayTimes()
{
    const auto timeOf = [this] (const DelayTime& time, std::atomic<int>& synced)
    {
        if (time.sync == DelaySync::rateHz)
            return toTimeSamples (std::ceil (time.freeSeconds * sampleRate));
        const int t = syncedTimeInSamples (time.division, time.sync);
        synced.store (t, std::memory_order_relaxed);
        return t;
    };
    return { timeOf (settings.left, syncedLeft), timeOf (settings.right, syncedRight) };
}

int Delay::getSwingOffset (int left, int right, float swingAmount) const
{
    const int base = settings.mode == DelayMode::tap ? right : std::min (left, right);
    int limit = base + nearest (swingAmount * 0.5 * base);
    limit += limit > 0 ? -1 : (limit < 0 ? 1 : 0);
    const double feelSamples = effectiveSecondsPerBeat() * 0.25 * settings.feel * sampleRate;
    // Clamped before the conversion, which leaves the rounded result unchanged.
    const int f = nearest (std::clamp (feelSamples, -(double) std::abs (limit) - 1.0, (double) std::abs (limit) + 1.0));
    return limit >= f ? std::max (f, -limit) : limit;
}

void Delay::growLines (int samples)
{
    for (auto* line : { &lineALeft, &lineARight, &lineBLeft, &lineBRight })
        growWithin (*line, samples);
}

Delay::BlockPlan Delay::planBlock()
{
    BlockPlan plan {};
    const DelayMode mode = settings.mode;
    const bool tap = mode == DelayMode::tap;
    plan.mode = mode == DelayMode::classicPingPong ? DelayMode::pingPong : mode;
    const auto times = getDelayTimes();
    const int L = times.left, R = times.right;
    plan.times = times;

    const float fb = settings.feedback;
    const float sign = fb < 0.0f ? -1.0f : 1.0f;
    const float p = settings.pipoWidth;
    plan.inLeftGain = p > 0.0f ? 1.0f - p : 1.0f;
    plan.inRightGain = p < 0.0f ? 1.0f + p : 1.0f;
    const float w = settings.swing;
    const float a = settings.accent;
    plan.accentA = a < 0.0f ? 1.0f + 0.5f * a : 1.0f;
    plan.accentB = a > 0.0f ? 1.0f - 0.5f * a : 1.0f;
    plan.offset = getSwingOffset (L, R, w);

    plan.haas = plan.mode != DelayMode::pingPong;
    if (plan.haas)
    {
        const float h = settings.haasWidth;
        const int hl = h < 0.0f ? ceilToInt (-h * haasMaxMs * sampleRate / 1000.0f) : 0;
        const int hr = h > 0.0f ? ceilToInt (h * haasMaxMs * sampleRate / 1000.0f) : 0;
        resizeWithin (haasALeft, hl);
        resizeWithin (haasBLeft, hl);
        resizeWithin (haasARight, hr);
        resizeWithin (haasBRight, hr);
    }

    // The shorter side gets the gain that decays as fast per second as the longer one.
    const float magnitude = std::abs (fb);
    const float ratio = tap ? 1.0f : (float) L / (float) R;
    float gainLeft = magnitude, gainRight = magnitude;
    if (L < R)
        gainLeft = std::pow (magnitude, ratio);
    else
        gainRight = std::pow (magnitude, 1.0f / ratio);
    gainLeft *= sign;
    gainRight *= sign;
    if (mode == DelayMode::classicPingPong)
    {
        if (p >= 0.0f)
            gainLeft = 1.0f;
        else
            gainRight = 1.0f;
    }
    plan.gainLeft = gainLeft;
    plan.gainRight = gainRight;

    const float w2 = std::abs (w) * 0.5f;
    const float shortenedRight = (float) R * (1.0f - w2), shortenedLeft = (float) L * (1.0f - w2);
    const float base = tap ? shortenedRight + (float) plan.offset
                           : std::min (shortenedRight + (float) plan.offset, shortenedLeft + (float) plan.offset);
    plan.depthTarget = std::min (0.5f * base, sampleRate / modDepthDivisor) * settings.modDepth;
    plan.modStep = settings.modRate * inverseSampleRate;

    // Lines grow for the longer time stretched by swing, the feel offset and the modulation,
    // so no read or offset write wraps onto a slot of another repeat. They never shrink.
    if (tap)
    {
        growWithin (tapLeft, ceilToInt ((float) L));
        growWithin (tapRight, ceilToInt ((float) L));
    }
    growLines (ceilToInt ((float) (maxSwingStretch * std::max (L, R))) + std::abs (plan.offset)
               + ceilToInt (sampleRate / modDepthDivisor) + readMargin);

    if (settings.reverse)
    {
        reverseLeft.setSize (ceilToInt (2.0f * (tap ? shortenedRight : shortenedLeft)));
        reverseRight.setSize (ceilToInt (2.0f * shortenedRight));
        plan.reverseHalfLeft = reverseLeft.getSize() / 2;
        plan.reverseHalfRight = reverseRight.getSize() / 2;
    }

    // Tail figures: the period the repeats follow and the gain per period. Each side of the
    // normal mode decays as fast per second as the other, so the longer time with |fb| speaks
    // for both. Tap repeats at the right time after one input tap of the left time. A
    // ping-pong loop crosses to the other side and back in both times, passing both gains.
    double period = std::max (L, R);
    float periodGain = magnitude;
    if (tap)
        period = R;
    else if (plan.mode == DelayMode::pingPong)
    {
        period = (double) L + (double) R;
        periodGain = std::abs (gainLeft * gainRight);
    }
    tailLength.store ((int) std::ceil (maxSwingStretch * period), std::memory_order_relaxed);
    tapLength.store (tap ? ceilToInt ((float) (maxSwingStretch * L)) : 0, std::memory_order_relaxed);
    tailGain.store (periodGain, std::memory_order_relaxed);
    return plan;
}

void Delay::readReverse (float& left, float& right)
{
    left = reverseLeft.process (left);
    right = reverseRight.process (right);
}

void Delay::process (float* left, float* right, int numSamples)
{
    if (numSamples <= 0)
        return;
    if (reservedRate <= 0.0)
    {
        // Not prepared: no lines to read yet.
        std::fill (left, left + numSamples, 0.0f);
        std::fill (right, right + numSamples, 0.0f);
        return;
    }
    const auto plan = planBlock();
    for (int i = 0; i < numSamples; ++i)
        processFrame (plan, left[i], right[i]);
}

void Delay::processFrame (const BlockPlan& plan, float& left, float& right)
{
    modDepth.step (plan.depthTarget);
    float m = 0.0f;
    if (modDepth.value > 1e-6)
    {
        modPhase += plan.modStep;
        if (modPhase > 1.0f)
            modPhase -= 1.0f;
        m = std::sin (twoPi * modPhase) * (float) modDepth.value;
    }

    timeLeft.step (plan.times.left);
    timeRight.step (plan.times.right);
    swing.step (settings.swing);
    swingOffset.step (plan.offset);
    const int q = nearest (swingOffset.value);
    int qLeft = q, qRight = q;

    float inLeft = left, inRight = right;
    if (settings.reverse)
    {
        readReverse (inLeft, inRight);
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
    float aL = lineALeft.readCubic (x * (1.0f + h) + m);
    float aR = lineARight.readCubic (y * (1.0f + h) + m);
    float bL = lineBLeft.readCubic (x * (1.0f - h) + m);
    float bR = lineBRight.readCubic (y * (1.0f - h) + m);

    for (size_t band = 0; band < eqLoopALeft.size(); ++band)
    {
        aL = eqLoopALeft[band].processSample (aL);
        aR = eqLoopARight[band].processSample (aR);
        bL = eqLoopBLeft[band].processSample (bL);
        bR = eqLoopBRight[band].processSample (bR);
    }
    loopA.process (aL, aR, settings.loop);
    loopB.process (bL, bR, settings.loop);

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
        lineALeft.writeAtOffset (mono * plan.inLeftGain, qLeft);
        lineARight.writeAtOffset (mono * plan.inRightGain, qRight);
        lineALeft.feed (bR * gL, qLeft);
        lineARight.feed (bL * gR, qRight);
        lineBLeft.push (aR * gL);
        lineBRight.push (aL * gR);
    }
    else
    {
        if (tap)
        {
            // The input enters the loops after the left time; the repeats follow the right one.
            const float tapTime = (float) timeLeft.value;
            const float tappedLeft = tapLeft.readLinear (tapTime);
            const float tappedRight = tapRight.readLinear (tapTime);
            tapLeft.push (inLeft);
            tapRight.push (inRight);
            inLeft = tappedLeft;
            inRight = tappedRight;
        }
        lineALeft.writeAtOffset (inLeft, qLeft);
        lineARight.writeAtOffset (inRight, qRight);
        lineALeft.feed (bL * gL, qLeft);
        lineARight.feed (bR * gR, qRight);
        lineBLeft.push (aL * gL);
        lineBRight.push (aR * gR);

        aL = haasALeft.pushAndReadNext (aL);
        aR = haasARight.pushAndReadNext (aR);
        bL = haasBLeft.pushAndReadNext (bL);
        bR = haasBRight.pushAndReadNext (bR);
    }

    left = bL * plan.accentB + aL * plan.accentA;
    right = bR * plan.accentB + aR * plan.accentA;
}

double Delay::getTailLengthSeconds() const
{
    const int repeatLength = tailLength.load (std::memory_order_relaxed);
    const float rate = publishedSampleRate.load (std::memory_order_relaxed);
    if (repeatLength <= 0 || ! (rate > 0.0f))
        return 0.0;
    const double t = repeatLength / (double) rate;
    const double g = tailGain.load (std::memory_order_relaxed);
    if (! (g > 0.0))
        return t;
    // A loop that does not decay sustains as long as the cap allows.
    if (g >= 1.0)
        return tailCapSeconds;
    const double repeats = std::max (1.0, std::log ((double) tailFloorGain) / std::log (g));
    const double tapSeconds = tapLength.load (std::memory_order_relaxed) / (double) rate;
    return std::min (tailCapSeconds, repeats * t * tailSafetyFactor + tapSeconds);
}
