/*
 * Replaces the global operator new and delete with malloc and free, counting each new call in an
 * atomic that newCallsSoFar reads, so a benchmark can compare counts taken before and after a
 * timed loop.
 */
#include "bench/vapella/BenchSupport.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Counts operator new calls so that the benchmarks can show the audio path allocates
// nothing.
namespace
{

std::atomic<std::int64_t> newCalls { 0 };

void* allocate (std::size_t size)
{
    // Relaxed order is enough: only the total matters, not its ordering against other memory.
    newCalls.fetch_add (1, std::memory_order_relaxed);

    // A zero-byte request asks malloc for one byte, so new still returns a distinct non-null
    // pointer.
    if (auto* block = std::malloc (size > 0 ? size : 1))
        return block;

    throw std::bad_alloc();
}

} // namespace

std::int64_t vapella::bench::newCallsSoFar()
{
    return newCalls.load (std::memory_order_relaxed);
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void operator delete (void* pointer) noexcept { std::free (pointer); }
void operator delete[] (void* pointer) noexcept { std::free (pointer); }
void operator delete (void* pointer, std::size_t) noexcept { std::free (pointer); }
void operator delete[] (void* pointer, std::size_t) noexcept { std::free (pointer); }
