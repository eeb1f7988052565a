#include "vapella/SampleBuffer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{

// How many of the memory pages under [first, first + bytes) are not resident.
size_t pagesNotResident (const void* first, size_t bytes)
{
    const auto pageSize = (uintptr_t) sysconf (_SC_PAGESIZE);
    const auto start = (uintptr_t) first / pageSize * pageSize;
    const auto end = (uintptr_t) first + bytes;
    std::vector<unsigned char> resident ((end - start + pageSize - 1) / pageSize);

    if (mincore ((void*) start, end - start, resident.data()) != 0)
        return resident.size();

    return (size_t) std::count_if (resident.begin(), resident.end(), [] (unsigned char page) { return (page & 1) == 0; });
}

TEST (SampleBuffer, AllocationLeavesEveryPageWrittenAndZeroed)
{
    // A buffer as large as a line's delay memory at 192 kHz: the allocator maps it fresh,
    // and unless allocate() writes it, its pages would arrive one by one on first use.
    constexpr size_t length = 600000;

    for (int round = 0; round < 2; ++round)
    {
        vapella::SampleBuffer<double> buffer;
        buffer.allocate (length);
        ASSERT_EQ (buffer.size(), length);
        EXPECT_EQ (pagesNotResident (buffer.data(), length * sizeof (double)), 0u);
        EXPECT_TRUE (std::all_of (buffer.data(), buffer.data() + length, [] (double x) { return x == 0.0; }));
        EXPECT_EQ ((uintptr_t) buffer.data() % 64, 0u);
    }
}

} // namespace
