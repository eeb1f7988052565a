#pragma once

#include <array>

// tan(pi x) over x in [0, 0.5], tabulated once for the process so that cut-filter set-up
// needs no trigonometry. The top entry is tan(0.499 pi), about 318.3, not infinity.
class TanTable
{
public:
    static constexpr int size = 2048;
    static constexpr float maxX = 0.5f;
    static constexpr float scale = (float) (size - 1) / maxX;
    // Largest angle tabulated, 0.499 pi: keeps the last entry finite.
    static constexpr double maxAngleRadians = 1.5676548;

    // The shared table; built on first use, thread-safely, and read-only afterwards.
    static const TanTable& get();

    // Cubic interpolation between the entries around x, with x clamped to [0, 0.5].
    float lookup (float x) const;

private:
    TanTable();

    std::array<float, size> table {};
};
