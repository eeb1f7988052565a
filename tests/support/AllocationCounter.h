#pragma once

#include <cstddef>

namespace allocation_test
{

// Counts the allocations made on the constructing thread while it lives: operator new and
// the C allocation functions (malloc, calloc, realloc, aligned_alloc, posix_memalign). The
// test program replaces the global operator new and wraps the C functions for this
// (AllocationCounter.cpp).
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
