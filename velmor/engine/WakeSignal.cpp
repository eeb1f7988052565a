#include "velmor/engine/WakeSignal.h"

#if defined(_WIN32)
 #include <windows.h>

 #include <climits>
#else
 #include <cerrno>
#endif

#if defined(_WIN32)

WakeSignal::WakeSignal() : semaphore (CreateSemaphoreW (nullptr, 0, LONG_MAX, nullptr)) {}

WakeSignal::~WakeSignal()
{
    CloseHandle (semaphore);
}

void WakeSignal::post() noexcept
{
    ReleaseSemaphore (semaphore, 1, nullptr);
}

void WakeSignal::wait() noexcept
{
    WaitForSingleObject (semaphore, INFINITE);
}

bool WakeSignal::tryWait() noexcept
{
    return WaitForSingleObject (semaphore, 0) == WAIT_OBJECT_0;
}

#else

WakeSignal::WakeSignal()
{
    sem_init (&semaphore, 0, 0);
}

WakeSignal::~WakeSignal()
{
    sem_destroy (&semaphore);
}

void WakeSignal::post() noexcept
{
    sem_post (&semaphore);
}

void WakeSignal::wait() noexcept
{
    // A signal delivered to the thread interrupts the wait without a post.
    while (sem_wait (&semaphore) != 0 && errno == EINTR)
    {
    }
}

bool WakeSignal::tryWait() noexcept
{
    while (sem_trywait (&semaphore) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

#endif
