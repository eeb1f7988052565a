/*
 * Checks the shared TanTable returned by get(). Its lookup(x) must follow tan(pi x) across 0..0.5,
 * give 0 and a finite last entry at the ends, and clamp inputs outside that domain. Every thread
 * must receive the same instance.
 */
#include "common/dsp/TanTable.h"

#include <gtest/gtest.h>
#include <cmath>
#include <thread>
#include <vector>

namespace
{

constexpr double pi = 3.14159265358979323846;

TEST (TanTable, LookupFollowsTanAcrossTheDomain)
{
    const auto& table = TanTable::get();
    // Entries step by pi/4094 in angle; the cubic stays within a small part of one step.
    for (const double x : { 0.01, 0.05, 0.1, 0.2, 0.25, 0.3, 0.4, 0.45 })
    {
        const double expected = std::tan (pi * x);
        // The tolerance grows with 1 + tan^2, the scale of tan's slope, because an interpolation
        // error in angle costs more as tan steepens toward 0.5.
        EXPECT_NEAR (table.lookup ((float) x), expected, 2e-4 * (1.0 + expected * expected)) << x;
    }
    EXPECT_NEAR (table.lookup (0.25f), 1.0f, 1e-4f);
}

TEST (TanTable, EndsAreZeroAndTheFiniteLastEntry)
{
    const auto& table = TanTable::get();
    const float last = (float) std::tan (TanTable::maxAngleRadians);
    EXPECT_EQ (table.lookup (0.0f), 0.0f);
    // At 0.5 the lookup returns the finite last entry, tan(maxAngleRadians), instead of tan's
    // pole.
    EXPECT_EQ (table.lookup (0.5f), last);
    EXPECT_NEAR (last, 318.3f, 0.1f);
    // Outside the domain the lookup clamps.
    EXPECT_EQ (table.lookup (-1.0f), 0.0f);
    EXPECT_EQ (table.lookup (3.0f), last);
}

TEST (TanTable, EveryThreadSeesTheSameTable)
{
    std::vector<const TanTable*> seen (4, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = &TanTable::get(); });
    for (auto& t : threads)
        t.join();
    for (const auto* table : seen)
        EXPECT_EQ (table, &TanTable::get());
}

} // namespace
