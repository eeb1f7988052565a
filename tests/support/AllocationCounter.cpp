#include "support/AllocationCounter.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <cerrno>
#include <cstdlib>
#include <new>

namespace
{
thread_local bool counting = false;
thread_local size_t allocations = 0;
thread_local size_t lockCalls = 0;

void countAllocation()
{
    if (counting)
        ++allocations;
}

void countLock()
{
    if (counting)
        ++lockCalls;
}

// The function of that name further down the search order: the sanitizer's interceptor
// when one is loaded, else the C library's. Looked up on first use, since a lock may be
// taken before any static initialiser of this program has run.
template <typename Function>
Function next (Function& cached, const char* name)
{
    if (cached == nullptr)
        cached = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
    return cached;
}
} // namespace

extern "C" int pthread_cond_clockwait (pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*);

namespace
{
// The lock functions further down the search order, looked up before any test counts
// (a lookup allocates), and on first use if a lock is taken before that.
struct NextFunctions
{
    decltype (&::pthread_mutex_lock) pthread_mutex_lock = nullptr;
    decltype (&::pthread_mutex_trylock) pthread_mutex_trylock = nullptr;
    decltype (&::pthread_rwlock_rdlock) pthread_rwlock_rdlock = nullptr;
    decltype (&::pthread_rwlock_wrlock) pthread_rwlock_wrlock = nullptr;
    decltype (&::pthread_cond_wait) pthread_cond_wait = nullptr;
    decltype (&::pthread_cond_timedwait) pthread_cond_timedwait = nullptr;
    decltype (&::pthread_cond_clockwait) pthread_cond_clockwait = nullptr;
    decltype (&::sem_wait) sem_wait = nullptr;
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

// The sanitizers export their allocators under these names; without one the C library's
// own entry points serve. The allocators are not looked up with dlsym, which may itself
// allocate.
extern "C"
{
void* __interceptor_malloc (size_t) __attribute__ ((weak));
void* __interceptor_calloc (size_t, size_t) __attribute__ ((weak));
void* __interceptor_realloc (void*, size_t) __attribute__ ((weak));
void* __interceptor_memalign (size_t, size_t) __attribute__ ((weak));
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);

void* malloc (size_t size) noexcept
{
    countAllocation();
    return __interceptor_malloc != nullptr ? __interceptor_malloc (size) : __libc_malloc (size);
}

void* calloc (size_t count, size_t size) noexcept
{
    countAllocation();
    return __interceptor_calloc != nullptr ? __interceptor_calloc (count, size) : __libc_calloc (count, size);
}

void* realloc (void* memory, size_t size) noexcept
{
    countAllocation();
    return __interceptor_realloc != nullptr ? __interceptor_realloc (memory, size) : __libc_realloc (memory, size);
}

void* memalign (size_t alignment, size_t size) noexcept
{
    countAllocation();
    return __interceptor_memalign != nullptr ? __interceptor_memalign (alignment, size) : __libc_memalign (alignment, size);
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

int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
{
    countLock();
    return next (nextFunctions.pthread_mutex_lock, "pthread_mutex_lock") (mutex);
}

int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
{
    countLock();
    return next (nextFunctions.pthread_mutex_trylock, "pthread_mutex_trylock") (mutex);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* lock) noexcept
{
    countLock();
    return next (nextFunctions.pthread_rwlock_rdlock, "pthread_rwlock_rdlock") (lock);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* lock) noexcept
{
    countLock();
    return next (nextFunctions.pthread_rwlock_wrlock, "pthread_rwlock_wrlock") (lock);
}

int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
{
    countLock();
    return next (nextFunctions.pthread_cond_wait, "pthread_cond_wait") (condition, mutex);
}

int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const struct timespec* until)
{
    countLock();
    return next (nextFunctions.pthread_cond_timedwait, "pthread_cond_timedwait") (condition, mutex, until);
}

int pthread_cond_clockwait (pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock, const struct timespec* until)
{
    countLock();
    return next (nextFunctions.pthread_cond_clockwait, "pthread_cond_clockwait") (condition, mutex, clock, until);
}

int sem_wait (sem_t* semaphore)
{
    countLock();
    return next (nextFunctions.sem_wait, "sem_wait") (semaphore);
}
}


namespace
{
void* allocate (size_t size)
{
    if (void* memory = std::malloc (size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void* allocateAligned (size_t size, std::align_val_t alignment)
{
    if (void* memory = memalign ((size_t) alignment, size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
} // namespace

// Through malloc, where they are counted; the sanitizers' own operator new would not be.
void* operator new (size_t size) { return allocate (size); }
void* operator new[] (size_t size) { return allocate (size); }
void* operator new (size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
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
void operator delete (void* memory, std::align_val_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::align_val_t) noexcept { std::free (memory); }
void operator delete (void* memory, size_t, std::align_val_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, size_t, std::align_val_t) noexcept { std::free (memory); }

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

} // namespace allocation_test
