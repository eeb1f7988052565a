#include "support/ProcessorSignals.h"
#include "velmor/engine/processor/AudioTrigger.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace
{

constexpr int blockSize = 64;

// 0.9 on both channels from `at` on for 200 samples, silence elsewhere.
using testsupport::burst;

struct Run
{
    std::vector<int> hits;          // samples where the per-sample pass sees a hit
    juce::AudioBuffer<float> output; // what the pass wrote to the output (the monitor)
};

// The detection pass on the whole input in blocks, then the per-sample pass's hit test and
// count-down, as the processor runs them.
Run runInBlocks (AudioTrigger& trigger, const juce::AudioBuffer<float>& input, const AudioTrigger::Detection& detection,
                 AudioTrigger::Display& display)
{
    Run run;
    run.output.setSize (2, input.getNumSamples());
    run.output.clear();
    juce::AudioBuffer<float> block (2, blockSize);
    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        block.clear();
        const AudioTrigger::Input in { input.getReadPointer (0, start), input.getReadPointer (1, start) };
        trigger.detect (in, block, 2, blockSize, detection, display);
        for (int i = 0; i < blockSize; ++i)
        {
            if (trigger.isHit())
                run.hits.push_back (start + i);
            trigger.countDown();
        }
        for (int c = 0; c < 2; ++c)
            run.output.copyFrom (c, start, block, c, 0, blockSize);
    }
    return run;
}

struct DisplayArea
{
    std::array<std::atomic<float>, 4> columns {};
    std::atomic<float> position { 0.0f };
    int lastColumn = 0;
    // 1/1024 column per sample: positions are exact in float.
    AudioTrigger::Display display { columns.data(), 4, position, lastColumn, 1.0f / 1024.0f };
};

// A trigger in Audio mode at 48 kHz: lines and latency of 192 samples, and detection settings
// under which the burst's first sample fires ("sense" 0.9: sensitivity (1 - 0.9)^2 = 0.01).
struct TriggerAt48k
{
    explicit TriggerAt48k (float offsetValue = 0.0f) : offset (offsetValue)
    {
        trigger.prepare (48000.0);
        trigger.resizeLines (true, 192);
        detection.threshold = 0.5f;
        detection.sensitivity = 0.01f;
        detection.latency = 192;
        detection.offset = &offset;
    }

    Run detectAll (const juce::AudioBuffer<float>& input) { return runInBlocks (trigger, input, detection, area.display); }

    AudioTrigger trigger;
    std::atomic<float> offset;
    AudioTrigger::Detection detection;
    DisplayArea area;
};

TEST (AudioTrigger, LinesHoldTheLatencyInAudioModeOnly)
{
    // ceil (rate x 4 ms): 176.4 -> 177, 192, 384.
    EXPECT_EQ (AudioTrigger::latencySamples (44100.0), 177);
    EXPECT_EQ (AudioTrigger::latencySamples (48000.0), 192);
    EXPECT_EQ (AudioTrigger::latencySamples (96000.0), 384);

    AudioTrigger trigger;
    trigger.prepare (48000.0);
    trigger.resizeLines (true, 192);
    EXPECT_EQ (trigger.lookAheadLength(), 192);
    EXPECT_EQ (trigger.monitorLength(), 192);
    trigger.resizeLines (false, 0);
    EXPECT_EQ (trigger.lookAheadLength(), 0);
    EXPECT_EQ (trigger.monitorLength(), 0);

    trigger.prepare (44100.0);
    trigger.resizeLines (true, 177);
    EXPECT_EQ (trigger.lookAheadLength(), 177);
    EXPECT_EQ (trigger.monitorLength(), 177);
}

