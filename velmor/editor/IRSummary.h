#pragma once

#include "velmor/engine/ImpulseResponse.h"

#include <juce_core/juce_core.h>

// The value rounded to hundredths, halves away from zero; written without a point when that
// is whole ("48", "2"), else in fixed notation with the given number of decimals ("2.30", "44.1").
juce::String formatTrimmedDecimal (double value, int decimals);

// One line about a loaded impulse response for the window: the number of files when there are
// two, the processed length in seconds, the file's rate and the rate it was resampled to when
// they differ, and the channel count: "2 files, 1.25s, 48k, 4ch" or "2.30s, 44.1k->88.2k, 4ch".
juce::String summariseImpulseResponse (const ImpulseResponse::Processed& response);
