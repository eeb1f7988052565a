#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// A function sampled at evenly spaced points over [minimum, maximum] and read back by linear
// interpolation, with the input clamped to the interval. Built once, then only read, so any
// number of threads may share one.
class LookupTable
{
public:
    LookupTable (const std::function<float (float)>& fn, float minimum, float maximum, uint64_t numPoints);

    float get (float x) const;

private:
    std::vector<float> table;
    float minimum, maximum;
    float scaler = 0.0f, offset = 0.0f;
    uint64_t numPoints;
};

// The equal-power crossfade pair for an amount a in [0, 1]: dry = cos(a pi/2) from the
// cosine table, wet = sin(a pi/2) from the sine table. 256 points each, built on first use.
const LookupTable& getSineTable();
const LookupTable& getCosineTable();
