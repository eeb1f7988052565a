#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The per-user settings store of a product. On Linux the file is
// $XDG_CONFIG_HOME/<product>/<product>.settings (~/.config when the variable is unset or not
// an absolute path), read afresh on every call so that a changed environment takes effect
// at the next reopening.
juce::PropertiesFile::Options makeSettingsOptions (const juce::String& productName);
