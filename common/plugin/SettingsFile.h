#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The per-user settings store of a product. On Linux the file is
// $XDG_CONFIG_HOME/<product>/<product>.settings (~/.config when the variable is unset or not
// an absolute path), read afresh on every call so that a changed environment takes effect
// at the next reopening.
juce::PropertiesFile::Options makeSettingsOptions (const juce::String& productName);

// The product's settings file as it is on disk now: pending changes are written first, then
// what other instances of the product wrote meanwhile is read back, so that a save keeps
// their keys. The file object stays the same while its path does, so pointers to it remain
// valid. nullptr when the store has no file.
juce::PropertiesFile* reopenSettingsFile (juce::ApplicationProperties& settings, const juce::String& productName);
