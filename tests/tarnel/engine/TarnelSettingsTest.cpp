/*
 * Checks how the processor reads its UI scale and spectrum switch from a shared XML settings file
 * when constructed, and writes them back. `openFile`, `writeKeys` and `readKey` reach that file as
 * another instance would, each through a freshly opened `PropertiesFile`, so reads see what was
 * saved since the last call. The cases cover a missing file, a damaged file, values that must be
 * clamped or refused, and keys written by others that saving must keep.
 */
#include "tests/tarnel/TarnelTestSupport.h"

namespace
{

using namespace tarneltest;

class TarnelSettingsTest : public TarnelTest
{
protected:
    juce::PropertiesFile openFile()
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        return juce::PropertiesFile (settingsFile (config), options);
    }

    // Writes keys into the settings file as another instance would.
    void writeKeys (std::initializer_list<std::pair<const char*, juce::String>> keys)
    {
        // The parent directory must exist before `save()` can create the file.
        settingsFile (config).getParentDirectory().createDirectory();
        auto file = openFile();
        for (const auto& [key, value] : keys)
            file.setValue (key, value);
        // Inside this helper, `ASSERT` fails the test but returns only from the helper.
        ASSERT_TRUE (file.save());
    }

    juce::String readKey (const char* key) { return openFile().getValue (key); }
};

TEST_F (TarnelSettingsTest, MissingFileGivesTheDefaultsAndWritesNothing)
{
    TarnelAudioProcessor processor;
    EXPECT_EQ (processor.uiScale, 1.0f);
    EXPECT_TRUE (processor.drawSpectrum);
    EXPECT_FALSE (settingsFile (config).exists());
}

TEST_F (TarnelSettingsTest, UnreadableFileGivesTheDefaultsAndIsReplacedBySaving)
{
    settingsFile (config).getParentDirectory().createDirectory();
    // The XML is cut off mid-attribute, so it cannot be parsed.
    ASSERT_TRUE (settingsFile (config).replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"scale\" val"));
    TarnelAudioProcessor processor;
    EXPECT_EQ (processor.uiScale, 1.0f);
    EXPECT_TRUE (processor.drawSpectrum);

    processor.setUIScale (1.25f);
    EXPECT_EQ (readKey ("scale").getDoubleValue(), 1.25);
}

TEST_F (TarnelSettingsTest, ReadsScaleWithinItsRangeAndTheSpectrumSwitch)
{
    struct Case
    {
        const char* scale;        // nullptr: the key is missing
        const char* drawWaveform; // nullptr: the key is missing
        float uiScale;
        bool drawSpectrum;
    };
    // A scale from 1 to 2 is kept, 5 becomes 2, and 0.5, NaN, infinities or text give 1. For the
    // switch, "0" and "abc" read false, while "2", "-1" or a missing key read true.
    const Case cases[] = {
        { "1.5", "0", 1.5f, false },
        { "1.25", "1", 1.25f, true },
        { "2", "2", 2.0f, true },
        { "5", "-1", 2.0f, true },
        { "0.5", "abc", 1.0f, false },
        { "nan", nullptr, 1.0f, true },
        { "inf", nullptr, 1.0f, true },
        { "-inf", "0", 1.0f, false },
        { "abc", "0", 1.0f, false },
        { nullptr, nullptr, 1.0f, true },
    };
    for (const auto& c : cases)
    {
        // Each case starts from a fresh file; the "other" key makes sure the file exists even when
        // both keys are missing.
        settingsFile (config).deleteFile();
        writeKeys ({ { "other", "kept" } });
        if (c.scale != nullptr)
            writeKeys ({ { "scale", c.scale } });
        if (c.drawWaveform != nullptr)
            writeKeys ({ { "drawWaveform", c.drawWaveform } });

        // Built after the file is written, since the test expects settings to be read at
        // construction.
        TarnelAudioProcessor processor;
        EXPECT_EQ (processor.uiScale, c.uiScale) << (c.scale != nullptr ? c.scale : "missing");
        EXPECT_EQ (processor.drawSpectrum, c.drawSpectrum) << (c.drawWaveform != nullptr ? c.drawWaveform : "missing");
    }
}

TEST_F (TarnelSettingsTest, SavingWritesBothKeysAndKeepsWhatOthersWrote)
{
    TarnelAudioProcessor processor;
    // Written after the processor was built, so keeping it shows that saving merges with what is
    // on disk.
    writeKeys ({ { "other", "written meanwhile" } });

    processor.setUIScale (1.75f);
    EXPECT_EQ (readKey ("scale").getDoubleValue(), 1.75);
    EXPECT_EQ (readKey ("drawWaveform"), "1");
    EXPECT_EQ (readKey ("other"), "written meanwhile");

    processor.drawSpectrum = false;
    processor.saveSettings();
    EXPECT_EQ (readKey ("drawWaveform"), "0");

    // A new instance must read back both values the first one saved.
    TarnelAudioProcessor next;
    EXPECT_EQ (next.uiScale, 1.75f);
    EXPECT_FALSE (next.drawSpectrum);
}

TEST_F (TarnelSettingsTest, ScaleOutsideTheMenuIsNeitherKeptNorWritten)
{
    TarnelAudioProcessor processor;
    // NaN is refused and leaves 1.0; 3.0 is clamped to 2.0, and the clamped value is what gets
    // saved.
    processor.setUIScale (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (processor.uiScale, 1.0f);
    processor.setUIScale (3.0f);
    EXPECT_EQ (processor.uiScale, 2.0f);
    EXPECT_EQ (readKey ("scale").getDoubleValue(), 2.0);
}

} // namespace
