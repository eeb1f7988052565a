/*
 * Checks how the processor reads and writes its settings file under the config home. It covers
 * defaults when the file is missing or unreadable, and the round trip of scale, window size,
 * response folder and paint patterns. It also covers merging with keys written by another
 * instance, limits applied to values read back, and the parsing of paint-pattern texts. The
 * fixture reads and writes the same file that ScopedConfigHome::settingsFile names, through
 * juce::PropertiesFile in XML form. Each test can therefore plant keys before a processor loads,
 * or inspect what a processor saved.
 */
#include "tests/velmor/state/StateTestSupport.h"

#include "velmor/engine/PatternTexts.h"

namespace
{

using namespace statetest;

// Each test gets its own config home, so processors built in one test never see another test's
// settings file.
class VelmorAudioProcessorSettings : public ::testing::Test
{
protected:
    void SetUp() override { dispatchMessages(); }
    void TearDown() override { dispatchMessages(); }

    // Writes keys into the settings file as another program would.
    void writeKeys (std::initializer_list<std::pair<const char*, juce::String>> keys)
    {
        // Opens the file, loads any keys it already holds, sets the given keys and saves. A failed
        // save fails the test, so later expectations never run against a stale file.
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile file (config.settingsFile(), options);
        for (const auto& [key, value] : keys)
            file.setValue (key, value);
        ASSERT_TRUE (file.save());
    }

    // Opens the file anew on each call, so it sees the latest save by any instance; a missing key
    // gives an empty string.
    juce::String readKey (const char* key)
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        return juce::PropertiesFile (config.settingsFile(), options).getValue (key);
    }

    ScopedConfigHome config;
};

// With no settings file, the processor starts at scale 1 and 690 by 650, creates the impulses
// folder and uses it as the response folder. It does not create the settings file itself until the
// first save.
TEST_F (VelmorAudioProcessorSettings, MissingFileGivesDefaultsAndCreatesTheImpulsesFolder)
{
    ASSERT_FALSE (config.impulsesFolder().exists());
    VelmorAudioProcessor processor;
    const auto& link = processor.editorLink();
    EXPECT_FLOAT_EQ (link.scale(), 1.0f);
    EXPECT_EQ (link.windowSize().x, 690);
    EXPECT_EQ (link.windowSize().y, 650);
    EXPECT_TRUE (config.impulsesFolder().isDirectory());
    EXPECT_EQ (link.responseFolder(), config.impulsesFolder().getFullPathName());
    EXPECT_FALSE (config.settingsFile().exists()) << "the file is created by the first save";
}

TEST_F (VelmorAudioProcessorSettings, CorruptFileFallsBackToDefaults)
{
    config.settingsFile().getParentDirectory().createDirectory();
    // A document cut off inside an attribute cannot be parsed, so every value must come from the
    // defaults.
    config.settingsFile().replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"scale\" val");
    VelmorAudioProcessor processor;
    auto& link = processor.editorLink();
    EXPECT_FLOAT_EQ (link.scale(), 1.0f);
    EXPECT_EQ (link.windowSize().x, 690);
    EXPECT_EQ (link.windowSize().y, 650);
    EXPECT_EQ (link.responseFolder(), config.impulsesFolder().getFullPathName());

    // Saving replaces the unreadable file with a readable one.
    link.setScale (1.25f);
    processor.saveSettings();
    EXPECT_EQ (readKey ("scale").getDoubleValue(), 1.25);
}

// The first processor saves inside its own scope and is destroyed before the file is read. The
// second processor then loads only what was written.
TEST_F (VelmorAudioProcessorSettings, SavedSettingsComeBackWithoutClearTails)
{
    {
        VelmorAudioProcessor processor;
        auto& link = processor.editorLink();
        link.setScale (1.5f);
        link.setWindowSize (1000, 800);
        link.setResponseFolder ("/some/folder");
        auto& pattern = link.paintPattern (20);
        pattern.clear();
        pattern.insertPoint (0.25, 0.5, 0.125, (int) PointMode::Wave, true, true);
        pattern.insertPoint (0.75, 0.25, 0.0, (int) PointMode::Curve, true, false);
        processor.saveSettings();
    }

    // Four numbers per point (x, y, tension, type), with no clear-tails field. That is why the
    // points come back with clearTails false even though they were inserted with it set.
    EXPECT_EQ (readKey ("paintpat20"), "0.25 0.5 0.125 4 0.75 0.25 0 1 ");
    EXPECT_EQ (readKey ("width"), "1000");

    VelmorAudioProcessor processor;
    auto& link = processor.editorLink();
    EXPECT_FLOAT_EQ (link.scale(), 1.5f);
    EXPECT_EQ (link.windowSize().x, 1000);
    EXPECT_EQ (link.windowSize().y, 800);
    EXPECT_EQ (link.responseFolder(), "/some/folder");
    const auto& points = link.paintPattern (20).getPointsCopy();
    ASSERT_EQ (points.size(), 2u);
    EXPECT_DOUBLE_EQ (points[0].x, 0.25);
    EXPECT_DOUBLE_EQ (points[0].tension, 0.125);
    EXPECT_EQ (points[0].type, (int) PointMode::Wave);
    EXPECT_FALSE (points[0].clearTails);
    EXPECT_EQ (link.paintPattern (0).getNumPoints(), 2u) << "built-in pattern 0 as saved";
}

