/*
 * Keeps the editor's preferences and the paint palette in a per-user properties file named
 * "Velmor". save and load each reopen the file through reopenSettingsFile, and a null result means
 * nothing is read or written. Values read are bounded: the scale to 1..2, the window size to the
 * editor's limits, and point types to the PointMode range. Each palette slot's points are stored
 * as text under its own key.
 */
#include "velmor/engine/processor/UserSettings.h"

#include "velmor/engine/PatternTexts.h"
#include "velmor/engine/PointMode.h"
#include "velmor/engine/StateStorage.h"

#include "common/plugin/SettingsFile.h"

#include <cmath>

namespace
{
constexpr double defaultScale = 1.0;
constexpr double minScale = 1.0;
constexpr double maxScale = 2.0;
constexpr int defaultEditorWidth = 690;
constexpr int defaultEditorHeight = 650;
// The editor's resize limits; the lowest height is the one it pins with the pattern view hidden.
constexpr int minEditorWidth = 690;
constexpr int maxEditorWidth = 1920;
constexpr int minEditorHeight = 315;
constexpr int maxEditorHeight = 1300;
// Stored point types above HalfSine are clamped to it on load.
constexpr int lastPointMode = (int) PointMode::HalfSine;

juce::String paintPatternKey (int index)
{
    // Index 3 gives the key "paintpat3".
    return "paintpat" + juce::String (index);
}
} // namespace

void UserSettings::setUpStorage()
{
    // Runs before save and load, which reopen the file through these storage parameters.
    settings.setStorageParameters (makeSettingsOptions ("Velmor"));
}

void UserSettings::save (const PaintPalette& paintPatterns)
{
    auto* file = reopenSettingsFile (settings, "Velmor");
    if (file == nullptr)
        return;

    file->setValue ("scale", (double) uiScale);
    file->setValue ("width", editorWidth);
    file->setValue ("height", editorHeight);
    file->setValue ("irdir", irDirectory);
    for (int i = 0; i < paintPatternsPerPalette; ++i)
        file->setValue (paintPatternKey (i), paintPointsToText (paintPatterns[(size_t) i]->getPointsCopy()));
    file->saveIfNeeded();
}

void UserSettings::load (const PaintPalette& paintPatterns, const GlobalTension& tension)
{
    auto* file = reopenSettingsFile (settings, "Velmor");
    if (file == nullptr)
        return;

    const auto scale = file->getDoubleValue ("scale", defaultScale);
    // NaN or infinity from a damaged file gives 1.0; a stored 3.0 is limited to 2.0.
    uiScale = (float) (std::isfinite (scale) ? juce::jlimit (minScale, maxScale, scale) : defaultScale);
    editorWidth = parseStoredInt (file->getValue ("width", juce::String (defaultEditorWidth)), minEditorWidth, maxEditorWidth);
    editorHeight = parseStoredInt (file->getValue ("height", juce::String (defaultEditorHeight)), minEditorHeight, maxEditorHeight);

    const auto folder = file->getValue ("irdir");
    if (folder.isNotEmpty())
    {
        irDirectory = folder;
    }
    else
    {
        // With no saved folder, an "impulses" folder beside the settings file is used and created;
        // if that fails, irDirectory keeps its value.
        const auto impulses = file->getFile().getSiblingFile ("impulses");
        if (impulses.isDirectory() || impulses.createDirectory().wasOk())
            irDirectory = impulses.getFullPathName();
    }

    for (int i = 0; i < paintPatternsPerPalette; ++i)
    {
        const auto text = file->getValue (paintPatternKey (i));
        // A missing or empty key leaves that slot's current points in place.
        if (text.isEmpty())
            continue;

        auto& pattern = *paintPatterns[(size_t) i];
        // Points and undo history are cleared so the stored points replace the slot's rather than
        // merge with them.
        pattern.clear();
        pattern.clearHistory();
        for (const auto& p : parsePaintPatternPoints (text))
            pattern.insertPoint (p.x, p.y, p.tension, juce::jlimit (0, lastPointMode, (int) p.type), true, false);
        // The tension is set after the points and buildSegments runs last, so the segments reflect
        // both.
        pattern.setTension (tension.tension, tension.attack, tension.release, tension.dual);
        pattern.buildSegments();
    }
}

void UserSettings::setScale (float scale, const PaintPalette& paintPatterns)
{
    // Not limited here; load limits it to 1..2 when the file is next read.
    uiScale = scale;
    save (paintPatterns);
}
