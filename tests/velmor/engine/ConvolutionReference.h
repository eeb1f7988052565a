#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace convolution_test
{

// Noise for the first denseLength samples, then single impulses of random height at
// random spacing: every phase of the partitions is hit, and the direct-form reference
// costs only (nonzero samples) x (response length).
inline std::vector<float> makeInput (size_t length, size_t denseLength, size_t impulseSpacing, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> level (-1.0f, 1.0f);
    std::uniform_int_distribution<size_t> gap (1, std::max<size_t> (1, 2 * impulseSpacing));
    std::vector<float> input (length, 0.0f);
    for (size_t i = 0; i < std::min (denseLength, length); ++i)
        input[i] = level (random);
    for (size_t i = denseLength + gap (random); i < length; i += gap (random))
        input[i] = level (random);
    return input;
}

inline std::vector<float> makeResponse (size_t length, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> level (-1.0f, 1.0f);
    std::vector<float> ir (length);
    for (size_t i = 0; i < length; ++i)
        ir[i] = level (random) * (float) std::exp (-3.0 * (double) i / (double) std::max<size_t> (length, 1));
    return ir;
}

// y[n] = sum over k of x[k] * ir[n - k], in double, for the first x.size() outputs.
inline std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& ir)
{
    std::vector<double> y (x.size(), 0.0);
    for (size_t k = 0; k < x.size(); ++k)
    {
        if (x[k] == 0.0f)
            continue;
        const size_t end = std::min (x.size(), k + ir.size());
        const double gain = x[k];
        for (size_t n = k; n < end; ++n)
            y[n] += gain * ir[n - k];
    }
    return y;
}

// Largest deviation relative to the reference's peak (absolute when the reference is silent).
inline double relativeError (const std::vector<float>& actual, const std::vector<double>& expected)
{
    double peak = 0.0, error = 0.0;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        peak = std::max (peak, std::abs (expected[i]));
        error = std::max (error, std::abs ((double) actual[i] - expected[i]));
    }
    return peak > 0.0 ? error / peak : error;
}

} // namespace convolution_test
