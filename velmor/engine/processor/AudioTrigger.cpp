/*
 * Detects audio triggers sample by sample and keeps the signals in step with the reported latency.
 * The main input is delayed through a look-ahead ring line. The detection signal is band-limited
 * by two filters per channel, fed to one detector per channel, drawn into a shared display and
 * delayed through a monitor line. A hit schedules a countdown one latency plus the offset ahead,
 * which countDown() runs down.
 */
#include "velmor/engine/processor/AudioTrigger.h"

#include "common/dsp/FiniteInput.h"

#include <cmath>

namespace
{

// At 48 kHz this is 192 samples, both the look-ahead delay and the capacity prepare() reserves for
// the lines.
constexpr double triggerLookAheadMs = 4.0;
// The offset parameter is scaled by this: an offset of 0.5 at 48 kHz moves the trigger 0.5 × 4 /
// 1000 × 48000 = 96 samples.
constexpr double triggerOffsetRangeMs = 4.0;
constexpr float detectionFilterQ = 0.707f;

} // namespace

AudioTrigger::AudioTrigger()
{
    leftDetector.prepare (rate);
    rightDetector.prepare (rate);
}

void AudioTrigger::prepare (double sampleRate)
{
    rate = sampleRate;
    const auto lookAheadCapacity = (size_t) latencySamples();
    for (auto* line : { &lookAheadLeft, &lookAheadRight, &monitorLeft, &monitorRight })
        line->reserve (lookAheadCapacity);
    for (auto* filter : { &triggerHighPass[0], &triggerHighPass[1], &triggerLowPass[0], &triggerLowPass[1] })
        filter->resetTo (0.0f);
    leftDetector.prepare (rate);
    rightDetector.prepare (rate);
}

void AudioTrigger::setFilters (float lowCutHz, float highCutHz)
{
    const auto sampleRate = (float) rate;
    for (int channel = 0; channel < 2; ++channel)
    {
        triggerLowPass[(size_t) channel].setLowPass (sampleRate, highCutHz, detectionFilterQ);
        triggerHighPass[(size_t) channel].setHighPass (sampleRate, lowCutHz, detectionFilterQ);
    }
}

int AudioTrigger::latencySamples (double sampleRate)
{
    // Rounded up so the delay covers at least 4 ms: 44.1 kHz gives 176.4, so 177 samples.
    return (int) std::ceil (sampleRate * triggerLookAheadMs / 1000.0);
}

void AudioTrigger::resizeLines (bool audioMode, int reportedLatency)
{
    // The lines' capacity is reserved by prepare, so resizing them here allocates nothing.
    const auto lookAhead = audioMode ? latencySamples() : 0;
    // Outside audio mode the look-ahead lines have length 0, which makes delayMainSignal leave the
    // block as it is.
    lookAheadLeft.resize ((size_t) lookAhead, 0.0f);
    lookAheadRight.resize ((size_t) lookAhead, 0.0f);
    monitorLeft.resize ((size_t) reportedLatency, 0.0f);
    monitorRight.resize ((size_t) reportedLatency, 0.0f);
    lookAheadWritePos = 0;
    monitorWritePos = 0;
}

void AudioTrigger::delayMainSignal (juce::AudioBuffer<float>& buffer, int mainIn, int numSamples)
{
    // The whole reported latency: with the host's delay compensation the envelope restart,
    // scheduled one latency after the detecting sample, then lands on the transient.
    const auto length = (int) lookAheadLeft.size();
    if (length == 0)
        return;
    auto* left = buffer.getWritePointer (0);
    auto* right = mainIn > 1 ? buffer.getWritePointer (1) : nullptr;
    // Whichever path hands the block in (processBlock, or the host's bypass), a NaN or an
    // infinity enters the line as silence: the line would hand it back a latency later, past
    // any cleaning of that later block.
    finiteOrSilence (left, left, numSamples);
    if (right != nullptr)
        finiteOrSilence (right, right, numSamples);
    auto w = lookAheadWritePos;
    for (int i = 0; i < numSamples; ++i)
    {
        // One swap reads the sample stored length writes ago and stores the new one: with length
        // 192, a sample written at w comes out when w comes round again, 192 samples later.
        std::swap (left[i], lookAheadLeft[(size_t) w]);
        if (right != nullptr)
            std::swap (right[i], lookAheadRight[(size_t) w]);
        w = (w + 1) % length;
    }
    lookAheadWritePos = w;
}

AudioTrigger::Input AudioTrigger::detectionInput (const juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& dry,
                                                  int mainIn, int sidechainIn, bool useSidechain)
{
    if (! useSidechain)
        return { dry.getReadPointer (0), dry.getReadPointer (1) };
    // Sidechain channels follow the main inputs in the buffer. A mono sidechain feeds both sides,
    // and no sidechain gives null, which detect reads as silence.
    const auto* left = sidechainIn > 0 ? buffer.getReadPointer (mainIn) : nullptr;
    return { left, sidechainIn > 1 ? buffer.getReadPointer (mainIn + 1) : left };
}

