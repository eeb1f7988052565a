#include "support/AllocationCounter.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define ALLOCATION_COUNTER_SANITIZED 1
#else
 #define ALLOCATION_COUNTER_SANITIZED 0
#endif

namespace
{
thread_local bool counting = false;
thread_local size_t allocations = 0;
thread_local size_t lockCalls = 0;
thread_local allocation_test::LockSet* lockSet = nullptr;

// Left uninstrumented: ThreadSanitizer's allocator may call in before it is initialised.
__attribute__ ((no_sanitize ("thread"))) void countAllocation() noexcept
{
    if (counting)
        ++allocations;
}

void countLock (const void* mutex = nullptr) noexcept
{
    if (counting)
        ++lockCalls;
    if (mutex != nullptr && lockSet != nullptr)
        lockSet->insert (mutex);
}

// The function of that name further down the search order: the sanitizer's interceptor
// when one is loaded (so that it keeps following the lock), else the C library's. Looked up
// before any test counts (a lookup may allocate), and on first use if a lock is taken before
// that; threads racing to the first use all store the same value.
template <typename Function>
Function next (std::atomic<Function>& cached, const char* name)
{
    auto function = cached.load (std::memory_order_relaxed);
    if (function == nullptr)
    {
        function = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
        cached.store (function, std::memory_order_relaxed);
    }
    return function;
}
} // namespace

extern "C" int pthread_cond_clockwait (pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*);

namespace
{
struct NextFunctions
{
    std::atomic<decltype (&::pthread_mutex_lock)> pthread_mutex_lock { nullptr };
    std::atomic<decltype (&::pthread_mutex_trylock)> pthread_mutex_trylock { nullptr };
    std::atomic<decltype (&::pthread_rwlock_rdlock)> pthread_rwlock_rdlock { nullptr };
    std::atomic<decltype (&::pthread_rwlock_wrlock)> pthread_rwlock_wrlock { nullptr };
    std::atomic<decltype (&::pthread_cond_wait)> pthread_cond_wait { nullptr };
    std::atomic<decltype (&::pthread_cond_timedwait)> pthread_cond_timedwait { nullptr };
    std::atomic<decltype (&::pthread_cond_clockwait)> pthread_cond_clockwait { nullptr };
    std::atomic<decltype (&::sem_wait)> sem_wait { nullptr };
};

NextFunctions nextFunctions;

const bool lockFunctionsLookedUp = []
{
    next (nextFunctions.pthread_mutex_lock, "pthread_mutex_lock");
    next (nextFunctions.pthread_mutex_trylock, "pthread_mutex_trylock");
    next (nextFunctions.pthread_rwlock_rdlock, "pthread_rwlock_rdlock");
    next (nextFunctions.pthread_rwlock_wrlock, "pthread_rwlock_wrlock");
    next (nextFunctions.pthread_cond_wait, "pthread_cond_wait");
    next (nextFunctions.pthread_cond_timedwait, "pthread_cond_timedwait");
    next (nextFunctions.pthread_cond_clockwait, "pthread_cond_clockwait");
    next (nextFunctions.sem_wait, "sem_wait");
    return true;
}();
} // namespace

extern "C"
{
int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
{
    countLock (mutex);
    return next (nextFunctions.pthread_mutex_lock, "pthread_mutex_lock") (mutex);
}

int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
{
    countLock (mutex);
    return next (nextFunctions.pthread_mutex_trylock, "pthread_mutex_trylock") (mutex);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* lock) noexcept
{
    countLock (lock);
    return next (nextFunctions.pthread_rwlock_rdlock, "pthread_rwlock_rdlock") (lock);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* lock) noexcept
{
    countLock (lock);
    return next (nextFunctions.pthread_rwlock_wrlock, "pthread_rwlock_wrlock") (lock);
}

int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
{
    countLock (mutex);
    return next (nextFunctions.pthread_cond_wait, "pthread_cond_wait") (condition, mutex);
}

int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const struct timespec* until)
{
    countLock (mutex);
    return next (nextFunctions.pthread_cond_timedwait, "pthread_cond_timedwait") (condition, mutex, until);
}

