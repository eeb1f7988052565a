#pragma once

#include <fftw3.h>
#include <mutex>

namespace fftconvolver
{

// FFTW's planner is not thread-safe: every plan of this plug-in is made and destroyed under
// this one lock. Executing a plan on our own buffers needs no lock.
std::mutex& fftwPlannerMutex();

// fftwf_malloc'd float storage, aligned for FFTW's SIMD paths.
class AlignedFloats
{
public:
    AlignedFloats() = default;
    explicit AlignedFloats (size_t size) { resize (size); }
    ~AlignedFloats() { fftwf_free (data); }
    AlignedFloats (const AlignedFloats&) = delete;
    AlignedFloats& operator= (const AlignedFloats&) = delete;

    // Reallocates and zeroes; never call on the audio thread.
    void resize (size_t newSize);
    void clear();

    float* get() { return data; }
    const float* get() const { return data; }
    float& operator[] (size_t i) { return data[i]; }
    const float& operator[] (size_t i) const { return data[i]; }
    size_t size() const { return count; }

private:
    float* data = nullptr;
    size_t count = 0;
};

} // namespace fftconvolver
