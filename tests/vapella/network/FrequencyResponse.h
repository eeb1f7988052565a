#pragma once

#include <cmath>
#include <complex>
#include <vector>

namespace vapella::testing
{

// The transfer function at frequencyHz, from the impulse response of a filter that has
// decayed to nothing within the response: H(w) = sum of h[n] e^(-jwn).
inline std::complex<double> responseAt (const std::vector<double>& impulseResponse, double frequencyHz, double sampleRate)
{
    const auto w = 2.0 * M_PI * frequencyHz / sampleRate;
    std::complex<double> sum;

    for (size_t n = 0; n < impulseResponse.size(); ++n)
        sum += impulseResponse[n] * std::polar (1.0, -w * (double) n);

    return sum;
}

// Runs a filter's in-place process over a unit impulse of the given length.
template <typename Filter>
std::vector<double> impulseResponseOf (Filter& filter, size_t length)
{
    std::vector<double> signal (length, 0.0);
    signal[0] = 1.0;
    filter.process (signal.data(), signal.data(), (int) length);
    return signal;
}

} // namespace vapella::testing
