#pragma once

#include "vapella/ParameterIndex.h"

#include <array>

// Vapella's nine factory presets: row r holds the normalised values of preset number r + 1,
// one column per parameter index. They are applied in single precision.
namespace vapella
{

constexpr int factoryPresetCount = 9;

using PresetValues = std::array<double, parameterCount>;

extern const std::array<PresetValues, factoryPresetCount> factoryPresets;

// Names by preset number - 1, as the preset box lists them.
extern const std::array<const char*, factoryPresetCount> factoryPresetNames;

} // namespace vapella
