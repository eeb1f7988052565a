#pragma once

#include "common/dsp/DetectorBiquad.h"
#include "velmor/engine/TransientDetector.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <utility>
#include <vector>

// The audio trigger: the detection pass that finds transients in the dry input or the
// sidechain, band-limited by its own filters, and schedules the envelope restart one latency
// after each (moved by "offset" up to 4 ms either way); the look-ahead line that delays the
// main signal by that latency, so that under the host's delay compensation the restart lands
// on the transient; and the monitor line that gives the detection signal the same delay for
// listening to it.
//
// Threads: audio side only (processBlock, or the constructor, prepare and the parameter
// refresh while no block runs). prepare reserves the lines for its sample rate, so resizing
// them on a change of trigger mode or a transport start allocates nothing. The trigger display
// the pass draws is the editor's: this pass is the one writer of its columns and position
// (relaxed atomics), the editor's timer reads them.
class AudioTrigger
{
public:
    // The detection signal: left and right, either of them null for silence.
    struct Input
    {
        const float* left;
        const float* right;
    };

    // What a block's detection pass works with.
    struct Detection
    {
        int algorithm = TransientDetector::simple;
        float threshold = 0.5f, sensitivity = 0.25f, lowCutHz = 20.0f, highCutHz = 20000.0f;
        bool monitored = false; // the output carries the delayed detection signal
        int latency = 0;        // the reported latency, in samples
        const std::atomic<float>* offset = nullptr; // "offset" (-1..1), read at each hit
    };

    // The trigger display: columnCount columns in use, the position in columns, the column
    // written last, and the columns per sample.
    struct Display
    {
        std::atomic<float>* columns;
        int columnCount;
        std::atomic<float>& position;
        int& lastColumn;
        float step;
    };

    // A display column that saw a hit holds the hit's level plus this mark.
    static constexpr float hitMark = 10.0f;

    // Detectors ready for 44.1 kHz until prepare.
    AudioTrigger();

    // Allocates: lines reserved for the latency at sampleRate, filters at rest, detectors prepared.
    void prepare (double sampleRate);
    void setFilters (float lowCutHz, float highCutHz);

    // The look-ahead of the audio trigger: 4 ms, rounded up to whole samples.
    static int latencySamples (double sampleRate);
    int latencySamples() const { return latencySamples (rate); }

    // Look-ahead lines of the latency in Audio mode, empty otherwise; monitor lines of the
    // reported latency. Samples already in the lines stay; both write positions restart.
    void resizeLines (bool audioMode, int reportedLatency);
    int lookAheadLength() const noexcept { return (int) lookAheadLeft.size(); }
    int monitorLength() const noexcept { return (int) monitorLeft.size(); }

    // The main input delayed by the look-ahead line's length; a sample that is not finite
    // enters the line as silence.
    void delayMainSignal (juce::AudioBuffer<float>& buffer, int mainIn, int numSamples);

    // The detection signal: the dry input, or the sidechain (its first channel twice when it
    // has one, silence when it has none).
    static Input detectionInput (const juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& dry, int mainIn,
                                 int sidechainIn, bool useSidechain);

    // The detection pass of one block; output gets the monitored signal when it is asked for.
    void detect (Input input, juce::AudioBuffer<float>& output, int numOutputs, int numSamples, const Detection& detection,
                 Display& display);

    // The per-sample pass: a hit restarts the cycle at the sample where isHit(); countDown
    // ends each sample.
    bool isHit() const noexcept { return audioTriggerCountdown == 0; }
    void countDown() noexcept;
    float hitLevel() const noexcept { return lastHitLevel; }

    // A transport start: no hit pending, detectors at rest.
    void resetForPlayback();

private:
    std::pair<float, float> filter (float left, float right, const Detection& detection);
    bool findHit (float left, float right, int sample, const Detection& detection);
    void drawColumn (Display& display, float left, float right, bool hit) const;
    std::pair<float, float> delayForMonitor (float left, float right);

    double rate = 44100.0;
    TransientDetector leftDetector, rightDetector;
    std::array<DetectorBiquad, 2> triggerHighPass, triggerLowPass;
    int audioTriggerCountdown = -1;
    float lastHitLevel = 0.0f;
    std::vector<float> lookAheadLeft, lookAheadRight, monitorLeft, monitorRight;
    int lookAheadWritePos = 0, monitorWritePos = 0;
};
