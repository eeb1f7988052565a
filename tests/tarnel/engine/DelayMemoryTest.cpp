#include "tarnel/engine/DelayMemory.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <algorithm>

namespace
{

TEST (DelayMemory, DeliversTheGroupsWhoseSizeChangedAndTakesBackWhatWasReplaced)
{
    DelayMemory memory;
    auto held = memory.allocate ({ 100, 0, 0 });
    ASSERT_TRUE (held->hasLines && held->hasTaps && held->hasReverse);
    EXPECT_EQ (held->lines[3].size(), 100u);
    EXPECT_TRUE (held->taps[0].empty());

    // Longer lines and taps for the tap mode; the grains stay away.
    {
        allocation_test::ScopedAllocationCounter audioThread;
        memory.request ({ 150, 40, 0 });
        EXPECT_TRUE (memory.isAwaiting());
        EXPECT_EQ (memory.takeDelivery(), nullptr) << "nothing before the worker ran";
        EXPECT_EQ (audioThread.count(), 0u);
    }
    memory.service();
    std::unique_ptr<DelayMemory::Storage> delivered;
    {
        allocation_test::ScopedAllocationCounter audioThread;
        delivered = memory.takeDelivery();
        EXPECT_EQ (audioThread.count(), 0u);
    }
    ASSERT_NE (delivered, nullptr);
    EXPECT_FALSE (memory.isAwaiting());
    EXPECT_TRUE (delivered->hasLines && delivered->hasTaps);
    EXPECT_FALSE (delivered->hasReverse);
    for (const auto& line : delivered->lines)
    {
        ASSERT_EQ (line.size(), 150u);
        EXPECT_EQ (*std::max_element (line.begin(), line.end()), 0.0f);
    }
    EXPECT_EQ (delivered->taps[1].size(), 40u);

    // Handing back never frees on the audio thread, and waits while the slot is taken.
    {
        allocation_test::ScopedAllocationCounter audioThread;
        EXPECT_TRUE (memory.retire (held));
        EXPECT_EQ (held, nullptr);
        EXPECT_FALSE (memory.retire (delivered));
        EXPECT_NE (delivered, nullptr);
        EXPECT_EQ (audioThread.count(), 0u);
    }
    memory.service();
    EXPECT_TRUE (memory.retire (delivered));
    memory.service();
}

TEST (DelayMemory, ANewerRequestIsServedAfterTheOneOnItsWay)
{
    DelayMemory memory;
    memory.request ({ 10, 0, 0 });
    memory.service();
    memory.request ({ 20, 0, 0 });
    memory.service(); // the first delivery still waits: nothing new is made
    auto first = memory.takeDelivery();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->lines[0].size(), 10u);
    EXPECT_TRUE (memory.isAwaiting()) << "the second request is not answered yet";
    memory.service();
    auto second = memory.takeDelivery();
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->lines[0].size(), 20u);
    EXPECT_FALSE (memory.isAwaiting());

    // A reset forgets what was asked and frees what was on its way.
    memory.request ({ 30, 0, 0 });
    memory.service();
    memory.reset();
    EXPECT_FALSE (memory.isAwaiting());
    EXPECT_EQ (memory.takeDelivery(), nullptr);
    memory.service();
    EXPECT_EQ (memory.takeDelivery(), nullptr);
}

TEST (DelayMemory, AGroupOnItsWayIsNotMadeAgain)
{
    // A request posted while the delivery of an earlier one waits: the lines it asks for are
    // on their way at that size, only the grains are made.
    DelayMemory memory;
    memory.allocate ({ 100, 0, 0 });
    memory.request ({ 150, 0, 200 });
    memory.service();
    memory.request ({ 150, 0, 300 });
    memory.service(); // the first delivery still waits
    auto first = memory.takeDelivery();
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (first->hasLines && first->hasReverse);
    memory.service();
    auto second = memory.takeDelivery();
    ASSERT_NE (second, nullptr);
    EXPECT_FALSE (second->hasLines);
    EXPECT_FALSE (second->hasTaps);
    ASSERT_TRUE (second->hasReverse);
    EXPECT_EQ (second->reverse[0].size(), 300u);
    EXPECT_FALSE (memory.isAwaiting());
}

} // namespace
