#pragma once

#include <cstddef>

namespace allocation_test
{

// Counts, on the constructing thread while it lives, the calls that take memory from the
// heap (operator new, malloc, calloc, realloc and the aligned allocators) and the calls
// that take a lock or wait on one (mutex and read-write lock acquisitions, condition
// waits, semaphore waits). The test program replaces those functions for this
// (AllocationCounter.cpp); the replacements hand every call on to the allocator or lock
// the program would otherwise use, the sanitizers' included.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();
    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    size_t count() const;
    size_t locks() const;
};

} // namespace allocation_test
