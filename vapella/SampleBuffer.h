#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace vapella
{

// A fixed-size block of samples (double or float), zeroed, aligned to a cache line.
// allocate() writes every sample, so the pages are the process's before the audio thread
// first touches them: zero pages handed over untouched (calloc) would fault in on the
// audio thread, one page at a time, during the first seconds of playing. Allocate off the
// audio thread only.
template <typename Sample>
class SampleBuffer
{
public:
    void allocate (std::size_t newSize)
    {
        samples.reset();
        length = 0;
        const auto count = newSize > 0 ? newSize : 1;
        samples.reset (static_cast<Sample*> (::operator new (count * sizeof (Sample), alignment)));
        length = newSize;
        std::memset (samples.get(), 0, count * sizeof (Sample));
    }

    void zero()
    {
        if (length > 0)
            std::memset (samples.get(), 0, length * sizeof (Sample));
    }

    Sample* data() { return samples.get(); }
    const Sample* data() const { return samples.get(); }
    std::size_t size() const { return length; }

private:
    static constexpr std::align_val_t alignment { 64 };

    struct Free
    {
        void operator() (Sample* pointer) const { ::operator delete (pointer, alignment); }
    };

    std::unique_ptr<Sample[], Free> samples;
    std::size_t length = 0;
};

} // namespace vapella
