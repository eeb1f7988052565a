/*
 * Fault injection for tests: defines sem_init and pthread_create with C linkage so calls reach
 * these versions first. While a scoped guard is alive on the calling thread, and the immediate
 * caller lies in the same loaded object as this code, sem_init fails with the guard's errno and
 * pthread_create returns EAGAIN. All other calls are forwarded to the next definition, found with
 * RTLD_NEXT. The guards set thread_local flags, so other threads are never refused.
 */
#include "SystemRefusals.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <cerrno>

namespace
{

// The error sem_init reports on this thread instead of making a semaphore; 0: none.
thread_local int semInitError = 0;
thread_local bool threadStartsRefused = false;

// Compares the load base of the address with that of this function, so calls made from inside
// other loaded libraries are passed through rather than refused.
bool liesInThisProgram (const void* address)
{
    Dl_info caller {}, program {};
    return dladdr (address, &caller) != 0 && dladdr (reinterpret_cast<const void*> (&liesInThisProgram), &program) != 0
           && caller.dli_fbase == program.dli_fbase;
}

template <typename Function>
Function nextDefinition (const char* name)
{
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}

} // namespace

namespace systemrefusals
{

// Guards do not nest: a destructor resets the value to 0, not to the outer guard's value.
ScopedSemInitFailure::ScopedSemInitFailure (int error)
{
    semInitError = error;
}

ScopedSemInitFailure::~ScopedSemInitFailure()
{
    semInitError = 0;
}

ScopedThreadStartFailure::ScopedThreadStartFailure()
{
    threadStartsRefused = true;
}

ScopedThreadStartFailure::~ScopedThreadStartFailure()
{
    threadStartsRefused = false;
}

} // namespace systemrefusals

extern "C" int sem_init (sem_t* semaphore, int shared, unsigned int value)
{
    // __builtin_return_address(0) is where the call returns to, which identifies the caller's
    // object.
    if (semInitError != 0 && liesInThisProgram (__builtin_return_address (0)))
    {
        errno = semInitError;
        return -1;
    }
    using SemInit = int (*) (sem_t*, int, unsigned int);
    // Resolved once, on the first call that gets this far.
    static const auto next = nextDefinition<SemInit> ("sem_init");
    return next (semaphore, shared, value);
}

extern "C" int pthread_create (pthread_t* thread, const pthread_attr_t* attributes, void* (*start) (void*), void* argument)
{
    // pthread_create reports failure through its return value, so errno is left unchanged.
    if (threadStartsRefused && liesInThisProgram (__builtin_return_address (0)))
        return EAGAIN;
    using PthreadCreate = int (*) (pthread_t*, const pthread_attr_t*, void* (*) (void*), void*);
    static const auto next = nextDefinition<PthreadCreate> ("pthread_create");
    return next (thread, attributes, start, argument);
}
