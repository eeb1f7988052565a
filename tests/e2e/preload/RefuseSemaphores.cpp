// Preloaded into a host process (LD_PRELOAD): the system refuses semaphores to one module.
// sem_init fails with ENOSPC, as where the system has run out of them, for calls made from the
// module whose file name REFUSE_SEMAPHORES_TO gives ("Velmor.so"); every other call is handed on.

#include <dlfcn.h>
#include <semaphore.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace
{

bool callerIsRefused (const void* address)
{
    const auto* refused = std::getenv ("REFUSE_SEMAPHORES_TO");
    Dl_info caller {};
    if (refused == nullptr || dladdr (address, &caller) == 0 || caller.dli_fname == nullptr)
        return false;
    const auto* slash = std::strrchr (caller.dli_fname, '/');
    return std::strcmp (slash != nullptr ? slash + 1 : caller.dli_fname, refused) == 0;
}

} // namespace

extern "C" int sem_init (sem_t* semaphore, int shared, unsigned int value)
{
    if (callerIsRefused (__builtin_return_address (0)))
    {
        errno = ENOSPC;
        return -1;
    }
    using SemInit = int (*) (sem_t*, int, unsigned int);
    static const auto next = reinterpret_cast<SemInit> (dlsym (RTLD_NEXT, "sem_init"));
    return next (semaphore, shared, value);
}