TEST (AudioTrigger, HitLandsOneLatencyAfterDetectionMovedByTheOffset)
{
    // Detected at sample 1000; the hit comes 192 + trunc (offset x 4 ms x 48 kHz) later:
    // offset 0 -> 192, -1 -> 0, 1 -> 384, 0.5 -> 288, -0.5 -> 96.
    struct Case
    {
        float offset;
        int hitSample;
    };
    for (const auto& c : { Case { 0.0f, 1192 }, Case { -1.0f, 1000 }, Case { 1.0f, 1384 }, Case { 0.5f, 1288 },
                           Case { -0.5f, 1096 } })
    {
        TriggerAt48k at48k (c.offset);
        EXPECT_EQ (at48k.detectAll (burst (4096, 1000)).hits, std::vector<int> { c.hitSample }) << c.offset;
        EXPECT_EQ (at48k.trigger.hitLevel(), 0.9f);
    }
}

TEST (AudioTrigger, ResetForPlaybackDropsAPendingHit)
{
    // The burst at 30 of a 64-sample block schedules the hit for sample 222.
    TriggerAt48k at48k;
    const auto input = burst (blockSize, 30);
    juce::AudioBuffer<float> block (2, blockSize);
    at48k.trigger.detect ({ input.getReadPointer (0), input.getReadPointer (1) }, block, 2, blockSize, at48k.detection,
                          at48k.area.display);
    at48k.trigger.resetForPlayback();
    for (int i = 0; i < 400; ++i)
    {
        EXPECT_FALSE (at48k.trigger.isHit()) << i;
        at48k.trigger.countDown();
    }
}

TEST (AudioTrigger, MonitoredDetectionSignalLeavesAfterTheMonitorLine)
{
    // 0.5 at sample 100 (below the threshold: no hit) comes out 192 samples later on the left,
    // the right channel carries the detection signal's right side (silence).
    TriggerAt48k at48k;
    at48k.detection.monitored = true;
    juce::AudioBuffer<float> input (2, 1024);
    input.clear();
    input.setSample (0, 100, 0.5f);
    const auto run = at48k.detectAll (input);
    EXPECT_TRUE (run.hits.empty());
    for (int i = 0; i < 1024; ++i)
    {
        ASSERT_EQ (run.output.getSample (0, i), i == 292 ? 0.5f : 0.0f) << i;
        ASSERT_EQ (run.output.getSample (1, i), 0.0f) << i;
    }

    // Unmonitored, the pass leaves the output alone.
    at48k.detection.monitored = false;
    const auto quiet = at48k.detectAll (input);
    EXPECT_EQ (quiet.output.getMagnitude (0, 1024), 0.0f);
}

// Impulses of 1 at 10 on both channels, and whatever `addToFirstBlock` puts beside them, through
// the main signal's look-ahead line in blocks of 64: the first 512 samples out of it.
juce::AudioBuffer<float> delayImpulses (bool audioMode, int mainIn, const std::function<void (juce::AudioBuffer<float>&)>& addToFirstBlock)
{
    AudioTrigger trigger;
    trigger.prepare (48000.0);
    trigger.resizeLines (audioMode, audioMode ? 192 : 0);
    juce::AudioBuffer<float> output (2, 512), block (2, blockSize);
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        block.clear();
        if (start == 0)
        {
            block.setSample (0, 10, 1.0f);
            block.setSample (1, 10, 1.0f);
            addToFirstBlock (block);
        }
        trigger.delayMainSignal (block, mainIn, blockSize);
        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, start, block, channel, 0, blockSize);
    }
    return output;
}

TEST (AudioTrigger, LookAheadDelaysTheMainSignalByItsLength)
{
    struct Case
    {
        bool audioMode;
        int mainIn, expectedLeft, expectedRight;
    };
    // 192 samples later in Audio mode (the right channel only with a second input channel),
    // untouched otherwise.
    for (const auto& c : { Case { true, 2, 202, 202 }, Case { true, 1, 202, 10 }, Case { false, 2, 10, 10 } })
    {
        const auto output = delayImpulses (c.audioMode, c.mainIn, [] (juce::AudioBuffer<float>&) {});
        std::vector<int> left, right;
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            if (output.getSample (0, i) != 0.0f)
                left.push_back (i);
            if (output.getSample (1, i) != 0.0f)
                right.push_back (i);
        }
        EXPECT_EQ (left, std::vector<int> { c.expectedLeft }) << c.audioMode << " " << c.mainIn;
        EXPECT_EQ (right, std::vector<int> { c.expectedRight }) << c.audioMode << " " << c.mainIn;
    }
}

