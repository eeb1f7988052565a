#pragma once

#include <juce_core/juce_core.h>

#include <array>

// One entry of the factory preset table: a state document embedded in the module (written by
// tools/presets/make_presets.py), with the name and category the editor's menu shows.
struct FactoryPreset
{
    juce::String name;
    juce::String category; // empty for the entry shown at the top level of the menu
    const char* document = nullptr;
    int size = 0;          // bytes of the document, no terminating zero
};

constexpr int numFactoryPresets = 26;

// The table in its fixed order; entry 0 is "-- Init --". Built once, shared by all instances.
const std::array<FactoryPreset, numFactoryPresets>& getFactoryPresets();
