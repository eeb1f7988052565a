#include "velmor/engine/processor/RequestedValue.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

// Each row: what the message side asks, what the audio side does, and what each side then
// sees. A request shows at once on the message side and reaches the audio side only when it
// takes it; an overrule supersedes every request made before it.
TEST (RequestedValue, RequestShowsAtOnceAndApplies)
{
    RequestedValue<int> value { 3 };
    EXPECT_EQ (value.shown(), 3);
    EXPECT_EQ (value.current(), 3);

    value.request (7);
    EXPECT_EQ (value.shown(), 7);
    EXPECT_EQ (value.current(), 3) << "the audio side has not taken it yet";

    EXPECT_EQ (value.take(), 7);
    EXPECT_EQ (value.current(), 7);
    EXPECT_EQ (value.shown(), 7);

    EXPECT_EQ (value.take(), 7) << "taking twice changes nothing";
}

TEST (RequestedValue, NewestOfSeveralRequestsWins)
{
    RequestedValue<int> value;
    value.request (1);
    value.request (2);
    value.request (5);
    EXPECT_EQ (value.take(), 5);
}

TEST (RequestedValue, OverruleIsShownAndSupersedesEarlierRequests)
{
    RequestedValue<bool> value { false };
    value.request (true);
    value.overrule (false);
    EXPECT_FALSE (value.shown());
    EXPECT_FALSE (value.take()) << "the request made before the overrule stays superseded";

    value.request (true);
    EXPECT_TRUE (value.shown()) << "a later request is shown again";
    EXPECT_TRUE (value.take());
}

TEST (RequestedValue, TakenValueShowsUntilTheNextRequest)
{
    RequestedValue<int> value;
    value.request (4);
    value.take();
    value.overrule (9);
    EXPECT_EQ (value.shown(), 9);
    EXPECT_EQ (value.current(), 9);
}

// The message side requests 1..n while the audio side takes and overrules; afterwards the
// last request or a later overrule stands, and neither side ever saw a value nobody wrote. Run under
// ThreadSanitizer this also shows that each atomic has its one writer without a race.
TEST (RequestedValue, TwoThreadsConvergeOnTheLastRequest)
{
    constexpr int requests = 20000;
    RequestedValue<int> value { 0 };
    std::atomic<bool> done { false };
    std::atomic<int> strayOnAudioSide { 0 };

    std::thread audio ([&] {
        while (! done.load())
        {
            const auto seen = value.take();
            if (seen < -1 || seen > requests)
                ++strayOnAudioSide;
            if (seen % 1000 == 0)
                value.overrule (-1);
        }
    });

    int strayOnMessageSide = 0;
    for (int i = 1; i <= requests; ++i)
    {
        value.request (i);
        const auto shown = value.shown();
        if (shown < -1 || shown > requests)
            ++strayOnMessageSide;
    }
    done = true;
    audio.join();

    // The audio side may have overruled after the last request, never anything older.
    const auto last = value.shown();
    EXPECT_TRUE (last == requests || last == -1) << last;
    EXPECT_EQ (value.take(), last);
    EXPECT_EQ (strayOnAudioSide.load(), 0);
    EXPECT_EQ (strayOnMessageSide, 0);
}

} // namespace
