/*
 * Tabulates tan(pi x) once in a process-wide instance and answers lookups by cubic interpolation
 * between neighbouring entries.
 */
#include "common/dsp/TanTable.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Builds the table while the module loads, before any audio thread can ask for it.
const TanTable& tableBuiltAtLoad = TanTable::get();
} // namespace

const TanTable& TanTable::get()
{
    // A function-local static is built once, on the first call, even when several threads call at
    // the same time.
    static const TanTable instance;
    return instance;
}

TanTable::TanTable()
{
    for (int i = 0; i < size; ++i)
    {
        // Entry i holds x = 0.5 * i / 2047, so entry 1023 sits just below x = 0.25.
        const double x = std::clamp ((double) maxX * i / (size - 1), 0.0, (double) maxX);
        table[(size_t) i] = (float) std::tan (std::min (pi * x, maxAngleRadians));
    }
}

float TanTable::lookup (float x) const
{
    const float p = scale * std::clamp (x, 0.0f, maxX);
    const int i = (int) p;
    const float t = p - (float) i;
    // The neighbours are clamped at both ends: at x = 0.5, p is 2047, t is 0, and y2 and y3 both
    // repeat the last entry.
    const float y0 = table[(size_t) std::max (i - 1, 0)];
    const float y1 = table[(size_t) i];
    const float y2 = table[(size_t) std::min (i + 1, size - 1)];
    const float y3 = table[(size_t) std::min (i + 2, size - 1)];
    // With these coefficients the curve gives y1 at t = 0 and y2 at t = 1, so lookups join up
    // between cells.
    const float a = y3 - y2 - y0 + y1;
    const float b = y0 - y1 - a;
    const float c = y2 - y0;
    return ((a * t + b) * t + c) * t + y1;
}
