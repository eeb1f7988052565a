#include "velmor/engine/VelmorAudioProcessor.h"
#include "velmor/engine/WakeSignal.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

namespace
{

// The error sem_init reports on this thread instead of making a semaphore; 0: none.
thread_local int semInitError = 0;

// Whether code at this address lies in this test program (ours and the framework's, linked in)
// rather than in a shared library: the FFT library's thread pool makes semaphores of its own,
// and one it does not get would leave it waiting for good.
bool liesInThisProgram (const void* address)
{
    Dl_info caller {}, program {};
    return dladdr (address, &caller) != 0 && dladdr (reinterpret_cast<const void*> (&liesInThisProgram), &program) != 0
           && caller.dli_fbase == program.dli_fbase;
}

// While it lives, the system gives the constructing thread's calls from this program no
// semaphore: sem_init fails with the given error, as it does where the system has run out of
// them or does not offer them.
class ScopedSemInitFailure
{
public:
    explicit ScopedSemInitFailure (int error) { semInitError = error; }
    ~ScopedSemInitFailure() { semInitError = 0; }
    ScopedSemInitFailure (const ScopedSemInitFailure&) = delete;
    ScopedSemInitFailure& operator= (const ScopedSemInitFailure&) = delete;
};

} // namespace

// Replaces the C library's sem_init in this test program and hands every call on (to the
// sanitizer's interceptor when one is loaded, else to the C library's), unless this thread
// asked for a failure of this program's calls.
extern "C" int sem_init (sem_t* semaphore, int shared, unsigned int value)
{
    if (semInitError != 0 && liesInThisProgram (__builtin_return_address (0)))
    {
        errno = semInitError;
        return -1;
    }
    using SemInit = int (*) (sem_t*, int, unsigned int);
    static const auto next = reinterpret_cast<SemInit> (dlsym (RTLD_NEXT, "sem_init"));
    return next (semaphore, shared, value);
}

namespace
{

TEST (WakeSignal, EachPostLetsOneWaitThrough)
{
    WakeSignal signal;
    EXPECT_FALSE (signal.tryWait());
    signal.post();
    signal.post();
    EXPECT_TRUE (signal.tryWait());
    signal.wait(); // the second post, made before the wait: returns at once
    EXPECT_FALSE (signal.tryWait());
}

TEST (WakeSignal, AWaitSleepsUntilAPostFromAnotherThread)
{
    WakeSignal signal;
    std::atomic<bool> woken { false };
    std::thread sleeper ([&]
    {
        signal.wait();
        woken = true;
    });
    EXPECT_FALSE (woken.load());
    signal.post();
    sleeper.join();
    EXPECT_TRUE (woken.load());
}

// Without a semaphore every wait would return at once: the signal is not made, and the error
// the system gave travels with the exception.
TEST (WakeSignal, ASemaphoreTheSystemRefusesFailsTheConstruction)
{
    for (const auto error : { ENOSPC, ENOSYS, EINVAL })
    {
        ScopedSemInitFailure failure (error);
        try
        {
            WakeSignal signal;
            ADD_FAILURE() << "made without a semaphore, error " << error;
        }
        catch (const std::system_error& thrown)
        {
            EXPECT_EQ (thrown.code(), std::error_code (error, std::generic_category()));
        }
    }
    WakeSignal made; // the system gives one again
    made.post();
    EXPECT_TRUE (made.tryWait());
}

// The processor's convolver threads and reload job sleep on wake signals: a host that creates
// the processor where the system gives none gets the error, not an engine whose threads run
// steps nobody handed them. What was built up to there is taken down again.
TEST (WakeSignal, AProcessorWithoutSemaphoresIsNotCreated)
{
    {
        ScopedSemInitFailure failure (ENOSPC);
        EXPECT_THROW (VelmorAudioProcessor(), std::system_error);
    }
    VelmorAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Velmor");
}

} // namespace
