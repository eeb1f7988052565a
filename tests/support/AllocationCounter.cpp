#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

// The test programs link with --wrap for the C allocation functions (house_count_allocations
// in tests/CMakeLists.txt): every call from our code and from the framework compiled into the
// program comes here first. The framework's buffers allocate through malloc, calloc and
// realloc rather than operator new.
extern "C"
{
void* __real_malloc (size_t size);
void* __real_calloc (size_t count, size_t size);
void* __real_realloc (void* memory, size_t size);
void* __real_aligned_alloc (size_t alignment, size_t size);
int __real_posix_memalign (void** memory, size_t alignment, size_t size);
}

namespace
{
thread_local bool counting = false;
thread_local size_t allocations = 0;

void count()
{
    if (counting)
        ++allocations;
}

void* allocate (size_t size)
{
    count();
    if (void* memory = __real_malloc (size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
} // namespace

extern "C"
{
void* __wrap_malloc (size_t size)
{
    count();
    return __real_malloc (size);
}

void* __wrap_calloc (size_t number, size_t size)
{
    count();
    return __real_calloc (number, size);
}

void* __wrap_realloc (void* memory, size_t size)
{
    count();
    return __real_realloc (memory, size);
}

void* __wrap_aligned_alloc (size_t alignment, size_t size)
{
    count();
    return __real_aligned_alloc (alignment, size);
}

int __wrap_posix_memalign (void** memory, size_t alignment, size_t size)
{
    count();
    return __real_posix_memalign (memory, alignment, size);
}
}

void* operator new (size_t size) { return allocate (size); }
void* operator new[] (size_t size) { return allocate (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void operator delete (void* memory) noexcept { std::free (memory); }
void operator delete[] (void* memory) noexcept { std::free (memory); }
void operator delete (void* memory, size_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, size_t) noexcept { std::free (memory); }
void operator delete (void* memory, const std::nothrow_t&) noexcept { std::free (memory); }
void operator delete[] (void* memory, const std::nothrow_t&) noexcept { std::free (memory); }

namespace allocation_test
{

ScopedAllocationCounter::ScopedAllocationCounter()
{
    allocations = 0;
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    counting = false;
}

size_t ScopedAllocationCounter::count() const
{
    return allocations;
}

} // namespace allocation_test
