/*
 * Fills a table by calling the function at evenly spaced points and reads it back by linear
 * interpolation. Two shared 256-point quarter-wave tables supply the equal-power gains.
 */
#include "tarnel/engine/LookupTable.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint64_t equalPowerPoints = 256;
// pi/2 in single precision, as the gain tables have always been built with.
constexpr float halfPi = 1.5707964f;
} // namespace

LookupTable::LookupTable (const std::function<float (float)>& fn, float minimumValue, float maximumValue, uint64_t points)
    : table ((size_t) points), minimum (minimumValue), maximum (maximumValue), numPoints (points)
{
    if (numPoints >= 2)
    {
        // Maps x to a fractional index. Over [0, 1] with 256 points, scaler is 255, so x = 0.5
        // gives p = 127.5, halfway between entries 127 and 128.
        scaler = (float) (numPoints - 1) / (maximum - minimum);
        offset = -minimum * scaler;
    }
    for (uint64_t i = 0; i < numPoints; ++i)
    {
        const float ratio = numPoints >= 2 ? (float) i / (float) (numPoints - 1) : 0.0f;
        table[(size_t) i] = fn (std::clamp (minimum + (maximum - minimum) * ratio, minimum, maximum));
    }
}

float LookupTable::get (float x) const
{
    if (table.empty())
        return 0.0f;
    // Written so that a NaN lands on the minimum instead of reaching the integer conversion.
    const float clamped = x >= minimum ? std::min (x, maximum) : minimum;
    const float p = clamped * scaler + offset;
    const auto i = (uint64_t) std::max (p, 0.0f);
    // An x at or above the maximum gives p = numPoints - 1 and returns the last entry, so entry i
    // + 1 is never read past the end. A single-point table always lands here.
    if (i >= numPoints - 1)
        return table.back();
    return table[(size_t) i] + (p - (float) i) * (table[(size_t) i + 1] - table[(size_t) i]);
}

const LookupTable& getSineTable()
{
    static const LookupTable table ([] (float x) { return std::sin (x * halfPi); }, 0.0f, 1.0f, equalPowerPoints);
    return table;
}

const LookupTable& getCosineTable()
{
    static const LookupTable table ([] (float x) { return std::cos (x * halfPi); }, 0.0f, 1.0f, equalPowerPoints);
    return table;
}
