/*
 * Holds the one mutex that FFTW planning and plan destruction share, and sizes AlignedFloats
 * through fftwf_malloc, zero-filled after every resize.
 */
#include "velmor/engine/fftconvolver/FFTWPlanner.h"

#include <cstring>

namespace fftconvolver
{

std::mutex& fftwPlannerMutex()
{
    static std::mutex mutex;
    return mutex;
}

void AlignedFloats::resize (size_t newSize)
{
    // The old storage is freed first, so contents never carry over a resize.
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
