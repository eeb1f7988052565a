#include "velmor/engine/processor/EditorFeed.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Four columns: phases 0.1, 0.2, 0.3 and 1.0 fall in columns floor (4 x) = 0, 0, 1 and 4, which
// is past the end and is drawn in the last column, 3. Column 0 is where the display stood
// before (a fresh feed starts there), so it keeps its 0.8; column 1, entered anew, is cleared of
// its 5 first. Input peaks are the larger magnitude of left and right; wet peaks likewise, or 0
// while monitoring.
TEST (EditorFeed, PatternPeaksGoToTheColumnOfEachSamplesPhase)
{
    const float phases[] { 0.1f, 0.2f, 0.3f, 1.0f };
    const float inLeft[] { 0.5f, -0.7f, 0.2f, 0.9f };
    const float inRight[] { 0.1f, 0.1f, -0.3f, 0.0f };
    const float wetLeft[] { 0.05f, 0.0f, -0.02f, 0.01f };
    const float wetRight[] { 0.0f, 0.06f, 0.01f, -0.04f };
    for (const auto monitoring : { false, true })
    {
        auto feed = std::make_unique<EditorFeed>();
        feed->patternDisplayColumns = 4;
        feed->inputPeaks[0] = 0.8f;
        feed->outputPeaks[0] = 0.08f;
        feed->inputPeaks[1] = 5.0f;
        feed->outputPeaks[1] = 5.0f;
        feed->notePatternPeaks ({ phases, inLeft, inRight, wetLeft, wetRight, monitoring }, 4);

        const float input[] { 0.8f, 0.3f, 0.0f, 0.9f };
        const float wet[] { 0.08f, 0.02f, 0.0f, 0.04f };
        const float monitored[] { 0.08f, 0.0f, 0.0f, 0.0f };
        for (size_t c = 0; c < 4; ++c)
        {
            EXPECT_EQ (feed->inputPeaks[c].load(), input[c]) << c << " " << monitoring;
            EXPECT_EQ (feed->outputPeaks[c].load(), monitoring ? monitored[c] : wet[c]) << c << " " << monitoring;
        }
    }
}

// Phase 0.995: a zero width draws one column (column 0); 100 columns, column 99; a width above
// 1920 draws 1920 (column 1910).
TEST (EditorFeed, PatternColumnsAreLimitedToTheDisplay)
{
    const float phase[] { 0.995f }, one[] { 1.0f }, zero[] { 0.0f };
    struct Case
    {
        int columns;
        size_t column;
    };
    for (const auto c : { Case { 0, 0 }, Case { 100, 99 }, Case { 5000, 1910 } })
    {
        auto feed = std::make_unique<EditorFeed>();
        feed->patternDisplayColumns = c.columns;
        feed->notePatternPeaks ({ phase, one, one, zero, zero, false }, 1);
        EXPECT_EQ (feed->inputPeaks[c.column].load(), 1.0f) << c.columns;
    }
}

// The trigger display shows 4 s: at 48 kHz over 1920 columns a sample moves it 1920 / 192000
// = 0.01 columns; over 1 column (also for 0 asked), 1 / 192000.
TEST (EditorFeed, TriggerDisplayStepCoversFourSeconds)
{
    struct Case
    {
        int columns;
        int used;
        float step;
    };
    for (const auto c : { Case { 1920, 1920, 0.01f }, Case { 0, 1, 1.0f / 192000.0f }, Case { 9999, 1920, 0.01f },
                          Case { 480, 480, 0.0025f } })
    {
        auto feed = std::make_unique<EditorFeed>();
        feed->triggerDisplayColumns = c.columns;
        feed->beginBlock (48000.0);
        const auto display = feed->triggerDisplayWriter();
        EXPECT_EQ (display.columnCount, c.used) << c.columns;
        EXPECT_FLOAT_EQ (display.step, c.step) << c.columns;
        EXPECT_EQ (display.columns, feed->triggerDisplay.data());
        EXPECT_EQ (&display.position, &feed->triggerDisplayPos);
    }
}

// Each ring takes the mean of left and its right, from where its counter stands (8190: the
// third sample wraps to 0), and hands over with its flag; the ring of a hidden panel is zeroed
// and its counter and flag stay.
TEST (EditorFeed, AnalysersFeedOnlyTheShownPanels)
{
    const float left[] { 1.0f, 0.5f, -1.0f, 0.25f };
    const float right[] { 0.0f, 0.5f, 0.0f, 0.25f };
    const float bandsRight[] { 1.0f, -0.5f, 1.0f, 0.75f };
    struct Case
    {
        int eqPanel;
        bool bandsShown;
    };
    for (const auto c : { Case { 0, false }, Case { 2, false }, Case { 0, true }, Case { 1, true } })
    {
        auto feed = std::make_unique<EditorFeed>();
        feed->eqPanel = c.eqPanel;
        feed->showBandsPanel = c.bandsShown;
        for (auto* count : { &feed->analyserWriteCount, &feed->bandsAnalyserWriteCount })
            *count = 8190;
        for (auto* ring : { &feed->analyserRing, &feed->bandsAnalyserRing })
            (*ring)[5] = 0.3f;
        feed->feedAnalysers (left, right, bandsRight, 4);

        struct Expected
        {
            bool shown;
            const std::array<std::atomic<float>, EditorFeed::analyserRingSize>& ring;
            const std::atomic<juce::uint64>& count;
            const std::atomic<bool>& ready;
            std::array<float, 4> at8190;
        };
        const Expected rings[] {
            { c.eqPanel > 0, feed->analyserRing, feed->analyserWriteCount, feed->analyserNewData, { 0.5f, 0.5f, -0.5f, 0.25f } },
            { c.bandsShown, feed->bandsAnalyserRing, feed->bandsAnalyserWriteCount, feed->bandsAnalyserNewData,
              { 1.0f, 0.0f, 0.0f, 0.5f } },
        };
        for (const auto& r : rings)
        {
            const size_t slots[] { 8190, 8191, 0, 1 };
            for (size_t k = 0; k < 4; ++k)
                EXPECT_EQ (r.ring[slots[k]].load(), r.shown ? r.at8190[k] : 0.0f) << k;
            EXPECT_EQ (r.ring[5].load(), r.shown ? 0.3f : 0.0f);
            EXPECT_EQ (r.count.load(), r.shown ? 8194u : 8190u);
            EXPECT_EQ (r.ready.load(), r.shown);
        }
    }
}

TEST (EditorFeed, ClearsAndPublications)
{
    auto feed = std::make_unique<EditorFeed>();
    feed->inputPeaks[7] = 1.0f;
    feed->outputPeaks[1919] = 1.0f;
    feed->triggerDisplay[3] = 11.0f;
    feed->clearDisplayPeaks();
    EXPECT_EQ (feed->inputPeaks[7].load(), 0.0f);
    EXPECT_EQ (feed->outputPeaks[1919].load(), 0.0f);
    EXPECT_EQ (feed->triggerDisplay[3].load(), 11.0f) << "the trigger display has its own clear";
    feed->clearTriggerDisplay();
    EXPECT_EQ (feed->triggerDisplay[3].load(), 0.0f);

    feed->publishEnvelope (0.375, 0.625);
    EXPECT_EQ (feed->editorPhase.load(), 0.375);
    EXPECT_EQ (feed->editorLevel.load(), 0.625);
}

} // namespace
