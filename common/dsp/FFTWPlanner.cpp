#include "common/dsp/FFTWPlanner.h"

#include <cstring>

namespace fftconvolver
{

std::mutex& fftwPlannerMutex()
{
    // The process has one FFTW, and another of our plug-ins planning under its own copy of
    // this lock cannot see this one: FFTW's planner then serialises every plan itself.
    static const bool plannerThreadSafe = (fftwf_make_planner_thread_safe(), true);
    (void) plannerThreadSafe;
    static std::mutex mutex;
    return mutex;
}

void AlignedFloats::resize (size_t newSize)
{
    fftwf_free (data);
    data = newSize > 0 ? static_cast<float*> (fftwf_malloc (newSize * sizeof (float))) : nullptr;
    if (newSize > 0 && data == nullptr)
        throw std::bad_alloc();
    count = newSize;
    clear();
}

void AlignedFloats::clear()
{
    if (count > 0)
        std::memset (data, 0, count * sizeof (float));
}

} // namespace fftconvolver
