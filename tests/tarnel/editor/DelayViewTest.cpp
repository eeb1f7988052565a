#include "PanelTestSupport.h"

namespace
{

using namespace paneltest;
using editortest::isNear;
using editortest::snapshot;

class DelayViewTest : public TarnelWindowTest
{
protected:
    DelayView& view() { return window->delayView; }

    void setFreeTimes (float left, float right, float feedback)
    {
        // Unlinked, or the engine would copy one side's time to the other.
        setParameter (*processor, "link", 0.0f);
        setParameter (*processor, "sync_l", 0.0f);
        setParameter (*processor, "sync_r", 0.0f);
        setParameter (*processor, "rate_l", left);
        setParameter (*processor, "rate_r", right);
        setParameter (*processor, "feedback", feedback);
    }
};

TEST_F (DelayViewTest, AxisLabelNamesHalfTheSpan)
{
    const std::pair<float, const char*> cases[] = {
        { 0.25f, "125ms" }, { 0.6f, "300ms" }, { 1.9992f, "1000ms" }, { 2.0f, "1s" }, { 2.5f, "1.25s" }, { 4.5f, "2.25s" },
    };
    for (const auto& [span, label] : cases)
        EXPECT_EQ (DelayView::axisLabel (span), label) << span;
}

TEST_F (DelayViewTest, SpanFollowsTheLastTapOfEachChannel)
{
    Echoes echoes;
    EXPECT_EQ (DelayView::spanOf (echoes), 0.25f);
    echoes.left = { { true, 0.0f, 1.0f }, { false, 0.3f, 1.0f } };
    echoes.right = { { true, 0.0f, 1.0f }, { false, 0.6f, 1.0f } };
    EXPECT_EQ (DelayView::spanOf (echoes), 0.6f);
}

// Feedback 0 in the 210 x 100 view: plot 194 x 84 from (8, 8), centre line at y 50. The dry bar
// stands at x 6.5; the left echo at 0.3 s of a 0.6 s span at 0.3 / 0.6 x 194 + 6.5 = 103.5, the
// right one at the end, 200.5; each 42 px (half the plot) high.
TEST_F (DelayViewTest, BarsOfASingleEcho)
{
    setFreeTimes (0.3f, 0.6f, 0.0f);
    const auto echoes = computeEchoes (view().readSettings());
    const auto bars = view().layOutBars (echoes, DelayView::spanOf (echoes));
    ASSERT_EQ (bars.size(), 4u);
    EXPECT_EQ (bars[0].area, juce::Rectangle<float> (6.5f, 8.0f, 3.0f, 42.0f));
    EXPECT_TRUE (bars[0].dry);
    EXPECT_EQ (bars[1].area, juce::Rectangle<float> (103.5f, 8.0f, 3.0f, 42.0f));
    EXPECT_EQ (bars[2].area, juce::Rectangle<float> (6.5f, 50.0f, 3.0f, 42.0f));
    EXPECT_EQ (bars[3].area, juce::Rectangle<float> (200.5f, 50.0f, 3.0f, 42.0f));
    EXPECT_FALSE (bars[3].dry);

    const auto image = snapshot (view());
    EXPECT_TRUE (isNear (image.getPixelAt (7, 30), DelayView::dryArgb));
    EXPECT_TRUE (isNear (image.getPixelAt (104, 30), DelayView::echoArgb));
    EXPECT_TRUE (isNear (image.getPixelAt (201, 70), DelayView::echoArgb));
    EXPECT_TRUE (isNear (image.getPixelAt (150, 30), DelayView::boxArgb));
}

// 0 ms with full feedback: some 40000 taps (an echo every 0.1 ms for 2 s per channel), drawn as at most one bar per channel, column and
// colour.
TEST_F (DelayViewTest, ShortestTimeWithFullFeedbackDrawsBoundedBars)
{
    setFreeTimes (0.0f, 0.0f, 1.0f);
    const auto echoes = computeEchoes (view().readSettings());
    ASSERT_GT (echoes.left.size() + echoes.right.size(), 39000u);
    const auto bars = view().layOutBars (echoes, DelayView::spanOf (echoes));
    EXPECT_LE (bars.size(), 4u * (size_t) (view().getWidth() + 3));
    EXPECT_GT (bars.size(), 300u);

    // Every echo still shows: the picture is a full-height band across the plot.
    const auto image = snapshot (view());
    for (const auto x : { 20, 100, 199 })
    {
        EXPECT_TRUE (isNear (image.getPixelAt (x, 10), DelayView::echoArgb)) << x;
        EXPECT_TRUE (isNear (image.getPixelAt (x, 90), DelayView::echoArgb)) << x;
    }
}

TEST_F (DelayViewTest, ReadsTheHostTempo)
{
    processor->secondsPerBeat = 0.5;
    EXPECT_EQ (view().readSettings().secondsPerBeat, 0.5);
    processor->secondsPerBeat = 0.0;
    EXPECT_EQ (view().readSettings().secondsPerBeat, 0.0);
    processor->secondsPerBeat = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ (view().readSettings().secondsPerBeat, 0.0);
}

// The echoes are worked out again only when something they depend on changed: a parameter the
// picture follows, the host tempo while a time is synced, or the view's size. A repaint for any
// other reason, or a change of "pan_dry_sum" (which the view follows only to repaint), draws
// the kept bars.
TEST_F (DelayViewTest, EchoesAreWorkedOutAgainOnlyWhenTheirInputsChange)
{
    setFreeTimes (0.0f, 0.0f, 1.0f);
    snapshot (view());
    const auto runs = view().getModelRuns();
    const auto first = snapshot (view());
    EXPECT_EQ (view().getModelRuns(), runs) << "an unrelated repaint";

    setParameter (*processor, "pan_dry_sum", 1.0f);
    snapshot (view());
    EXPECT_EQ (view().getModelRuns(), runs);

    struct Change
    {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        { "mix", [this] { setParameter (*processor, "mix", 0.8f); } },
        { "feedback", [this] { setParameter (*processor, "feedback", 0.5f); } },
        { "sync", [this] { setParameter (*processor, "sync_l", 1.0f); } },
        { "host tempo", [this] { processor->secondsPerBeat = 0.4; } },
        { "size", [this] { view().setSize (view().getWidth() + 20, view().getHeight()); } },
    };
    auto expected = runs;
    for (const auto& change : changes)
    {
        change.make();
        snapshot (view());
        EXPECT_EQ (view().getModelRuns(), ++expected) << change.what;
        snapshot (view());
        EXPECT_EQ (view().getModelRuns(), expected) << change.what << ", then an unrelated repaint";
    }

    // Back to the first settings and size: the same picture as worked out the first time.
    view().setSize (view().getWidth() - 20, view().getHeight());
    processor->secondsPerBeat = 0.0;
    setFreeTimes (0.0f, 0.0f, 1.0f);
    setParameter (*processor, "mix", 0.5f);
    const auto again = snapshot (view());
    for (int y = 0; y < first.getHeight(); ++y)
        for (int x = 0; x < first.getWidth(); ++x)
            ASSERT_EQ (again.getPixelAt (x, y), first.getPixelAt (x, y)) << x << ", " << y;
}

// Host automation arrives on another thread; the view on the screen repaints with the new
// echoes.
TEST_F (DelayViewTest, RepaintsAfterHostAutomation)
{
    REQUIRE_DISPLAY();
    setFreeTimes (0.3f, 0.6f, 0.0f);
    showWindow (view());
    ASSERT_TRUE (waitUntil ([this] { return view().getModelRuns() > 0; })) << "painted on the screen";
    const auto before = view().getModelRuns();
    automate (*processor, "feedback", 0.5f);
    EXPECT_TRUE (waitUntil ([this, before] { return view().getModelRuns() > before; }));
    automate (*processor, "mix", 1.0f);
    EXPECT_TRUE (waitUntil ([this, before] { return view().getModelRuns() > before + 1; }));
}

} // namespace