int pthread_cond_clockwait (pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock, const struct timespec* until)
{
    countLock (mutex);
    return next (nextFunctions.pthread_cond_clockwait, "pthread_cond_clockwait") (condition, mutex, clock, until);
}

int sem_wait (sem_t* semaphore)
{
    countLock (semaphore);
    return next (nextFunctions.sem_wait, "sem_wait") (semaphore);
}
}

#if ALLOCATION_COUNTER_SANITIZED

// The sanitizers own the allocator, and run before this program's code could replace any of
// it; they call this hook for every allocation of every kind.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
void onAllocation (const volatile void*, size_t) { countAllocation(); }
void onFree (const volatile void*) {}

const int allocationHooksInstalled = __sanitizer_install_malloc_and_free_hooks (onAllocation, onFree);
} // namespace

 #if defined(__SANITIZE_THREAD__)
// ThreadSanitizer runs the hook for malloc, calloc, realloc and operator new but not for the
// aligned C allocators: those are counted here and handed on to its own.
extern "C"
{
void* __interceptor_aligned_alloc (size_t, size_t);
void* __interceptor_memalign (size_t, size_t);
int __interceptor_posix_memalign (void**, size_t, size_t);

__attribute__ ((no_sanitize ("thread"))) void* aligned_alloc (size_t alignment, size_t size) noexcept
{
    countAllocation();
    return __interceptor_aligned_alloc (alignment, size);
}

__attribute__ ((no_sanitize ("thread"))) void* memalign (size_t alignment, size_t size) noexcept
{
    countAllocation();
    return __interceptor_memalign (alignment, size);
}

__attribute__ ((no_sanitize ("thread"))) int posix_memalign (void** memory, size_t alignment, size_t size) noexcept
{
    countAllocation();
    return __interceptor_posix_memalign (memory, alignment, size);
}
}
 #endif

#else

// Without a sanitizer the C allocator's entry points are replaced; operator new, in every
// form, reaches them through the standard library.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);

void* malloc (size_t size) noexcept
{
    countAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size) noexcept
{
    countAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* memory, size_t size) noexcept
{
    countAllocation();
    return __libc_realloc (memory, size);
}

void* memalign (size_t alignment, size_t size) noexcept
{
    countAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size) noexcept
{
    return memalign (alignment, size);
}

int posix_memalign (void** memory, size_t alignment, size_t size) noexcept
{
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    *memory = memalign (alignment, size);
    return *memory != nullptr || size == 0 ? 0 : ENOMEM;
}
}

#endif

namespace allocation_test
{

ScopedAllocationCounter::ScopedAllocationCounter()
{
    allocations = 0;
    lockCalls = 0;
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

size_t ScopedAllocationCounter::locks() const
{
    return lockCalls;
}

namespace
{
size_t firstSlot (uintptr_t key)
{
    return (size_t) ((key >> 4) * 0x9E3779B97F4A7C15ull % LockSet::capacity);
}
} // namespace

void LockSet::insert (const void* mutex) noexcept
{
    const auto key = reinterpret_cast<uintptr_t> (mutex);
    for (size_t probe = 0, slot = firstSlot (key); probe < capacity; ++probe, slot = (slot + 1) % capacity)
    {
        auto expected = uintptr_t (0);
        if (slots[slot].compare_exchange_strong (expected, key) || expected == key)
            return;
    }
    full = true;
}

bool LockSet::contains (const void* mutex) const noexcept
{
    const auto key = reinterpret_cast<uintptr_t> (mutex);
    for (size_t probe = 0, slot = firstSlot (key); probe < capacity; ++probe, slot = (slot + 1) % capacity)
    {
        const auto held = slots[slot].load();
        if (held == key)
            return true;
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
    lockSet = &set;
}

ScopedLockRecorder::~ScopedLockRecorder()
{
    lockSet = previous;
}

} // namespace allocation_test
