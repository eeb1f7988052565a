#include "vapella/SineTable.h"

#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <thread>

namespace
{

TEST (SineTable, QuarterPointsOfOnePeriod)
{
    const auto* table = vapella::sineTable();

    EXPECT_EQ (table[0], 0.0);
    EXPECT_NEAR (table[8192], 1.0, 1e-15);
    EXPECT_NEAR (table[16384], 0.0, 1e-15);
    EXPECT_NEAR (table[24576], -1.0, 1e-15);
    EXPECT_NEAR (table[4096], std::sqrt (0.5), 1e-15);
}

TEST (SineTable, ConcurrentFirstUsersShareOneTable)
{
    std::array<const double*, 4> seen {};
    std::array<std::thread, 4> threads;

    for (size_t i = 0; i < threads.size(); ++i)
        threads[i] = std::thread ([&seen, i] { seen[i] = vapella::sineTable(); });

    for (auto& thread : threads)
        thread.join();

    for (auto* table : seen)
        EXPECT_EQ (table, vapella::sineTable());
}

TEST (SineTable, PhaseLookupTruncatesIntoTheTable)
{
    const auto* table = vapella::sineTable();
    EXPECT_EQ (vapella::sineAt (table, 0.25), table[8191]);
    EXPECT_EQ (vapella::sineAt (table, 0.9999999999), table[32767]);
    EXPECT_EQ (vapella::sineAt (table, 0.0), 0.0);
}

} // namespace
