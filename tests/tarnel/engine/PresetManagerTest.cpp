/*
 * Tests the preset manager against its factory table, its user preset folder and the preset text
 * it writes and reads. Each test builds TarnelAudioProcessor instances inside the TarnelTest
 * fixture, whose config gives the preset folder that savePreset writes into and that stepping
 * reads back from. Before most loads, moveAwayFromPresets pushes every parameter and the preset
 * name elsewhere, so whatever a load sets or leaves alone shows in the values compared afterwards.
 * Loading goes through loadFactoryPreset, loadInitPreset, nextPreset, previousPreset or
 * stepPreset. Stepping reads currentPresetName, so the tests set that name first.
 */
#include "tests/tarnel/TarnelTestSupport.h"

#include "tarnel/engine/FactoryPreset.h"
#include "tarnel/engine/PresetManager.h"

#include "common/plugin/StateDocument.h"

#include <functional>
#include <sys/stat.h>

namespace
{

using namespace tarneltest;

// The factory table: name, category and the values that set each preset apart.
struct FactoryRow
{
    // Must equal both the factory preset's name and the document's "preset" attribute at the same
    // index.
    const char* name;
    const char* category;
    // Split on spaces and then on the first '='. Each value is read as a float and compared after
    // legalValue, so "mode=1" also works for a choice parameter.
    const char* telling; // "id=value" pairs
};

// Row i stands for getFactoryPresets()[i] and for loadFactoryPreset (i). Row 0 is Init, with no
// values of its own. The stepping test relies on "Octaver" being last, "Quarters" coming just
// before "Smeared", and "Wider" being followed by "Slight Groove" across a category boundary.
const FactoryRow factoryRows[] = {
    { "-- Init --", "", "" },
    { "16 Zone", "Basic", "mode=1 rate_sync_l=2 rate_sync_r=2 feedback=0.44 pipo_width=-1 mix=0.28" },
    { "Dual Darker", "Basic", "link=0 rate_sync_r=2 swing=0.12 inputeq_band4_mode=2 inputeq_band4_freq=3309 mix=0.41" },
    { "Dub Like", "Basic", "mode=2 link=0 sync_r=3 rate_sync_l=2 dist_pre=0.4 tape_amt=0.22 duck_amt=0.551 mix=0.39" },
    { "Ping-Mid-Pong", "Basic", "mode=1 link=0 rate_sync_l=4 feedback=0.62 pipo_width=0 mix=0.41" },
    { "Quarters", "Basic", "mode=1 sync_l=3 sync_r=3 rate_sync_l=4 rate_sync_r=4 feedback=0.65 tape_amt=0.23 mix=0.3" },
    { "Smeared", "Basic", "diff_amt=0.74 diff_size=0.51 pitch_shift=12 pitch_mode=2 pitch_mix=0.31 mix=0.33" },
    { "Smooth Vibes", "Basic", "link=0 swing=-1 accent=0.49 feedback=0.64 mod_depth=0.39 mod_rate=1.569 mix=0.3" },
    { "Swing Quarters", "Basic", "rate_sync_l=4 rate_sync_r=4 swing=-1 diff_amt=0.18 mix=0.34" },
    { "Taped", "Basic", "sync_l=0 sync_r=0 rate_l=0.126 rate_r=0.126 feedback=0 dist_pre=0.38 mix=0.31" },
    { "Tape Loop", "Basic", "feedback=0.74 dist_pre=0.75 haas_width=0.6532 mix=0.19" },
    { "Wider", "Basic", "stereo=1.92 haas_width=0.3193 mix=0.31" },
    { "Slight Groove", "Drums", "sync_l=3 sync_r=3 swing=0.16 feel=-0.09 feedback=0.37 tape_amt=0.19 mix=0.33" },
    { "More Groove", "Drums", "mode=2 link=0 sync_l=2 sync_r=2 rate_sync_l=2 rate_sync_r=2 swing=-0.23 accent=-0.86 feedback=0.58 mix=0.33" },
    { "Phatter", "Drums", "sync_l=0 sync_r=0 rate_l=0 rate_r=0 feedback=0 tape_amt=1 dist_pre=0.62 mix=1" },
    { "Punchy Echo", "Drums", "sync_l=3 sync_r=3 dist_pre=0.35 dist_post=0.36 dist_dyn=1 mix=0.49" },
    { "Shimmer Echo", "Drums", "rate_sync_l=2 rate_sync_r=2 feedback=0.58 pitch_shift=12 pitch_mix=0.33 diff_amt=0.24 mix=0.36" },
    { "Rush Beat", "Drums", "feel=-1 feedback=0.44 inputeq_band3_gain=10.8 inputeq_band3_freq=1451 mix=0.32" },
    { "Snare Dub", "Drums", "sync_l=2 sync_r=2 feedback=0.76 dist_pre=1 tape_amt=0.11 mix=0.36" },
    { "Harmonizer", "FX", "sync_l=0 sync_r=0 rate_l=0 rate_r=0 feedback=0 pitch_shift=-5 pitch_mix=0.31 mix=1" },
    { "Deharmonizer", "FX", "rate_sync_l=0 rate_sync_r=0 feedback=0.88 pitch_shift=-2 diff_amt=0.75 tape_amt=0.28 mix=0.27" },
    { "Diffused", "FX", "sync_l=0 sync_r=0 rate_l=0 rate_r=0 feedback=0 diff_amt=0.46 diff_size=0.47 dist_post=0.56 mix=0.61" },
    { "Duct Tape", "FX", "sync_l=0 sync_r=0 rate_l=0 rate_r=0 feedback=0 tape_amt=0.42 dist_pre=0.33 mix=1" },
    { "Metallizer", "FX", "link=0 sync_l=0 sync_r=0 rate_l=0.002 rate_r=0.003 feedback=0.83 mix=1" },
    { "Short Verb", "FX", "rate_sync_l=0 rate_sync_r=0 diff_amt=0.61 diff_size=0.66 mod_depth=0.71 feedback=0.83 mix=1" },
    { "Octaver", "FX", "sync_l=0 sync_r=0 rate_l=0 rate_r=0 feedback=0 pitch_shift=-12 tape_amt=0.53 dist_pre=0.72 mix=1" },
};

// Session settings no factory preset stores; loading one returns them to their defaults.
const juce::StringArray notInFactoryPresets {
    "reverse", "disable_clipping", "out_gain", "pan_dry_sum", "pan_wet_sum", "diff_legacy", "dist_pre_path", "crush_path",
    "crush_upsample", "crush_srate", "crush_bits", "shifter_mode", "freq_shift", "eq_path", "phaser_path", "phaser_center",
    "phaser_depth", "phaser_sync", "phaser_rate", "phaser_rate_sync", "phaser_res", "phaser_morph", "phaser_stereo", "phaser_mix",
};

// Gathers the id and value strings of each PARAM child under PARAMETERS. The values stay strings,
// so each caller picks its own conversion. A document without PARAMETERS gives an empty map, and a
// repeated id keeps its last value.
std::map<juce::String, juce::String> storedParameters (const juce::XmlElement& root)
{
    std::map<juce::String, juce::String> values;
    // getChildByName returns null when the child is missing, so a document without PARAMETERS
    // simply yields no values.
    if (const auto* tree = root.getChildByName ("PARAMETERS"))
        for (const auto* param : tree->getChildIterator())
            values[param->getStringAttribute ("id")] = param->getStringAttribute ("value");
    return values;
}

// Settings away from every factory preset, so that a load shows what it sets.
void moveAwayFromPresets (TarnelAudioProcessor& processor)
{
    // 0.37 is a normalised value, so each parameter lands at 37 % of its own range, whatever that
    // range is. Any value a load fails to set stays there and shows as a mismatch.
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (0.37f);
    // A name outside both tables, so a load that does not set the name is caught.
    processor.currentPresetName = "Elsewhere";
}

// Shares config, and with it the preset folder, with TarnelTest.
class PresetManagerTest : public TarnelTest
{
protected:
    // A user preset file written the way the editor saves one: the name first, then the text.
    juce::File savePreset (TarnelAudioProcessor& processor, const juce::String& name)
    {
        // Set before writing, because getStateAsXmlText writes currentPresetName into the "preset"
        // attribute. That attribute, not the file name, is what a later load restores as the name.
        processor.currentPresetName = name;
        auto file = presetFolder (config).getChildFile (name + ".xml");
        EXPECT_TRUE (file.replaceWithText (processor.presetManager->getStateAsXmlText()));
        return file;
    }
};

TEST_F (PresetManagerTest, FactoryTableHoldsTheDocumentsInItsOrder)
{
    const auto& presets = getFactoryPresets();
    // The table and the documents must match one for one, in the same order.
    ASSERT_EQ (presets.size(), std::size (factoryRows));
    for (size_t i = 0; i < presets.size(); ++i)
    {
        SCOPED_TRACE (factoryRows[i].name);
        EXPECT_EQ (presets[i].name, factoryRows[i].name);
        EXPECT_EQ (presets[i].category, factoryRows[i].category);

        // The document is raw bytes with an explicit size. Reading exactly that many bytes as
        // UTF-8 and counting them back checks that size counts bytes of valid UTF-8.
        const juce::String text (juce::CharPointer_UTF8 (presets[i].document), (size_t) presets[i].size);
        EXPECT_EQ ((int) text.getNumBytesAsUTF8(), presets[i].size);
        const auto root = statedocument::parseText (presets[i].document, (size_t) presets[i].size);
        ASSERT_NE (root, nullptr);
        EXPECT_EQ (root->getTagName(), "PluginState");
        // Factory documents carry "1.0.0", while a state the processor writes carries "1.2.3", as
        // the text-form test shows.
        EXPECT_EQ (root->getStringAttribute ("version"), "1.0.0");
        EXPECT_EQ (root->getStringAttribute ("preset"), factoryRows[i].name);
        // Serialising the parsed tree must give the stored text byte for byte, so every document
        // is already in toString's form.
        EXPECT_EQ (root->toString(), text) << "written in the preset text form";

        const auto stored = storedParameters (*root);
        // Each document stores the same 87 parameters, and none of the session settings listed
        // above.
        EXPECT_EQ (stored.size(), 87u);
        for (const auto& id : notInFactoryPresets)
            EXPECT_EQ (stored.count (id), 0u) << id;
    }
}

TEST_F (PresetManagerTest, EachFactoryPresetLoadsExactlyItsValues)
{
    TarnelAudioProcessor processor;
    const auto& presets = getFactoryPresets();
    // numFactoryPresets indexes factoryRows and the documents alike, so all three must have the
    // same count.
    for (int index = 0; index < numFactoryPresets; ++index)
    {
        const auto& row = factoryRows[index];
        SCOPED_TRACE (row.name);
        moveAwayFromPresets (processor);
        processor.presetManager->loadFactoryPreset (index);
        EXPECT_EQ (processor.currentPresetName, row.name);

        const auto root = statedocument::parseText (presets[(size_t) index].document, (size_t) presets[(size_t) index].size);
        const auto stored = storedParameters (*root);
        for (const auto& [id, value] : parameterValues (processor))
        {
            const auto found = stored.find (id);
            // A stored value must arrive as legalValue of its float reading. A parameter the
            // document does not store must fall back to its default and not keep 0.37. The
            // comparison is exact float equality.
            const auto expected = found != stored.end() ? legalValue (processor, id, found->second.getFloatValue())
                                                        : defaultValue (processor, id);
            EXPECT_EQ (value, expected) << id;
        }

        // The values the table gives, and the shifter every preset after Init puts in the loop.
        for (const auto& pair : juce::StringArray::fromTokens (row.telling, " ", {}))
        {
            const auto id = pair.upToFirstOccurrenceOf ("=", false, false);
            const auto value = pair.fromFirstOccurrenceOf ("=", false, false).getFloatValue();
            EXPECT_EQ (getParameter (processor, id), legalValue (processor, id, value)) << id;
        }
        // Init is the only row with pitch_path at 1. Each later row must leave it at 0.
        EXPECT_EQ (getParameter (processor, "pitch_path"), index == 0 ? 1.0f : 0.0f);
    }
}

TEST_F (PresetManagerTest, InitIsTheFreshInstance)
{
    TarnelAudioProcessor fresh, loaded;
    moveAwayFromPresets (loaded);
    loaded.presetManager->loadInitPreset();
    // Compares every parameter, so Init must undo all 0.37 values, session settings included.
    EXPECT_EQ (parameterValues (loaded), parameterValues (fresh));
    EXPECT_EQ (loaded.currentPresetName, "-- Init --");
}

TEST_F (PresetManagerTest, StepsThroughTheFactoryTableWrappingAtItsEnds)
{
    struct Case
    {
        const char* from;
        int delta;
        const char* loads;
    };
    // A delta of 0 reloads by name. An unknown name, an empty name and a name in the wrong case
    // all step to Init, so the lookup is exact and case sensitive. Stepping wraps at both ends of
    // the table: Octaver plus one gives Init, and Init minus one gives Octaver.
    const Case cases[] = {
        { "Octaver", 1, "-- Init --" },
        { "-- Init --", -1, "Octaver" },
        { "-- Init --", 1, "16 Zone" },
        { "Wider", 1, "Slight Groove" },
        { "Slight Groove", -1, "Wider" },
        { "Metallizer", 0, "Metallizer" },
        { "No Such Preset", 1, "-- Init --" },
        { "No Such Preset", -1, "-- Init --" },
        { "", 1, "-- Init --" },
        { "octaver", 1, "-- Init --" },
    };
    TarnelAudioProcessor processor;
    for (const auto& c : cases)
    {
        moveAwayFromPresets (processor);
        // nextPreset and previousPreset take no name; they step from this one.
        processor.currentPresetName = c.from;
        if (c.delta > 0)
            processor.presetManager->nextPreset();
        else if (c.delta < 0)
            processor.presetManager->previousPreset();
        else
            processor.presetManager->stepPreset (c.from, 0);
        EXPECT_EQ (processor.currentPresetName, c.loads) << "from \"" << c.from << "\" by " << c.delta;
    }
}

TEST_F (PresetManagerTest, CreatesThePresetFolder)
{
    // The fixture starts without the folder; only constructing the processor creates it.
    ASSERT_FALSE (presetFolder (config).exists());
    TarnelAudioProcessor processor;
    EXPECT_TRUE (presetFolder (config).isDirectory());
    EXPECT_EQ (processor.presetManager->presetFolder, presetFolder (config).getFullPathName());
    EXPECT_TRUE (processor.presetManager->getUserPresetFiles().isEmpty());
}

TEST_F (PresetManagerTest, AFileInThePlaceOfTheFolderLeavesNoUserPresets)
{
    config.productFolder.createDirectory();
    // A plain file stands where the folder belongs, so the folder cannot be created.
    ASSERT_TRUE (presetFolder (config).replaceWithText ("not a folder"));
    TarnelAudioProcessor processor;
    EXPECT_TRUE (processor.presetManager->getUserPresetFiles().isEmpty());
    processor.currentPresetName = "Quarters";
    processor.presetManager->nextPreset();
    // Even with no usable folder, stepping still moves through the factory table.
    EXPECT_EQ (processor.currentPresetName, "Smeared");
}

TEST_F (PresetManagerTest, TextFormIsTheStateWithHeaderIndentAndCrLf)
{
    TarnelAudioProcessor processor;
    processor.currentPresetName = "Text";
    const auto text = processor.presetManager->getStateAsXmlText();
    // Expected layout: the XML declaration, a blank line, then two-space indentation. The
    // parameters are sorted so that "accent" comes first.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PluginState version=\"1.2.3\" preset=\"Text\">\r\n"
                                  "  <PARAMETERS>\r\n    <PARAM id=\"accent\" value=\"0.0\"/>\r\n"))
        << text.substring (0, 200);
    EXPECT_TRUE (text.endsWith ("  </PARAMETERS>\r\n</PluginState>\r\n"));
    // Once every CRLF is removed, no lone LF may remain, so every line ends in CRLF.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
}

