#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// What a thread that must never wait does behind the caller's back: allocations and locks.
// The test program interposes the allocator (through the sanitizers' allocation hooks, or
// malloc itself without them) and pthread_mutex_lock (AllocationCounter.cpp), so every
// allocation (operator new, malloc, calloc, realloc) and every mutex locked through the
// system's threads library is seen, whoever makes it: our code, the framework or the
// standard library.
namespace allocation_test
{

// Counts the allocations made on the constructing thread while it lives.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();
    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    size_t count() const;
};

// Counts the mutexes the constructing thread locks while it lives.
class ScopedLockCounter
{
public:
    ScopedLockCounter();
    ~ScopedLockCounter();
    ScopedLockCounter (const ScopedLockCounter&) = delete;
    ScopedLockCounter& operator= (const ScopedLockCounter&) = delete;

    size_t count() const;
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