void AudioTrigger::detect (Input input, juce::AudioBuffer<float>& output, int numOutputs, int numSamples,
                           const Detection& detection, Display& display)
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto [left, right] = filter (input.left != nullptr ? input.left[i] : 0.0f,
                                           input.right != nullptr ? input.right[i] : 0.0f, detection);
        const auto hit = findHit (left, right, i, detection);
        drawColumn (display, left, right, hit);

        // The main signal is already delayed by the latency; the monitored detection signal
        // takes the same delay through its own line.
        const auto [monitoredL, monitoredR] = delayForMonitor (left, right);
        // The monitor line advances on every sample whether monitored or not, so turning
        // monitoring on plays a line that is already in step.
        if (detection.monitored)
        {
            output.setSample (0, i, monitoredL);
            for (int channel = 1; channel < numOutputs; ++channel)
                output.setSample (channel, i, monitoredR);
        }
    }
}

std::pair<float, float> AudioTrigger::filter (float left, float right, const Detection& detection)
{
    // A cut at the end of its range (low cut at or below 20 Hz, high cut at 20 kHz or more) skips
    // its filters, whose state then stays untouched.
    if (detection.lowCutHz > 20.0f)
    {
        left = triggerHighPass[0].process (left);
        right = triggerHighPass[1].process (right);
    }
    if (detection.highCutHz < 20000.0f)
    {
        left = triggerLowPass[0].process (left);
        right = triggerLowPass[1].process (right);
    }
    return { left, right };
}

bool AudioTrigger::findHit (float left, float right, int sample, const Detection& detection)
{
    auto leftFired = leftDetector.process (detection.algorithm, left, detection.threshold, detection.sensitivity);
    // With ||, the right detector is not run on a sample where the left one fired.
    const auto hit = leftFired || rightDetector.process (detection.algorithm, right, detection.threshold, detection.sensitivity);
    if (hit)
    {
        leftDetector.startHoldOff();
        rightDetector.startHoldOff();
        const auto offset = detection.offset != nullptr ? detection.offset->load (std::memory_order_relaxed) : 0.0f;
        const auto offsetSamples = (int) (offset * triggerOffsetRangeMs / 1000.0 * rate);
        // The countdown is measured from the block's start, hence the added sample index: latency
        // 192, offset 96 and sample 10 give 298. A negative sum of latency and offset is clamped
        // to 0.
        audioTriggerCountdown = sample + juce::jmax (0, detection.latency + offsetSamples);
        lastHitLevel = std::abs (leftFired ? left : right);
    }
    return hit;
}

void AudioTrigger::drawColumn (Display& display, float left, float right, bool hit) const
{
    const auto columns = (float) display.columnCount;
    auto position = display.position.load (std::memory_order_relaxed) + display.step;
    if (position >= columns)
        position -= columns;
    const auto column = juce::jlimit (0, (int) columns - 1, (int) position);
    auto& cell = display.columns[column];
    // Entering a new column starts it from zero; further samples in the same column keep its peak.
    if (column != display.lastColumn)
        cell.store (0.0f, std::memory_order_relaxed);
    display.lastColumn = column;
    auto shown = juce::jmax (std::abs (left), std::abs (right));
    // A cell at or above hitMark marks the column as hit, so every later sample in that column
    // stays lifted by hitMark.
    if (hit || cell.load (std::memory_order_relaxed) >= hitMark)
        shown = juce::jmax (lastHitLevel + hitMark, shown + hitMark);
    cell.store (juce::jmax (cell.load (std::memory_order_relaxed), shown), std::memory_order_relaxed);
    display.position.store (position, std::memory_order_relaxed);
}

std::pair<float, float> AudioTrigger::delayForMonitor (float left, float right)
{
    const auto length = (int) monitorLeft.size();
    // The same swap ring as the main line, sized to the reported latency, so the monitored signal
    // comes out aligned with the delayed main signal.
    if (length > 0)
    {
        std::swap (left, monitorLeft[(size_t) monitorWritePos]);
        std::swap (right, monitorRight[(size_t) monitorWritePos]);
        monitorWritePos = (monitorWritePos + 1) % length;
    }
    return { left, right };
}

void AudioTrigger::countDown() noexcept
{
    if (audioTriggerCountdown > -1)
        --audioTriggerCountdown;
}

void AudioTrigger::resetForPlayback()
{
    audioTriggerCountdown = -1;
    leftDetector.prepare (rate);
    rightDetector.prepare (rate);
}