TEST_F (PresetManagerTest, SavedUserPresetComesBackWhenSteppedTo)
{
    TarnelAudioProcessor processor;
    setParameter (processor, "mix", 0.66f);
    setParameter (processor, "mode", 3);
    // out_gain is a session setting left out of factory presets. A user preset still saves and
    // restores it, because the comparison below covers all values.
    setParameter (processor, "out_gain", -4.5f);
    const auto saved = parameterValues (processor);
    savePreset (processor, "My Echo");

    moveAwayFromPresets (processor);
    processor.presetManager->stepPreset ("My Echo", 0);
    EXPECT_EQ (parameterValues (processor), saved);
    EXPECT_EQ (processor.currentPresetName, "My Echo");
}

// A preset is a sound, not a project: it neither keeps the tempo the project ran at when it is
// saved nor sets one when it is loaded, not even from a file that holds one.
TEST_F (PresetManagerTest, PresetsLeaveTheTempoAlone)
{
    TarnelAudioProcessor processor;
    // Tempo 40 bpm gives 60 / 40 = 1.5 seconds per beat.
    setState (processor, stateText ({ { "mix", "0.66" } }, "preset=\"At 40\" tempo=\"40\""));
    ASSERT_EQ (processor.secondsPerBeat.load(), 1.5);
    const auto saved = savePreset (processor, "At 40");
    EXPECT_FALSE (saved.loadFileAsString().contains ("tempo"));
    ASSERT_TRUE (presetFolder (config).getChildFile ("With Tempo.xml")
                     .replaceWithText (stateText ({ { "mix", "0.2" } }, "preset=\"With Tempo\" tempo=\"40\"")));

    // Tempo 90 bpm gives 60 / 90 ≈ 0.667 seconds per beat. Every load below must leave it at that.
    setState (processor, stateText ({ { "mix", "0.5" } }, "tempo=\"90\""));
    const struct
    {
        const char* what;
        std::function<void()> load;
        float mix;
    } loads[] = {
        { "user preset saved at 40 bpm", [&] { processor.presetManager->stepPreset ("At 40", 0); }, 0.66f },
        { "user preset file holding a tempo", [&] { processor.presetManager->stepPreset ("With Tempo", 0); }, 0.2f },
        { "factory preset", [&] { processor.presetManager->loadFactoryPreset (5); }, 0.3f },
        { "init", [&] { processor.presetManager->loadInitPreset(); }, 0.5f },
    };
    for (const auto& l : loads)
    {
        l.load();
        EXPECT_EQ (getParameter (processor, "mix"), legalValue (processor, "mix", l.mix)) << l.what;
        EXPECT_EQ (processor.secondsPerBeat.load(), 60.0 / 90.0) << l.what;
    }
}

