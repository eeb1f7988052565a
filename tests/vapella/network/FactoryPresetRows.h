/*
 * Supplies the factory presets as normalised parameter rows and turns each entry into the plain
 * value a ReverbController receives alongside it. parameterRanges gives each parameter index the
 * kind and range that plainValue maps through, presetRows holds the normalised inputs, and
 * applyPreset walks one row calling setParameter with both forms. Both tables are sized by
 * parameterCount and read by the same index, so an entry out of place in either table feeds its
 * value to the wrong parameter.
 */
#pragma once

#include "vapella/ParameterIndex.h"
#include "vapella/ReverbController.h"

#include <array>
#include <cmath>

// The nine factory presets as normalised rows by parameter index, and the parameter
// ranges that turn them into the plain values the network receives.
namespace vapella::testing
{

// How one parameter's normalised 0..1 value maps to the plain value the network sees.
struct ParameterRange
{
    // Selects the branch in plainValue: boolean thresholds, integer rounds to a whole step, real
    // interpolates, linearly or skewed.
    enum class Kind { real, integer, boolean };

    Kind kind;
    // Plain value at normalised 0 for integer and real kinds; boolean ranges ignore it.
    double start;
    // Plain value at normalised 1; a skewed range still ends here, since b^1 - 1 over b - 1 is 1.
    double end;
    double skewBase; // 0 for a linear range
};

// One entry per parameter index, in the order of the trailing names. Being a std::array of
// parameterCount, a missing trailing entry would still compile, value-initialised to a real range
// of 0..0.
inline constexpr std::array<ParameterRange, parameterCount> parameterRanges { {
    { ParameterRange::Kind::real, 0.0, 1.0, 0.0 }, // InputMix
    { ParameterRange::Kind::integer, 0.0, 1000.0, 0.0 }, // PreDelay
    { ParameterRange::Kind::real, 20.0, 1000.0, 16.0 }, // HighPass
    { ParameterRange::Kind::real, 400.0, 20000.0, 16.0 }, // LowPass
    { ParameterRange::Kind::integer, 1.0, 50.0, 0.0 }, // TapCount
    { ParameterRange::Kind::integer, 0.0, 500.0, 0.0 }, // TapLength
    { ParameterRange::Kind::real, 0.0, 1.0, 100.0 }, // TapGain
    { ParameterRange::Kind::real, 0.0, 1.0, 0.0 }, // TapDecay
    { ParameterRange::Kind::boolean, 0.0, 1.0, 0.0 }, // DiffusionEnabled
    { ParameterRange::Kind::integer, 1.0, 8.0, 0.0 }, // DiffusionStages
    { ParameterRange::Kind::integer, 10.0, 100.0, 0.0 }, // DiffusionDelay
    { ParameterRange::Kind::real, 0.0, 1.0, 0.0 }, // DiffusionFeedback
    { ParameterRange::Kind::integer, 1.0, 12.0, 0.0 }, // LineCount
    { ParameterRange::Kind::real, 20.0, 1000.0, 100.0 }, // LineDelay
    { ParameterRange::Kind::real, 0.05, 60.0, 1000.0 }, // LineDecay
    { ParameterRange::Kind::boolean, 0.0, 1.0, 0.0 }, // LateDiffusionEnabled
    { ParameterRange::Kind::integer, 1.0, 8.0, 0.0 }, // LateDiffusionStages
    { ParameterRange::Kind::integer, 10.0, 100.0, 0.0 }, // LateDiffusionDelay
    { ParameterRange::Kind::real, 0.0, 1.0, 0.0 }, // LateDiffusionFeedback
    { ParameterRange::Kind::real, 0.0, 1.0, 100.0 }, // PostLowShelfGain
    { ParameterRange::Kind::real, 20.0, 1000.0, 16.0 }, // PostLowShelfFrequency
    { ParameterRange::Kind::real, 0.0, 1.0, 100.0 }, // PostHighShelfGain
    { ParameterRange::Kind::real, 400.0, 20000.0, 16.0 }, // PostHighShelfFrequency
    { ParameterRange::Kind::real, 400.0, 20000.0, 16.0 }, // PostCutoffFrequency
    { ParameterRange::Kind::real, 0.0, 2.5, 0.0 }, // EarlyDiffusionModAmount
    { ParameterRange::Kind::real, 0.0, 5.0, 100.0 }, // EarlyDiffusionModRate
    { ParameterRange::Kind::real, 0.0, 2.5, 0.0 }, // LineModAmount
    { ParameterRange::Kind::real, 0.0, 5.0, 100.0 }, // LineModRate
    { ParameterRange::Kind::real, 0.0, 2.5, 0.0 }, // LateDiffusionModAmount
    { ParameterRange::Kind::real, 0.0, 5.0, 100.0 }, // LateDiffusionModRate
    { ParameterRange::Kind::integer, 1.0, 1000000.0, 0.0 }, // TapSeed
    { ParameterRange::Kind::integer, 1.0, 1000000.0, 0.0 }, // DiffusionSeed
    { ParameterRange::Kind::integer, 1.0, 1000000.0, 0.0 }, // DelaySeed
    { ParameterRange::Kind::integer, 1.0, 1000000.0, 0.0 }, // PostDiffusionSeed
    { ParameterRange::Kind::real, 0.0, 1.0, 0.0 }, // CrossSeed
    { ParameterRange::Kind::real, 0.0, 1.0, 10.0 }, // DryOut
    { ParameterRange::Kind::real, 0.0, 1.0, 10.0 }, // PredelayOut
    { ParameterRange::Kind::real, 0.0, 1.0, 10.0 }, // EarlyOut
    { ParameterRange::Kind::real, 0.0, 1.0, 10.0 }, // MainOut
    { ParameterRange::Kind::boolean, 0.0, 1.0, 0.0 }, // HiPassEnabled
    { ParameterRange::Kind::boolean, 0.0, 1.0, 0.0 }, // LowPassEnabled
    { ParameterRange::Kind::boolean, 0.0, 1.0, 0.0 }, // LowShelfEnabled
    { ParameterRange::Kind::boolean, 0.0, 1.0, 0.0 }, // HighShelfEnabled
    { ParameterRange::Kind::boolean, 0.0, 1.0, 0.0 }, // CutoffEnabled
    { ParameterRange::Kind::real, 0.0, 1.0, 0.0 }, // LateStageTap
    { ParameterRange::Kind::boolean, 0.0, 1.0, 0.0 }, // Interpolation
} };

// Matches the first dimension of presetRows; applyPreset takes preset numbers 1..presetCount and
// indexes row preset - 1.
inline constexpr int presetCount = 9;

// presetRows[p][i]: preset p + 1, parameter index i.
inline constexpr double presetRows[presetCount][parameterCount] = {
    { 0, 0.07, 0, 0.29000008, 0.3469388, 1, 1, 0.8650001, 1, 0.42857143, 0.43500006, 0.72500026, 1, 0.684854, 0.6800001, 1, 0.2857143, 0.54499996, 0.65999997, 0.5199999, 0.3149999, 0.83500004, 0.73000014, 0.73499984, 0.50000006, 0.4250001, 0.59000003, 0.46999994, 0.6199999, 0.4250002, 0.001149, 0.000188, 0.000336, 0.0005, 0, 0.9012339, 0, 0.624261, 0.570362, 0, 0, 0, 0, 1, 1, 0 },
    { 0, 0.07, 0, 0.29000008, 0.346939, 1, 0.8349999, 0.8650001, 1, 0.42857143, 0.43500006, 0.72500026, 1, 0.342368, 0.41500008, 0, 0.5714286, 0.6666667, 0.61, 0.5199999, 0.3149999, 0.83500004, 0.73000014, 0.73499984, 0.255, 0.3250001, 0.335, 0.26999998, 0.13499975, 0.27500007, 0.001149, 0.000188, 0.000272, 0.0005, 0.5, 1, 0, 0.624262, 0.570362, 0, 1, 0, 0, 1, 0, 1 },
    { 0.15499999, 0, 0.58, 0.91, 0.4149999, 0.438, 1, 1, 1, 0.42857143, 0.26666668, 0.6600002, 0.72727275, 0.224999, 0.7949999, 1, 1, 0.22222222, 0.5949999, 0.9599998, 0.23999995, 0.975, 0.78499997, 0.8799998, 0.13499999, 0.29000008, 0.53999996, 0.4499999, 0.15999998, 0.5600001, 0.000484, 0.000207, 0.000346, 0.000371, 0.8, 0.762768, 0, 0.68819, 0.647956, 1, 1, 1, 1, 1, 1, 0 },
    { 0, 0, 0, 0.6399999, 0.5199998, 0.26499993, 0.695, 1, 1, 0.85714287, 0.57000005, 0.7600001, 0.18181819, 0.584231, 0.2949998, 1, 0.5714286, 0.6888889, 0.71499985, 0.8799999, 0.19499993, 0.7200001, 0.52000016, 0.79999983, 0.13499999, 0.2600001, 0.05499993, 0.21499987, 0.17999963, 0.3800001, 0.0003, 0.000188, 0.00016, 0.0005, 0.785, 1, 0, 0.504148, 0.729296, 0, 1, 1, 0, 1, 1, 1 },
    { 0, 0, 0, 0.60999995, 1, 1, 0, 0.8300001, 1, 0.2857143, 0.34444445, 0.62500006, 0.6363636, 0.359784, 0.51000005, 1, 0, 0.62222224, 0.49, 0, 0, 0.77499986, 0.58000004, 0, 0, 0, 0, 0, 0, 0, 0.000113, 0.000155, 0.00018, 0.000084, 1, 0, 0, 0.428406, 0.40881, 0, 1, 0, 1, 0, 0, 1 },
    { 0.325, 0, 0, 0.88999987, 0.5199998, 1, 0.90000004, 1, 1, 0.85714287, 0.57000005, 0.7600001, 0.27272728, 0.684854, 0.82999974, 1, 0.71428573, 0.6888889, 0.71499985, 0.8799999, 0.19499993, 0.7200001, 0.52000016, 0.79999983, 0.13499999, 0.2600001, 0.05499993, 0.21499987, 0.32499963, 0.3550001, 0.0003, 0.000188, 0.00016, 0.0005, 0.43000004, 0.796728, 0, 0, 0.839817, 0, 0, 0, 0, 1, 1, 0 },
    { 0, 0, 0, 0.7550001, 0.4149999, 0.438, 0.88, 1, 1, 0.71428573, 0.33500022, 0.6600002, 0.18181819, 0.50841, 0.29999998, 1, 0.42857143, 0.22222222, 0.5949999, 0.8799999, 0.19499993, 0.875, 0.5900001, 0.79999983, 0.13499999, 0.29000008, 0.18999995, 0.22999987, 0.12499999, 0.2850001, 0.000484, 0.000207, 0.000334, 0.000371, 0.425, 1, 0, 0.754354, 0.831145, 0, 1, 0, 0, 0, 1, 1 },
    { 0, 0, 0, 0.67500013, 0, 1, 0, 0.8650001, 1, 0.5714286, 0.7, 0.5450003, 0.72727275, 0.684854, 0.63000005, 0, 0.2857143, 0.54499996, 0.65999997, 0.5199999, 0.3149999, 0.8349999, 0.7050001, 0.73499984, 0.825, 0.40500048, 0.63000005, 0.32, 0.6199999, 0.30000022, 0.001149, 0.000188, 0.000336, 0.0005, 0.795, 0.901234, 0, 0.540487, 0.377209, 0, 1, 0, 1, 0, 1, 1 },
    { 0, 0, 0, 0.7400001, 1, 1, 1, 0.71000004, 1, 1, 0.65999997, 0.7600001, 1, 0.90996, 0.8099996, 1, 1, 0.71499956, 0.7199998, 0.8799999, 0.19499993, 0.7200001, 0.52000016, 0.7150002, 0.42, 0.30500013, 0.46499997, 0.3199998, 0.40999994, 0.31500012, 0.0003, 0.000188, 0.00016, 0.0005, 1, 0, 0, 0, 0.918997, 0, 1, 0, 0, 1, 1, 1 },
};

// The plain value of a normalised one, as the processor's parameters hand it on: skewed
// ranges start + (b^x - 1) / (b - 1) x (end - start) in single precision, integers rounded
// to the nearest step, bools on from 0.5.
inline double plainValue (int index, double normalised)
{
    // index must lie in 0..parameterCount - 1; it is the same index setParameter receives, so the
    // range and the parameter stay paired.
    const auto& range = parameterRanges[(size_t) index];

    // Boolean and integer kinds return inside the switch; only real falls through to the
    // interpolation below.
    switch (range.kind)
    {
        case ParameterRange::Kind::boolean:
            // Exactly 0.5 counts as on.
            return normalised >= 0.5 ? 1.0 : 0.0;

        case ParameterRange::Kind::integer:
            // The scaled value is narrowed to float before rounding half up. TapCount 1..50 at
            // 0.3469388: 0.3469388 x 49 + 1 is about 18.0000012, floor of that plus 0.5 gives 18.
            return std::floor ((float) (normalised * (range.end - range.start) + range.start) + 0.5);

        case ParameterRange::Kind::real:
            // Leaves real ranges to the code after the switch, which needs the span.
            break;
    }

    // The span passes through float before widening, so it carries the same rounding as a
    // single-precision range even where the difference, such as 59.95 for 0.05..60, is not exact.
    const auto span = (double) (float) (range.end - range.start);

    // A skewBase of 0 marks a linear range; the result is still narrowed to float.
    if (range.skewBase == 0.0)
        return (float) (range.start + normalised * span);

    // A base above 1 gives the low end of the normalised range finer steps. HighPass, 20..1000
    // with base 16, at normalised 0.5: (4 - 1) / 15 = 0.2 of the span 980, so 20 + 196 = 216.
    return (float) (range.start + (std::pow (range.skewBase, normalised) - 1.0) / (range.skewBase - 1.0) * span);
}

// Hands every parameter of preset number (1..9) to the controller in index order, as the
// processor's queue drain does after a preset load.
inline void applyPreset (ReverbController& reverb, int preset)
{
    // Every index is sent, none skipped, even those whose row value is 0.
    for (int i = 0; i < parameterCount; ++i)
    {
        // preset must lie in 1..presetCount; any other number reads outside presetRows.
        const auto normalised = presetRows[preset - 1][i];
        // The controller gets both the stored normalised value and its plain value from the
        // matching range, computed here just before the call.
        reverb.setParameter (i, normalised, plainValue (i, normalised));
    }
}

} // namespace vapella::testing
