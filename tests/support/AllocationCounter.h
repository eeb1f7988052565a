#pragma once

#include <cstddef>

namespace allocation_test
{

// Counts the calls of operator new made on the constructing thread while it lives.
// The test program replaces the global operator new for this (AllocationCounter.cpp).
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();
    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    size_t count() const;
};

} // namespace allocation_test