// Two live instances share one settings file. A save must neither drop keys it does not own nor go
// stale against another instance's writes.
TEST_F (VelmorAudioProcessorSettings, KeysWrittenMeanwhileSurviveAnotherInstancesSave)
{
    VelmorAudioProcessor first, second;
    auto& firstLink = first.editorLink();
    auto& secondLink = second.editorLink();
    firstLink.setScale (1.75f);
    first.saveSettings();
    writeKeys ({ { "otherkey", "kept" } });

    // The second instance reopens the file before writing, so nothing it does not write is lost.
    secondLink.setWindowSize (1200, secondLink.windowSize().y);
    second.saveSettings();
    EXPECT_EQ (readKey ("otherkey"), "kept");
    EXPECT_EQ (readKey ("width"), "1200");

    // And what the first instance wrote is read back by the next load of the second.
    firstLink.setWindowSize (firstLink.windowSize().x, 900);
    first.saveSettings();
    second.loadSettings();
    EXPECT_EQ (secondLink.windowSize().y, 900);
    EXPECT_FLOAT_EQ (secondLink.scale(), 1.75f) << "every save writes all of its own keys";
}

// One planted set of raw texts, with the scale and window size the processor must end up with
// after reading them.
struct ClampCase
{
    const char* scale;
    const char* width;
    const char* height;
    float expectedScale;
    int expectedWidth, expectedHeight;
};

TEST_F (VelmorAudioProcessorSettings, ScaleAndWindowSizeAreLimitedWhenRead)
{
    // Scale above 2 becomes 2, while 0.2 and the non-finite texts give 1. Width is limited to 1920
    // at the top, while 100 and texts that do not parse give 690. Height is limited to 315 at the
    // bottom and 1300 at the top.
    const ClampCase cases[] = {
        { "1.5", "1000", "700", 1.5f, 1000, 700 },
        { "5", "5000", "10", 2.0f, 1920, 315 },
        { "0.2", "100", "99999999999999999999", 1.0f, 690, 1300 },
        { "nan", "abc", "-40", 1.0f, 690, 315 },
        { "-inf", "", "315", 1.0f, 690, 315 },
    };

    for (const auto& c : cases)
    {
        // All three keys are written in every case, so each processor reads only the current
        // case's values.
        writeKeys ({ { "scale", c.scale }, { "width", c.width }, { "height", c.height } });
        VelmorAudioProcessor processor;
        const auto& link = processor.editorLink();
        EXPECT_FLOAT_EQ (link.scale(), c.expectedScale) << c.scale;
        EXPECT_EQ (link.windowSize().x, c.expectedWidth) << c.width;
        EXPECT_EQ (link.windowSize().y, c.expectedHeight) << c.height;
    }
}

// A paint-pattern text holds four numbers per point. "0.5 0.25 0 2 0.75 0.5 0 " yields one point,
// and its three trailing numbers are dropped. An empty key leaves the default two-point pattern,
// "x" empties it, and type 99 reads back as PointMode::HalfSine.
TEST_F (VelmorAudioProcessorSettings, PaintPatternTextsDropIncompleteGroups)
{
    writeKeys ({ { "paintpat9", "0.5 0.25 0 2 0.75 0.5 0 " }, { "paintpat10", "" }, { "paintpat11", "x" },
                 { "paintpat12", "0.5 0.5 0 99 " } });
    VelmorAudioProcessor processor;
    auto& link = processor.editorLink();
    ASSERT_EQ (link.paintPattern (9).getNumPoints(), 1u);
    EXPECT_DOUBLE_EQ (link.paintPattern (9).getPointsCopy()[0].y, 0.25);
    EXPECT_EQ (link.paintPattern (10).getNumPoints(), 2u) << "an empty key leaves the ramp";
    EXPECT_TRUE (link.paintPattern (11).getPointsCopy().empty()) << "a text that does not parse empties the pattern";
    ASSERT_EQ (link.paintPattern (12).getNumPoints(), 1u);
    EXPECT_EQ (link.paintPattern (12).getPointsCopy()[0].type, (int) PointMode::HalfSine);
}

// A stored response folder is taken as it is, even when it does not exist. In that case the
// default impulses folder is not created.
TEST_F (VelmorAudioProcessorSettings, StoredFolderIsUsedAsItIs)
{
    writeKeys ({ { "irdir", "/my/responses" } });
    VelmorAudioProcessor processor;
    EXPECT_EQ (processor.editorLink().responseFolder(), "/my/responses");
    EXPECT_FALSE (config.impulsesFolder().exists());
}

} // namespace