TEST (AudioTrigger, TheLookAheadLineTakesASampleThatIsNotFiniteAsSilence)
{
    struct Case
    {
        int channel, at;
        float value;
    };
    // A bad sample first or last in the first block, on either channel: after the 192-sample
    // line the impulses come out alone, and the bad sample as silence, whoever handed the block
    // in (the line cleans nothing it does not take).
    const auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const auto& c : { Case { 0, 63, nan }, Case { 1, 63, inf }, Case { 0, 0, -inf }, Case { 1, 0, nan } })
    {
        const auto output = delayImpulses (true, 2, [&c] (juce::AudioBuffer<float>& block) { block.setSample (c.channel, c.at, c.value); });
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (channel, i), i == 202 ? 1.0f : 0.0f)
                    << c.channel << " " << c.at << " " << c.value << ": " << channel << " " << i;
    }
}

TEST (AudioTrigger, DetectionInputIsTheDrySignalOrTheSidechain)
{
    // Buffer channels: main 0, 1, sidechain 2, 3.
    juce::AudioBuffer<float> buffer (4, 8), dry (2, 8);
    struct Case
    {
        bool useSidechain;
        int sidechainIn;
        const float* left;
        const float* right;
    };
    for (const auto& c : { Case { false, 2, dry.getReadPointer (0), dry.getReadPointer (1) },
                           Case { true, 2, buffer.getReadPointer (2), buffer.getReadPointer (3) },
                           Case { true, 1, buffer.getReadPointer (2), buffer.getReadPointer (2) },
                           Case { true, 0, nullptr, nullptr } })
    {
        const auto input = AudioTrigger::detectionInput (buffer, dry, 2, c.sidechainIn, c.useSidechain);
        EXPECT_EQ (input.left, c.left) << c.useSidechain << " " << c.sidechainIn;
        EXPECT_EQ (input.right, c.right) << c.useSidechain << " " << c.sidechainIn;
    }
}

TEST (AudioTrigger, SilentInputDetectsNothing)
{
    TriggerAt48k at48k;
    juce::AudioBuffer<float> block (2, blockSize);
    for (int n = 0; n < 20; ++n)
    {
        at48k.trigger.detect ({ nullptr, nullptr }, block, 2, blockSize, at48k.detection, at48k.area.display);
        for (int i = 0; i < blockSize; ++i)
        {
            EXPECT_FALSE (at48k.trigger.isHit());
            at48k.trigger.countDown();
        }
    }
}

TEST (AudioTrigger, DisplayMarksTheHitColumnAndClearsColumnsItEnters)
{
    // At 1/1024 column per sample, sample k writes column floor ((k + 1) / 1024): the burst
    // from sample 1023 on lies in column 1, which holds the hit level plus the mark (10.9).
    // Column 0 saw only silence; column 2 is cleared when the pass enters it at sample 2047.
    TriggerAt48k at48k;
    auto& area = at48k.area;
    area.columns[2] = 5.0f;
    at48k.detectAll (burst (3008, 1023));
    EXPECT_EQ (area.columns[0].load(), 0.0f);
    EXPECT_EQ (area.columns[1].load(), 0.9f + AudioTrigger::hitMark);
    EXPECT_EQ (area.columns[2].load(), 0.0f);
    EXPECT_EQ (area.lastColumn, 2);
    EXPECT_EQ (area.position.load(), 3008.0f / 1024.0f);
}

} // namespace
