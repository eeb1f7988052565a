#pragma once

#include "velmor/engine/Pattern.h"
#include "velmor/engine/PatternCurve.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

// The editor's preferences and the per-user settings file that keeps them with the paint
// palette: scale, window size, the response browser's folder and the 32 paint patterns.
//
// Threads: message thread only (the editor reads the file when it opens and writes it when it
// closes or the scale changes).
class UserSettings
{
public:
    // Names the settings file; the frame calls it at its place in the construction order.
    void setUpStorage();

    // Reads the file: scale, size and folder, and each paint pattern the file holds, which
    // takes the tension given. A file that cannot be opened changes nothing.
    void load (const PaintPalette& paintPatterns, const GlobalTension& tension);
    // Writes the preferences and the palette's points, keeping what other instances wrote.
    void save (const PaintPalette& paintPatterns);
    // Takes the scale and saves the file.
    void setScale (float scale, const PaintPalette& paintPatterns);

    std::atomic<float> uiScale { 1.0f };
    int editorWidth = 690, editorHeight = 650;
    juce::String irDirectory;
    juce::ApplicationProperties settings;
};
