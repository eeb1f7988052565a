#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace vapella
{

// A fixed-size block of doubles that starts zeroed. The network's rings add up to tens of
// megabytes: calloc hands them over as untouched zero pages instead of writing every
// sample. zero() skips a buffer that has not been handed out for writing since it was last
// zeroed, so clearing units that never ran (a diffuser switched on by a preset, the idle
// channel) costs the audio thread nothing. Allocate off the audio thread only.
class SampleBuffer
{
public:
    void allocate (std::size_t newSize)
    {
        samples.reset();
        samples.reset (static_cast<double*> (std::calloc (newSize > 0 ? newSize : 1, sizeof (double))));

        if (samples == nullptr)
            throw std::bad_alloc();

        length = newSize;
        mayHoldSignal = false;
    }

    void zero()
    {
        if (mayHoldSignal)
            std::memset (samples.get(), 0, length * sizeof (double));

        mayHoldSignal = false;
    }

    double* data()
    {
        mayHoldSignal = true;
        return samples.get();
    }

    const double* data() const { return samples.get(); }
    std::size_t size() const { return length; }

private:
    struct Free
    {
        void operator() (double* pointer) const { std::free (pointer); }
    };

    std::unique_ptr<double[], Free> samples;
    std::size_t length = 0;
    bool mayHoldSignal = false;
};

} // namespace vapella