TEST_F (PresetManagerTest, APresetNamedLikeAnOldTemporaryFileIsListedAndLoads)
{
    // Earlier versions left "<name>_temp<hex>.xml" behind when a save was cut short; a name a
    // user chose can look the same and cannot be told apart: it is the user's preset.
    TarnelAudioProcessor processor;
    setParameter (processor, "mix", 0.66f);
    const auto saved = parameterValues (processor);
    // The name has the pattern "_temp" followed by digits. It must be listed and loaded like any
    // other user preset.
    savePreset (processor, "Vox_temp20240115");

    const auto files = processor.presetManager->getUserPresetFiles();
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files.getFirst().getFileName(), "Vox_temp20240115.xml");
    moveAwayFromPresets (processor);
    processor.presetManager->stepPreset ("Vox_temp20240115", 0);
    EXPECT_EQ (parameterValues (processor), saved);
    EXPECT_EQ (processor.currentPresetName, "Vox_temp20240115");
}

TEST_F (PresetManagerTest, StepsThroughUserFilesInTheirListedOrderWrapping)
{
    TarnelAudioProcessor processor;
    for (const auto* name : { "A", "B", "C" })
    {
        // The mix values 0.1, 0.2 and 0.3 mark which file a step loaded.
        setParameter (processor, "mix", name[0] == 'A' ? 0.1f : name[0] == 'B' ? 0.2f : 0.3f);
        savePreset (processor, name);
    }
    juce::StringArray order;
    for (const auto& file : processor.presetManager->getUserPresetFiles())
        order.add (file.getFileNameWithoutExtension());
    ASSERT_EQ (order.size(), 3);

    for (int i = 0; i < 3; ++i)
    {
        for (const int delta : { 1, -1, 0 })
        {
            processor.currentPresetName = order[i];
            // With an empty name the step starts from currentPresetName.
            processor.presetManager->stepPreset ({}, delta);
            // Adding 3 before the modulo keeps the index non-negative: from index 0 with delta -1
            // this gives (0 - 1 + 3) % 3 = 2.
            const auto expected = order[(i + delta + 3) % 3];
            EXPECT_EQ (processor.currentPresetName, expected) << "from " << order[i] << " by " << delta;
            EXPECT_EQ (getParameter (processor, "mix"), legalValue (processor, "mix", expected == "A" ? 0.1f : expected == "B" ? 0.2f : 0.3f));
        }
    }

    // Stepping never leaves the user files for the factory table.
    processor.currentPresetName = order[2];
    // Going past the last user file wraps to the first user file, not to the factory table or
    // Init.
    processor.presetManager->nextPreset();
    EXPECT_EQ (processor.currentPresetName, order[0]);
}

