#pragma once

#include "common/dsp/FFTWPlanner.h"

namespace fftconvolver
{

// Real FFT of a fixed size on FFTW single precision. The spectrum has size / 2 + 1 bins,
// split into real and imaginary arrays. inverse() returns the signal at the scale it had
// before forward(), so a forward/inverse pair is the identity.
class RealFFT
{
public:
    RealFFT() = default;
    ~RealFFT();
    RealFFT (const RealFFT&) = delete;
    RealFFT& operator= (const RealFFT&) = delete;

    // Plans the transforms; call off the audio thread. size must be even.
    void init (size_t size);

    size_t size() const { return fftSize; }
    static size_t complexSize (size_t size) { return size / 2 + 1; }

    void forward (const float* input, float* real, float* imag);
    void inverse (const float* real, const float* imag, float* output);

private:
    void destroyPlans();

    size_t fftSize = 0;
    AlignedFloats timeBuffer;
    fftwf_complex* spectrum = nullptr;
    fftwf_plan forwardPlan = nullptr;
    fftwf_plan inversePlan = nullptr;
};

} // namespace fftconvolver
