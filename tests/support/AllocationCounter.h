#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// What a thread that must never wait does behind the caller's back: allocations and locks.
// The test program sees every call that takes memory from the heap (operator new, malloc,
// calloc, realloc and the aligned allocators: through the sanitizers' allocation hook in a
// sanitizer build, by replacing the C allocator otherwise) and every call that takes a lock
// or waits on one (mutex and read-write lock acquisitions, condition and semaphore waits,
// which it replaces and hands on to the sanitizer's or the C library's own), whoever makes
// it: our code, the framework or the standard library (AllocationCounter.cpp).
namespace allocation_test
{

// Counts the allocations and the lock calls made on the constructing thread while it lives.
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

// The distinct mutexes some thread locked, by address. Inserting allocates nothing.
class LockSet
{
public:
    static constexpr size_t capacity = 8192;

    void insert (const void* mutex) noexcept;
    bool contains (const void* mutex) const noexcept;
    // Read once no thread records any more.
    std::vector<const void*> addresses() const;
    bool overflowed() const noexcept { return full.load(); }

private:
    std::atomic<uintptr_t> slots[capacity] {};
    std::atomic<bool> full { false };
};

// Records into the set every mutex the constructing thread locks while it lives.
class ScopedLockRecorder
{
public:
    explicit ScopedLockRecorder (LockSet& set);
    ~ScopedLockRecorder();
    ScopedLockRecorder (const ScopedLockRecorder&) = delete;
    ScopedLockRecorder& operator= (const ScopedLockRecorder&) = delete;

private:
    LockSet* previous;
};

} // namespace allocation_test
