#include "velmor/engine/WakeSignal.h"

#include <system_error>

#if defined(_WIN32)
 #include <windows.h>

 #include <climits>
#else
 #include <cerrno>
#endif

#if defined(_WIN32)

WakeSignal::WakeSignal() : semaphore (CreateSemaphoreW (nullptr, 0, LONG_MAX, nullptr))
{
    if (semaphore == nullptr)
        throw std::system_error ((int) GetLastError(), std::system_category(), "WakeSignal: CreateSemaphoreW");
}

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
    if (sem_init (&semaphore, 0, 0) != 0)
        throw std::system_error (errno, std::generic_category(), "WakeSignal: sem_init");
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
