#pragma once

// Vapella's parameter indexes: the order of creation in the parameter layout, the index
// carried by parameter messages, the switch of the reverb channel and the columns of the
// factory preset rows all use these numbers.
namespace vapella
{

enum ParameterIndex : int
{
    InputMix = 0,
    PreDelay,
    HighPass,
    LowPass,
    TapCount,
    TapLength,
    TapGain,
    TapDecay,
    DiffusionEnabled,
    DiffusionStages,
    DiffusionDelay,
    DiffusionFeedback,
    LineCount,
    LineDelay,
    LineDecay,
    LateDiffusionEnabled,
    LateDiffusionStages,
    LateDiffusionDelay,
    LateDiffusionFeedback,
    PostLowShelfGain,
    PostLowShelfFrequency,
    PostHighShelfGain,
    PostHighShelfFrequency,
    PostCutoffFrequency,
    EarlyDiffusionModAmount,
    EarlyDiffusionModRate,
    LineModAmount,
    LineModRate,
    LateDiffusionModAmount,
    LateDiffusionModRate,
    TapSeed,
    DiffusionSeed,
    DelaySeed,
    PostDiffusionSeed,
    CrossSeed,
    DryOut,
    PredelayOut,
    EarlyOut,
    MainOut,
    HiPassEnabled,
    LowPassEnabled,
    LowShelfEnabled,
    HighShelfEnabled,
    CutoffEnabled,
    LateStageTap,
    Interpolation,
    parameterCount
};

static_assert (parameterCount == 46, "Vapella has 46 parameters");

} // namespace vapella
