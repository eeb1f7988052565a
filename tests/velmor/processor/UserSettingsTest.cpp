/*
 * Checks that UserSettings keeps its preferences and the paint palette in a per-user settings
 * file, and clamps what it loads. Each test redirects the settings location with a scoped config
 * home, so one instance can save and a fresh one can read the same file. makePalette gives each of
 * the paintPatternsPerPalette slots an empty Pattern numbered from Pattern::paintIndexBase.
 */
#include "velmor/engine/processor/UserSettings.h"

#include "tests/common/ScopedConfigHome.h"

#include <gtest/gtest.h>

namespace
{

PaintPalette makePalette()
{
    PaintPalette palette;
    for (int i = 0; i < paintPatternsPerPalette; ++i)
        palette[(size_t) i] = std::make_unique<Pattern> (i + Pattern::paintIndexBase);
    return palette;
}

// Writes raw keys straight into the XML properties file without going through UserSettings, so
// load() meets out-of-range values.
void writeKeys (const juce::File& file, std::initializer_list<std::pair<const char*, juce::String>> keys)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile properties (file, options);
    for (const auto& [key, value] : keys)
        properties.setValue (key, value);
    ASSERT_TRUE (properties.save());
}

TEST (UserSettings, KeepsThePreferencesAndThePaletteThroughTheFile)
{
    testsupport::ScopedConfigHome config ("Velmor");
    auto palette = makePalette();
    palette[3]->insertPoint (0.25, 0.75, 0.5, 2, true, false);
    UserSettings saved;
    saved.setUpStorage();
    saved.editorWidth = 800;
    saved.editorHeight = 700;
    saved.irDirectory = "/responses";
    // This is the only call made after the fields are set, so it is what puts them, with the
    // palette, into the file the second instance reads.
    saved.setScale (1.5f, palette);

    UserSettings loaded;
    loaded.setUpStorage();
    auto restored = makePalette();
    loaded.load (restored, { 0.2, 0.0, 0.0, false });
    EXPECT_EQ (loaded.uiScale.load(), 1.5f);
    EXPECT_EQ (loaded.editorWidth, 800);
    EXPECT_EQ (loaded.editorHeight, 700);
    EXPECT_EQ (loaded.irDirectory, "/responses");
    ASSERT_EQ (restored[3]->getNumPoints(), 1u);
    const auto point = restored[3]->getPointsCopy()[0];
    EXPECT_EQ (point.x, 0.25);
    EXPECT_EQ (point.y, 0.75);
    EXPECT_EQ (point.tension, 0.5);
    EXPECT_EQ (point.type, 2);
    EXPECT_EQ (restored[4]->getNumPoints(), 0u) << "a pattern without points stays without";
}

TEST (UserSettings, StoredValuesAreLimited)
{
    testsupport::ScopedConfigHome config ("Velmor");
    writeKeys (config.productFolder.getChildFile ("Velmor.settings"),
               { { "scale", "7" }, { "width", "100" }, { "height", "5000" }, { "paintpat0", "0 1 0 1 0.5 0.5 0" } });
    UserSettings settings;
    settings.setUpStorage();
    auto palette = makePalette();
    settings.load (palette, {});
    EXPECT_EQ (settings.uiScale.load(), 2.0f);
    EXPECT_EQ (settings.editorWidth, 690);
    EXPECT_EQ (settings.editorHeight, 1300);
    EXPECT_EQ (palette[0]->getNumPoints(), 1u) << "the incomplete second group is dropped";
}

} // namespace
