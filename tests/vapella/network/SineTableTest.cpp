#include "vapella/SineTable.h"

#include <gtest/gtest.h>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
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

// Threads that ask for the table at once; 0 when all got the same table, and it whole.
int firstUsersShareOneWholeTable()
{
    constexpr size_t count = 8;
    std::array<const double*, count> seen {};
    std::array<bool, count> whole {};
    std::atomic<bool> go { false };
    std::array<std::thread, count> threads;

    for (size_t i = 0; i < count; ++i)
        threads[i] = std::thread ([&seen, &whole, &go, i]
        {
            while (! go.load())
                std::this_thread::yield();

            seen[i] = vapella::sineTable();
            whole[i] = seen[i][8192] == std::sin (M_PI / 2.0) && seen[i][24576] == std::sin (1.5 * M_PI)
                    && seen[i][32767] == std::sin (2.0 * M_PI * 32767.0 / 32768.0);
        });

    go.store (true);

    for (auto& thread : threads)
        thread.join();

    for (size_t i = 0; i < count; ++i)
        if (seen[i] != seen[0] || ! whole[i])
            return 1;

    return 0;
}

TEST (SineTableDeathTest, ConcurrentFirstUsersShareOneWholeTable)
{
    // In a process of its own ("threadsafe" runs the test in a fresh copy of the program),
    // where no earlier test has built the table yet: threads that arrive together while it
    // is built all wait for it and find it whole.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (std::_Exit (firstUsersShareOneWholeTable()), ::testing::ExitedWithCode (0), "");
}

TEST (SineTable, PhaseLookupTruncatesIntoTheTable)
{
    const auto* table = vapella::sineTable();
    EXPECT_EQ (vapella::sineAt (table, 0.25), table[8191]);
    EXPECT_EQ (vapella::sineAt (table, 0.9999999999), table[32767]);
    EXPECT_EQ (vapella::sineAt (table, 0.0), 0.0);
}

} // namespace
