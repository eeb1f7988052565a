#pragma once

#include <cmath>

// Two-stage RMS follower whose output moves in eight equal steps every eight samples, so
// it takes one square root per eight samples instead of one per sample.
class RmsEnvelope
{
public:
    static constexpr int stepLength = 8;

    // Attack and release are per-sample smoothing coefficients.
    void setCoefficients (float attackCoefficient, float releaseCoefficient) noexcept
    {
        attack = attackCoefficient;
        release = releaseCoefficient;
    }

    float process (float x) noexcept
    {
        square = x * x;
        stage1 += (square - stage1) * (square > stage1 ? attack : release);
        stage2 += (stage1 - stage2) * (stage1 > stage2 ? attack : release);
        if (countdown <= 0)
        {
            step = (std::sqrt (stage2) - value) / (float) stepLength;
            countdown = stepLength;
        }
        value += step;
        --countdown;
        return value;
    }

private:
    float attack = 0.0f, release = 0.0f;
    float square = 0.0f, stage1 = 0.0f, stage2 = 0.0f;
    float step = 0.0f;
    float value = 0.0f;
    int countdown = 0;
};