TEST_F (PresetManagerTest, UserFileNamedLikeAFactoryPresetIsFoundFirst)
{
    TarnelAudioProcessor processor;
    setParameter (processor, "mix", 0.9f);
    // Written with mix 0.9 and the default mode of 0. "Zed" puts a second file into the folder.
    savePreset (processor, "Quarters");
    savePreset (processor, "Zed");

    moveAwayFromPresets (processor);
    processor.presetManager->stepPreset ("Quarters", 0);
    EXPECT_FLOAT_EQ (getParameter (processor, "mix"), 0.9f);
    // The factory "Quarters" would set mode to 1.
    EXPECT_EQ (getParameter (processor, "mode"), 0.0f) << "not the factory preset's ping-pong";
}

TEST_F (PresetManagerTest, RenamedUserFileKeepsItsOldNameAndStepsToInit)
{
    TarnelAudioProcessor processor;
    const auto file = savePreset (processor, "Old Name");
    // The file now goes by "New Name", but its "preset" attribute still says "Old Name".
    ASSERT_TRUE (file.moveFileTo (presetFolder (config).getChildFile ("New Name.xml")));

    processor.presetManager->stepPreset ("New Name", 0);
    // The name comes from inside the file.
    EXPECT_EQ (processor.currentPresetName, "Old Name");
    setParameter (processor, "mix", 0.8f);
    // "Old Name" is neither a file name in the folder nor a factory preset, so the step falls back
    // to Init, and mix returns to its default of 0.5.
    processor.presetManager->nextPreset();
    EXPECT_EQ (processor.currentPresetName, "-- Init --");
    EXPECT_EQ (getParameter (processor, "mix"), 0.5f);
}

