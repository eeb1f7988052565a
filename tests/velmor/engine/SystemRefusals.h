#pragma once

// Stands in for a system that refuses this program what it asks for: this program defines
// sem_init and pthread_create, which hand every call on (to a sanitizer's interceptor when one
// is loaded, else to the C library), except the calls made from this program's own code (ours
// and the framework's, linked in) on a thread that holds one of these. Calls from shared
// libraries always pass: the FFT library's thread pool makes semaphores and threads of its own,
// and one it does not get would leave it waiting for good.
namespace systemrefusals
{

// While it lives, sem_init fails with the given error, as where the system has run out of
// semaphores or does not offer them.
class ScopedSemInitFailure
{
public:
    explicit ScopedSemInitFailure (int error);
    ~ScopedSemInitFailure();
    ScopedSemInitFailure (const ScopedSemInitFailure&) = delete;
    ScopedSemInitFailure& operator= (const ScopedSemInitFailure&) = delete;
};

// While it lives, pthread_create fails with EAGAIN, as where the process has reached its
// limit of threads.
class ScopedThreadStartFailure
{
public:
    ScopedThreadStartFailure();
    ~ScopedThreadStartFailure();
    ScopedThreadStartFailure (const ScopedThreadStartFailure&) = delete;
    ScopedThreadStartFailure& operator= (const ScopedThreadStartFailure&) = delete;
};

} // namespace systemrefusals
