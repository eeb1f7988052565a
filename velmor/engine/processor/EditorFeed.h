#pragma once

#include "velmor/engine/processor/AudioTrigger.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

// What passes between the editor and the audio thread besides the parameters: what the audio
// thread publishes for the editor's displays (the envelope's phase, level and running state,
// the pattern display's peaks, the audio-trigger display and the two analyser rings), and what
// the editor tells the audio thread about its displays (their widths, the open EQ panel, the
// band-split panel), so that the audio thread draws only what is shown.
//
// Threads: each shared field has one writer, named beside it; every other thread only reads
// it. Fields marked "audio side" are written by processBlock (or prepareToPlay while no block
// runs) and read by the editor's timers; fields marked "message thread" are written by the
// editor and read once per block by the audio side. The analysers' ready flags hand the rings
// over: the audio side sets one (release) after writing its ring, the editor takes it
// (acquiring exchange) before reading. All other fields are relaxed: a display may show a
// column from one block beside a column from the next.
class EditorFeed
{
public:
    static constexpr int displayColumnCount = 1920;
    static constexpr int analyserRingSize = 8192;
    using Columns = std::array<std::atomic<float>, displayColumnCount>;
    using AnalyserRing = std::array<std::atomic<float>, analyserRingSize>;

    // Audio side. Zeroes the trigger display.
    void clearTriggerDisplay() noexcept;

    // Audio side: the block's step of the trigger display, which shows the last four seconds.
    void beginBlock (double sampleRate) noexcept;

    // Audio side: a restarted envelope starts a fresh pattern display.
    void clearDisplayPeaks() noexcept;

    // Audio side, per sample: the envelope's phase and the level of the pattern shown.
    void publishEnvelope (double phase, double level) noexcept
    {
        editorPhase.store (phase, std::memory_order_relaxed);
        editorLevel.store (level, std::memory_order_relaxed);
    }

    // Audio side: the block's input and wet peaks into the pattern display's column of each
    // sample's display phase; a column is cleared when the display enters it. While monitoring
    // the wet peak is 0.
    struct PeakInput
    {
        const float* phases;
        const float* inLeft;
        const float* inRight;
        const float* wetLeft;
        const float* wetRight;
        bool monitoring;
    };
    void notePatternPeaks (const PeakInput& input, int numSamples) noexcept;

    // Audio side: the mean of left and right into each analyser whose panel is shown; the ring of
    // a hidden panel is zeroed. right is the output's right channel for the EQ analyser,
    // bandsRight the input's for the band-split one.
    void feedAnalysers (const float* left, const float* right, const float* bandsRight, int numSamples) noexcept;

    // Audio side: the trigger display as the audio trigger's detection pass draws it.
    AudioTrigger::Display triggerDisplayWriter() noexcept;

    //============================================================================== audio side writes
    Columns inputPeaks {}, outputPeaks {}, triggerDisplay {};
    std::atomic<float> triggerDisplayPos { 0.0f };
    AnalyserRing analyserRing {}, bandsAnalyserRing {};
    std::atomic<juce::uint64> analyserWriteCount { 0 }, bandsAnalyserWriteCount { 0 };
    // Set by the audio side, taken by the editor.
    std::atomic<bool> analyserNewData { false }, bandsAnalyserNewData { false };
    std::atomic<bool> envelopeRunning { false };
    std::atomic<double> editorPhase { 0.0 }, editorLevel { 0.0 };

    //============================================================================== message thread writes
    // The editor's open EQ panel (0 none) and whether the band-split panel is shown.
    std::atomic<int> eqPanel { 0 };
    std::atomic<bool> showBandsPanel { false };
    // The widths in columns the pattern and trigger displays draw (limited to 1..1920 here).
    std::atomic<int> patternDisplayColumns { 1 }, triggerDisplayColumns { 1 };

private:
    static int columnsIn (const std::atomic<int>& columns) noexcept;

    // Audio side only.
    int lastPatternDisplayColumn = 0;
    float triggerDisplayStep = 0.0f;
    int lastTriggerDisplayColumn = 0;
};
