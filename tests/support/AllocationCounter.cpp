/*
 * Counts, per thread, the heap allocations and pthread mutex locks made while a scoped counter
 * lives, and records the addresses of locked mutexes into a LockSet while a recorder lives. The
 * interposed pthread_mutex_lock and pthread_mutex_trylock count or record first, then forward to
 * the next definition found through dlsym. Allocations are seen through the sanitizer's malloc
 * hook in AddressSanitizer or ThreadSanitizer builds; otherwise malloc, calloc, realloc and
 * aligned_alloc are replaced over the glibc internals. The counters and flags are thread_local, so
 * a counter sees only its own thread's work.
 */
#include "support/AllocationCounter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define REALTIME_COUNTERS_SANITIZED 1
#else
 #define REALTIME_COUNTERS_SANITIZED 0
#endif

namespace
{
thread_local bool countingAllocations = false;
thread_local size_t allocations = 0;
// Null unless a ScopedLockRecorder lives on this thread; the set it points to may be shared by
// several threads, which is why its slots are atomic.
thread_local allocation_test::LockSet* lockSet = nullptr;
thread_local bool countingLocks = false;
thread_local size_t locks = 0;

void countAllocation() noexcept
{
    if (countingAllocations)
        ++allocations;
}

using MutexFunction = int (*) (pthread_mutex_t*);

// The definition this program's own one stands in front of: the sanitizer's interceptor
// when there is one (so that it keeps following the mutex), else the threads library's.
MutexFunction nextDefinition (const char* name)
{
    return reinterpret_cast<MutexFunction> (dlsym (RTLD_NEXT, name));
}

// Looked up on first use; threads racing to it all store the same value.
int lockThrough (std::atomic<MutexFunction>& next, const char* name, pthread_mutex_t* mutex)
{
    // Relaxed order is enough: every racing thread stores the same address, and a thread that
    // still sees null just repeats the lookup.
    auto function = next.load (std::memory_order_relaxed);
    if (function == nullptr)
    {
        function = nextDefinition (name);
        next.store (function, std::memory_order_relaxed);
    }
    // Recording and counting come before forwarding, so a trylock that fails or a lock that blocks
    // is still counted once.
    if (lockSet != nullptr)
        lockSet->insert (mutex);
    if (countingLocks)
        ++locks;
    return function (mutex);
}

std::atomic<MutexFunction> nextLock { nullptr }, nextTryLock { nullptr };
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    return lockThrough (nextLock, "pthread_mutex_lock", mutex);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    return lockThrough (nextTryLock, "pthread_mutex_trylock", mutex);
}

#if REALTIME_COUNTERS_SANITIZED

// The sanitizers own the allocator; they call this for every allocation of any kind.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
void onAllocation (const volatile void*, size_t) { countAllocation(); }
void onFree (const volatile void*) {}

// Initialising this namespace-scope constant is what installs the hooks, during this file's static
// initialisation.
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onAllocation, onFree);
} // namespace

#else

// Without a sanitizer the C allocator itself is replaced; operator new reaches it too.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void __libc_free (void*);

extern "C" void* malloc (size_t size)
{
    countAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t count, size_t size)
{
    countAllocation();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* memory, size_t size)
{
    countAllocation();
    return __libc_realloc (memory, size);
}

extern "C" void* aligned_alloc (size_t alignment, size_t size)
{
    countAllocation();
    // aligned_alloc is served by the glibc memalign entry and counted like the others.
    return __libc_memalign (alignment, size);
}

extern "C" void free (void* memory)
{
    // Frees are not counted; only the calls that acquire memory are.
    __libc_free (memory);
}

#endif

namespace allocation_test
{

ScopedAllocationCounter::ScopedAllocationCounter()
{
    // Resetting before enabling starts each counter at zero; a nested counter on the same thread
    // resets the outer one's count, and its destructor stops counting for both.
    allocations = 0;
    countingAllocations = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    countingAllocations = false;
}

size_t ScopedAllocationCounter::count() const
{
    return allocations;
}

ScopedLockCounter::ScopedLockCounter()
{
    locks = 0;
    countingLocks = true;
}

ScopedLockCounter::~ScopedLockCounter()
{
    countingLocks = false;
}

size_t ScopedLockCounter::count() const
{
    return locks;
}

void LockSet::insert (const void* mutex) noexcept
{
    const auto key = reinterpret_cast<uintptr_t> (mutex);
    // The low four address bits are dropped, the rest multiplied by a fixed constant and reduced
    // modulo capacity to pick the first slot; collisions probe the following slots in turn.
    auto slot = (key >> 4) * 0x9E3779B97F4A7C15ull % capacity;
    for (size_t probe = 0; probe < capacity; ++probe, slot = (slot + 1) % capacity)
    {
        auto expected = uintptr_t (0);
        // Claiming a slot by compare-exchange keeps concurrent inserts of different mutexes apart,
        // and finding the key already there keeps entries distinct; zero marks an empty slot.
        if (slots[slot].compare_exchange_strong (expected, key) || expected == key)
            return;
    }
    // Every slot holds another address: this mutex goes unrecorded and overflowed() reports it.
    full = true;
}

bool LockSet::contains (const void* mutex) const noexcept
{
    const auto key = reinterpret_cast<uintptr_t> (mutex);
    auto slot = (key >> 4) * 0x9E3779B97F4A7C15ull % capacity;
    for (size_t probe = 0; probe < capacity; ++probe, slot = (slot + 1) % capacity)
    {
        const auto held = slots[slot].load();
        if (held == key)
            return true;
        // Entries are never removed, so an empty slot ends the probe chain.
        if (held == 0)
            return false;
    }
    return false;
}

std::vector<const void*> LockSet::addresses() const
{
    std::vector<const void*> found;
    for (const auto& slot : slots)
        if (const auto key = slot.load(); key != 0)
            found.push_back (reinterpret_cast<const void*> (key));
    return found;
}

ScopedLockRecorder::ScopedLockRecorder (LockSet& set) : previous (lockSet)
{
    // previous gives an enclosing recorder's set back on destruction, so recorders nest on one
    // thread.
    lockSet = &set;
}

ScopedLockRecorder::~ScopedLockRecorder()
{
    lockSet = previous;
}

} // namespace allocation_test