// Preset files travel between people. A file that cannot be used loads "-- Init --"; one that
// can is loaded with every value one the parameter can hold. Nothing hangs, nothing is read
// beyond the cap, no other file is opened.
TEST_F (PresetManagerTest, HostilePresetFilesLoadInitOrLegalValues)
{
    const juce::String header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Two MiB of spaces. "Ten MiB" appends it five times, and "Just Over Cap" appends half of it
    // to a valid state.
    const auto padding = juce::String::repeatedString (" ", 2 * 1024 * 1024);
    struct Case
    {
        const char* name;
        juce::String text;
        bool loadsInit;
    };
    const Case cases[] = {
        { "Doctype", header + "<!DOCTYPE PluginState [<!ENTITY x \"0.9\">]>" + stateText ({ { "mix", "&x;" } }).fromFirstOccurrenceOf ("?>", false, false), true },
        { "External", header + "<!DOCTYPE PluginState [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
                          + stateText ({ { "mix", "0.9" } }, "preset=\"&x;\"").fromFirstOccurrenceOf ("?>", false, false), true },
        { "Ten MiB", stateText ({ { "mix", "0.9" } }) + juce::String::repeatedString (padding, 5), true },
        { "Just Over Cap", stateText ({ { "mix", "0.9" } }) + padding.substring (0, 1024 * 1024), true },
        { "Not Xml", "mix = 0.9", true },
        { "Missing Child", "<PluginState version=\"1.2.3\" preset=\"Missing Child\"/>", true },
        { "NaN Values", stateText ({ { "mix", "nan" }, { "feedback", "inf" }, { "mode", "2" }, { "link", "0.44" } }, "preset=\"NaN Values\""), false },
    };

    TarnelAudioProcessor processor;
    for (const auto& c : cases)
        ASSERT_TRUE (presetFolder (config).getChildFile (juce::String (c.name) + ".xml").replaceWithText (c.text));
    const auto fifo = presetFolder (config).getChildFile ("Fifo.xml");
    // A named pipe with no writer. Opening and reading it would block, so the load must give up
    // and load Init instead of hanging.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    auto check = [&] (const juce::String& name, bool loadsInit)
    {
        SCOPED_TRACE (name);
        moveAwayFromPresets (processor);
        processor.presetManager->stepPreset (name, 0);
        // A refused file must load Init: Init's name and mix at its default of 0.5.
        if (loadsInit)
        {
            EXPECT_EQ (processor.currentPresetName, "-- Init --");
            EXPECT_EQ (getParameter (processor, "mix"), 0.5f);
            return;
        }
        EXPECT_EQ (processor.currentPresetName, name);
        EXPECT_EQ (getParameter (processor, "mix"), defaultValue (processor, "mix"));
        EXPECT_EQ (getParameter (processor, "feedback"), defaultValue (processor, "feedback"));
        EXPECT_EQ (getParameter (processor, "mode"), 2.0f);
        EXPECT_EQ (getParameter (processor, "link"), 0.0f);
    };
    for (const auto& c : cases)
        check (c.name, c.loadsInit);
    check ("Fifo", true);

    // After every load, each parameter still holds a finite value.
    for (const auto& [id, value] : parameterValues (processor))
        EXPECT_TRUE (std::isfinite (value)) << id;
}

} // namespace
