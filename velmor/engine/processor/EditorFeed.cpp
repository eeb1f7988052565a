/*
 * Fills the editor's displays from the audio side. Once per block, beginBlock derives the trigger
 * display's step, and triggerDisplayWriter hands that step to the audio trigger's detection pass,
 * together with references to the display's position and last column. beginBlock must therefore
 * run first. notePatternPeaks folds each sample's input and wet levels into the pattern display
 * column that the sample's phase names. feedAnalysers writes mono mixes into the analyser rings,
 * and zeroes the ring of any panel that is hidden. Every display width the editor sets is clamped
 * here before it is used.
 */
#include "velmor/engine/processor/EditorFeed.h"

#include <cmath>

namespace
{

// The trigger display spreads this much history across its full width.
constexpr double triggerDisplaySeconds = 4.0;

} // namespace

int EditorFeed::columnsIn (const std::atomic<int>& columns) noexcept
{
    // A width of 0 or less becomes 1, which keeps beginBlock from dividing by zero. A width above
    // 1920 becomes 1920, which keeps column indexes inside the arrays.
    return juce::jlimit (1, displayColumnCount, columns.load());
}

void EditorFeed::clearTriggerDisplay() noexcept
{
    for (auto& column : triggerDisplay)
        column.store (0.0f, std::memory_order_relaxed);
}

void EditorFeed::beginBlock (double sampleRate) noexcept
{
    // Gives columns per sample. For example, at 48000 Hz and 960 columns: 48000 × 4 / 960 = 200
    // samples per column, so the step is 0.005.
    triggerDisplayStep = 1.0f / (float) (sampleRate * triggerDisplaySeconds / columnsIn (triggerDisplayColumns));
}

void EditorFeed::clearDisplayPeaks() noexcept
{
    for (auto& peak : inputPeaks)
        peak.store (0.0f, std::memory_order_relaxed);
    for (auto& peak : outputPeaks)
        peak.store (0.0f, std::memory_order_relaxed);
}

void EditorFeed::notePatternPeaks (const PeakInput& input, int numSamples) noexcept
{
    // Example: a phase of 0.5 on 400 columns floors to column 200.
    const auto columns = columnsIn (patternDisplayColumns);
    for (int k = 0; k < numSamples; ++k)
    {
        // A phase of exactly 1.0 would name the column past the end.
        const auto column = juce::jlimit (0, columns - 1, (int) std::floor (input.phases[k] * (float) columns));
        auto& inputPeak = inputPeaks[(size_t) column];
        auto& outputPeak = outputPeaks[(size_t) column];
        // A column is zeroed only when the display moves into it. While the display stays in one
        // column, its peak keeps rising. lastPatternDisplayColumn survives across blocks, so a
        // column that spans two blocks is not cleared halfway through.
        if (column != lastPatternDisplayColumn)
        {
            inputPeak.store (0.0f, std::memory_order_relaxed);
            outputPeak.store (0.0f, std::memory_order_relaxed);
        }
        lastPatternDisplayColumn = column;
        inputPeak.store (juce::jmax (inputPeak.load (std::memory_order_relaxed), std::abs (input.inLeft[k]),
                                     std::abs (input.inRight[k])),
                         std::memory_order_relaxed);
        const auto wetPeak = input.monitoring ? 0.0f : juce::jmax (std::abs (input.wetLeft[k]), std::abs (input.wetRight[k]));
        outputPeak.store (juce::jmax (outputPeak.load (std::memory_order_relaxed), wetPeak), std::memory_order_relaxed);
    }
}

void EditorFeed::feedAnalysers (const float* left, const float* right, const float* bandsRight, int numSamples) noexcept
{
    // The write count only grows, and the ring index is that count modulo the ring size. The
    // release store of the ready flag comes after the relaxed sample stores, so an editor that
    // takes the flag with an acquiring exchange sees the ring's new contents.
    auto feed = [numSamples, left] (std::array<std::atomic<float>, analyserRingSize>& ring,
                                     std::atomic<juce::uint64>& counter, std::atomic<bool>& newData, const float* other)
    {
        auto position = counter.load (std::memory_order_relaxed);
        for (int k = 0; k < numSamples; ++k)
        {
            ring[(size_t) (position % analyserRingSize)].store ((left[k] + other[k]) * 0.5f, std::memory_order_relaxed);
            ++position;
        }
        counter.store (position, std::memory_order_relaxed);
        newData.store (true, std::memory_order_release);
    };
    // Runs every block while the panel is hidden.
    auto clear = [] (std::array<std::atomic<float>, analyserRingSize>& ring)
    {
        for (auto& sample : ring)
            sample.store (0.0f, std::memory_order_relaxed);
    };

    if (eqPanel > 0)
        feed (analyserRing, analyserWriteCount, analyserNewData, right);
    else
        clear (analyserRing);

    if (showBandsPanel)
        feed (bandsAnalyserRing, bandsAnalyserWriteCount, bandsAnalyserNewData, bandsRight);
    else
        clear (bandsAnalyserRing);
}

AudioTrigger::Display EditorFeed::triggerDisplayWriter() noexcept
{
    // The position and last column go in by reference, so the detection pass's writes stay in this
    // feed. The step is copied as it was at beginBlock.
    return { triggerDisplay.data(), columnsIn (triggerDisplayColumns), triggerDisplayPos, lastTriggerDisplayColumn,
             triggerDisplayStep };
}
