/*
 * Wraps FFTW single-precision real transforms of one fixed size. init() allocates a time buffer
 * and a spectrum of size / 2 + 1 bins, then plans an r2c and a c2r transform between them under
 * the shared planner lock. destroyPlans() frees all of this under the same lock, and both init()
 * and the destructor call it. forward() and inverse() pass data through these two buffers, so
 * init() must come first.
 */
#include "common/dsp/RealFFT.h"

#include <cassert>

namespace fftconvolver
{

RealFFT::~RealFFT()
{
    destroyPlans();
}

void RealFFT::destroyPlans()
{
    std::lock_guard<std::mutex> lock (fftwPlannerMutex());
    if (forwardPlan != nullptr)
        fftwf_destroy_plan (forwardPlan);
    if (inversePlan != nullptr)
        fftwf_destroy_plan (inversePlan);
    fftwf_free (spectrum);
    forwardPlan = inversePlan = nullptr;
    spectrum = nullptr;
}

void RealFFT::init (size_t size)
{
    assert (size >= 2 && size % 2 == 0);
    destroyPlans();
    fftSize = size;
    timeBuffer.resize (size);

    std::lock_guard<std::mutex> lock (fftwPlannerMutex());
    // For size 8 this is 5 bins, from 0 Hz up to the Nyquist bin.
    spectrum = static_cast<fftwf_complex*> (fftwf_malloc (complexSize (size) * sizeof (fftwf_complex)));
    if (spectrum == nullptr)
        throw std::bad_alloc();
    forwardPlan = fftwf_plan_dft_r2c_1d ((int) size, timeBuffer.get(), spectrum, FFTW_ESTIMATE);
    inversePlan = fftwf_plan_dft_c2r_1d ((int) size, spectrum, timeBuffer.get(), FFTW_ESTIMATE);
}

void RealFFT::forward (const float* input, float* real, float* imag)
{
    std::copy (input, input + fftSize, timeBuffer.get());
    fftwf_execute_dft_r2c (forwardPlan, timeBuffer.get(), spectrum);
    for (size_t i = 0; i < complexSize (fftSize); ++i)
    {
        real[i] = spectrum[i][0];
        imag[i] = spectrum[i][1];
    }
}

void RealFFT::inverse (const float* real, const float* imag, float* output)
{
    for (size_t i = 0; i < complexSize (fftSize); ++i)
    {
        spectrum[i][0] = real[i];
        spectrum[i][1] = imag[i];
    }
    // c2r overwrites its input and is unnormalised.
    fftwf_execute_dft_c2r (inversePlan, spectrum, timeBuffer.get());
    // c2r returns size times the signal: with size 8, a forward/inverse pair without this scale
    // gives 8 times the input.
    const auto scale = 1.0f / (float) fftSize;
    for (size_t i = 0; i < fftSize; ++i)
        output[i] = timeBuffer[i] * scale;
}

} // namespace fftconvolver
