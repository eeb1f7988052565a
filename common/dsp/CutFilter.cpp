#include "common/dsp/CutFilter.h"

#include "common/dsp/TanTable.h"

#include <algorithm>
#include <cmath>

void CutFilter::Stage::design (float prewarped)
{
    a1 = 1.0f / (1.0f + prewarped * (prewarped + k));
    a2 = prewarped * a1;
    a3 = prewarped * a2;
}

namespace
{

// A decaying state can stall: under flush-to-zero the one-pole's decrement underflows near
// the smallest normal float, and a low cutoff's tiny increments fall below the states'
// rounding step. States this far below audibility (-300 dB) are set to zero, a stage's two
// together, so that silence in gives exact silence out in bounded time.
constexpr float silentState = 1.0e-15f;

inline float flushSilent (float state)
{
    return std::abs (state) < silentState ? 0.0f : state;
}

} // namespace

float CutFilter::Stage::process (float x, int stageResponse)
{
    const float v = x - s2;
    const float band = a1 * s1 + a2 * v;
    const float low = s2 + a2 * s1 + a3 * v;
    s1 = 2.0f * band - s1;
    s2 = 2.0f * low - s2;
    if (std::abs (s1) < silentState && std::abs (s2) < silentState)
        s1 = s2 = 0.0f;
    switch (stageResponse)
    {
        case lowPass:  return low;
        case bandPass: return band;
        default:       return x - k * band - low;
    }
}

void CutFilter::setup (float sampleRate, float cutoff, float resonance1, float resonance2)
{
    const float f = cutoff < minCutoffHz ? minCutoffHz : std::min (cutoff, maxCutoffRatio * sampleRate);
    g = TanTable::get().lookup (std::clamp (f / sampleRate, 0.0f, 0.5f));
    stage1.k = 2.0f - 2.0f * resonance1;
    stage2.k = 2.0f - 2.0f * resonance2;

    if (slope == slope6dB)
    {
        g = g / (1.0f + g);
        return;
    }

    stage1.design (g);
    stage2.design (g);
}

float CutFilter::process (float x)
{
    if (slope == slope6dB)
    {
        onePoleState = flushSilent (onePoleState + g * (x - onePoleState));
        return response == lowPass ? onePoleState : x - onePoleState;
    }

    const float y = stage1.process (x, response);
    return slope == slope24dB ? stage2.process (y, response) : y;
}

void CutFilter::reset (float value)
{
    onePoleState = value;
    stage1.s1 = stage1.s2 = value;
    stage2.s1 = stage2.s2 = value;
}
