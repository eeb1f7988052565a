#include "tests/tarnel/TarnelTestSupport.h"

#include "tarnel/engine/FactoryPreset.h"
#include "tarnel/engine/PresetManager.h"

#include "common/plugin/StateDocument.h"

#include <thread>

namespace
{

using namespace tarneltest;

constexpr int blockSize = 256;

std::unique_ptr<juce::XmlElement> document (const juce::MemoryBlock& state)
{
    return statedocument::parseBinary (state.getData(), (int) state.getSize());
}

juce::String storedValue (const juce::XmlElement& root, const juce::String& id)
{
    for (auto* param : root.getChildByName ("PARAMETERS")->getChildIterator())
        if (param->getStringAttribute ("id") == id)
            return param->getStringAttribute ("value");
    return {};
}

// A few parameters of every kind away from their defaults.
void changeSomeParameters (TarnelAudioProcessor& processor)
{
    setParameter (processor, "mode", 2);
    setParameter (processor, "link", 0);
    setParameter (processor, "rate_l", 1.234f);
    setParameter (processor, "mix", 0.37f);
    setParameter (processor, "haas_width", -0.4f);
    setParameter (processor, "duck_hld", 12.5f);
    setParameter (processor, "decayeq_band2_gain", -7.5f);
    setParameter (processor, "crush_upsample", 0);
}

// Runs the message loop until the condition holds or ten seconds have passed; whether it holds.
template <typename Condition>
bool dispatchMessagesUntil (Condition condition)
{
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    while (! condition() && juce::Time::getMillisecondCounter() < end)
    {
        dispatchMessages();
        juce::Thread::sleep (1);
    }
    return condition();
}

// Changes every change message reaches.
class ChangeCounter final : public juce::ChangeListener
{
public:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

using TarnelStateTest = TarnelTest;

TEST_F (TarnelStateTest, WritesTheDocumentTheHostStores)
{
    TarnelAudioProcessor processor;
    processor.currentPresetName = "Mine";
    const auto root = document (getState (processor));
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "PluginState");
    ASSERT_EQ (root->getNumAttributes(), 3);
    EXPECT_EQ (root->getAttributeName (0), "version");
    EXPECT_EQ (root->getAttributeValue (0), "1.2.3");
    EXPECT_EQ (root->getAttributeName (1), "preset");
    EXPECT_EQ (root->getAttributeValue (1), "Mine");
    EXPECT_EQ (root->getAttributeName (2), "tempo");
    EXPECT_EQ (root->getAttributeValue (2), "120.0") << "before a host reports one";
    ASSERT_EQ (root->getNumChildElements(), 1);

    const auto* tree = root->getChildByName ("PARAMETERS");
    ASSERT_NE (tree, nullptr);
    EXPECT_EQ (tree->getNumChildElements(), 111);
    EXPECT_EQ (tree->getChildElement (0)->getStringAttribute ("id"), "accent") << "a fresh tree lists its IDs sorted";
    EXPECT_EQ (storedValue (*root, "link"), "1.0");
    EXPECT_EQ (storedValue (*root, "mode"), "0.0");
}

TEST_F (TarnelStateTest, RoundTripIsByteIdenticalAndRestoresEveryValue)
{
    TarnelAudioProcessor first;
    changeSomeParameters (first);
    first.currentPresetName = "Round Trip";
    const auto saved = getState (first);

    TarnelAudioProcessor second;
    setState (second, saved);
    EXPECT_EQ (getState (second), saved);
    EXPECT_EQ (parameterValues (second), parameterValues (first));
    EXPECT_EQ (second.currentPresetName, "Round Trip");
}

TEST_F (TarnelStateTest, AnyVersionLoadsAndTheCurrentOneIsWritten)
{
    TarnelAudioProcessor processor;
    setState (processor, stateText ({ { "mix", "0.2" } }, "version=\"0.0.1\" preset=\"Old\""));
    EXPECT_FLOAT_EQ (getParameter (processor, "mix"), 0.2f);
    EXPECT_EQ (processor.currentPresetName, "Old");
    EXPECT_EQ (document (getState (processor))->getStringAttribute ("version"), "1.2.3");
}

TEST_F (TarnelStateTest, ParametersTheDocumentLacksReturnToTheirDefaults)
{
    TarnelAudioProcessor processor;
    changeSomeParameters (processor);
    setState (processor, stateText ({ { "mix", "0.2" }, { "no_such_parameter", "5" } }));

    for (const auto& [id, value] : parameterValues (processor))
        EXPECT_EQ (value, id == "mix" ? legalValue (processor, id, 0.2f) : defaultValue (processor, id)) << id;

    // The element naming no parameter is kept in the tree as it came.
    const auto root = document (getState (processor));
    EXPECT_EQ (storedValue (*root, "no_such_parameter"), "5");
}

TEST_F (TarnelStateTest, TextAndBinaryFormsLoadAlike)
{
    const auto text = stateText ({ { "feedback", "-0.25" }, { "sync_l", "3" } }, "version=\"1.2.3\" preset=\"As Text\"");
    TarnelAudioProcessor fromText, fromBinary;
    setState (fromText, text);

    juce::MemoryBlock binary;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), binary);
    setState (fromBinary, binary);

    EXPECT_EQ (parameterValues (fromText), parameterValues (fromBinary));
    EXPECT_FLOAT_EQ (getParameter (fromText, "feedback"), -0.25f);
    EXPECT_EQ (fromText.currentPresetName, "As Text");
    EXPECT_EQ (fromBinary.currentPresetName, "As Text");
}

TEST_F (TarnelStateTest, DocumentWithoutPresetNameLeavesTheNameEmpty)
{
    TarnelAudioProcessor processor;
    setState (processor, stateText ({ { "mix", "0.3" } }, "version=\"1.2.3\""));
    EXPECT_EQ (processor.currentPresetName, "");
}

TEST_F (TarnelStateTest, LoadClearsTheUndoHistoryAndTellsTheEditor)
{
    TarnelAudioProcessor processor;
    ChangeCounter changes;
    processor.addChangeListener (&changes);
    processor.undoManager.beginNewTransaction();
    processor.parameters.state.getChild (0).setProperty ("value", 0.5, &processor.undoManager);
    ASSERT_TRUE (processor.undoManager.canUndo());

    setState (processor, stateText ({ { "mix", "0.3" } }));
    dispatchMessages();
    EXPECT_FALSE (processor.undoManager.canUndo());
    EXPECT_EQ (changes.count, 1);
    processor.removeChangeListener (&changes);
}

TEST_F (TarnelStateTest, ListenersSeeTheLoadFlaggedWhileTheTreeIsReplaced)
{
    // What the delay engine's link mirroring relies on to keep out of a load.
    struct Watcher final : juce::AudioProcessorValueTreeState::Listener
    {
        explicit Watcher (TarnelAudioProcessor& p) : processor (p) {}
        void parameterChanged (const juce::String&, float) override
        {
            ++calls;
            flagged = flagged && processor.stateLoading.load();
        }
        TarnelAudioProcessor& processor;
        int calls = 0;
        bool flagged = true;
    };

    TarnelAudioProcessor processor;
    Watcher watcher (processor);
    processor.parameters.addParameterListener ("rate_l", &watcher);
    setState (processor, stateText ({ { "rate_l", "2.0" } }));
    processor.parameters.removeParameterListener ("rate_l", &watcher);

    EXPECT_EQ (watcher.calls, 1);
    EXPECT_TRUE (watcher.flagged);
    EXPECT_FALSE (processor.stateLoading.load());
    EXPECT_TRUE (processor.parametersChanged.load());
}

// States a host, a damaged project or a crafted file may hand over. None may change a
// parameter to anything but a value it can hold, and those with nothing usable change nothing.
TEST_F (TarnelStateTest, HostileStatesLeaveTheProcessorWorking)
{
    constexpr int whole = std::numeric_limits<int>::min(); // the text's length
    const auto hugeText = juce::String::repeatedString ("0123456789", 1024 * 1024);
    struct Case
    {
        const char* what;
        juce::String text;
        int size; // bytes handed over
        bool changesNothing;
    };
    const Case cases[] = {
        { "empty", "", whole, true },
        { "not XML", "this is not a state", whole, true },
        { "DOCTYPE", "<?xml version=\"1.0\"?><!DOCTYPE PluginState [<!ENTITY x \"0.1\">]>"
                     "<PluginState preset=\"Evil\"><PARAMETERS><PARAM id=\"mix\" value=\"&x;\"/></PARAMETERS></PluginState>", whole, true },
        { "external entity", "<?xml version=\"1.0\"?><!DOCTYPE PluginState [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                             "<PluginState preset=\"&x;\"><PARAMETERS><PARAM id=\"mix\" value=\"0.1\"/></PARAMETERS></PluginState>", whole, true },
        { "10 MiB never closed", "<PluginState preset=\"Huge\"><PARAMETERS><PARAM id=\"mix\" value=\"0.1\"/>" + hugeText, whole, true },
        { "no child", "<PluginState version=\"1.2.3\" preset=\"Empty\"/>", whole, true },
        { "child without parameters", "<PluginState preset=\"Bare\"><PARAMETERS/></PluginState>", whole, true },
        { "child naming nothing", "<PluginState preset=\"Other\"><PARAMETERS><PARAM id=\"x\" value=\"1\"/></PARAMETERS></PluginState>", whole, true },
        { "negative size", stateText ({ { "mix", "0.1" } }), -5, true },
        { "zero size", stateText ({ { "mix", "0.1" } }), 0, true },
        { "cut short", stateText ({ { "mix", "0.1" } }), 40, true },
        { "values that are not numbers",
          stateText ({ { "mix", "nan" }, { "feedback", "inf" }, { "rate_l", "-inf" }, { "stereo", "abc" }, { "link", "NaN" },
                       { "mode", "1e999" }, { "pan_dry", "0.25" } }), whole, false },
        { "values out of range",
          stateText ({ { "mix", "7" }, { "mode", "-3" }, { "link", "0.44" }, { "rate_sync_l", "2.6" }, { "pan_dry", "1e30" } }), whole, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TarnelAudioProcessor processor;
        changeSomeParameters (processor);
        processor.currentPresetName = "Before";
        const auto before = parameterValues (processor);
        const auto stateBefore = getState (processor);

        const auto bytes = c.text.toRawUTF8();
        processor.setStateInformation (bytes, c.size == whole ? (int) c.text.getNumBytesAsUTF8() : c.size);

        if (c.changesNothing)
        {
            EXPECT_EQ (parameterValues (processor), before);
            EXPECT_EQ (processor.currentPresetName, "Before");
            EXPECT_EQ (getState (processor), stateBefore);
            continue;
        }

        for (const auto& [id, value] : parameterValues (processor))
        {
            const auto& range = parameter (processor, id).getNormalisableRange();
            ASSERT_TRUE (std::isfinite (value)) << id;
            EXPECT_GE (value, range.start) << id;
            EXPECT_LE (value, range.end) << id;
        }
        EXPECT_EQ (getParameter (processor, "pan_dry"), c.text.contains ("1e30") ? 1.0f : 0.25f);

        // The saved state holds legal values only and comes back unchanged.
        const auto saved = getState (processor);
        TarnelAudioProcessor restored;
        setState (restored, saved);
        EXPECT_EQ (parameterValues (restored), parameterValues (processor));
        EXPECT_EQ (getState (restored), saved);
    }
}

TEST_F (TarnelStateTest, ValuesThatAreNotNumbersTakeTheDefaults)
{
    TarnelAudioProcessor processor;
    changeSomeParameters (processor);
    setState (processor, stateText ({ { "mix", "nan" }, { "rate_l", "inf" }, { "link", "NaN" }, { "mode", "2" } }));
    EXPECT_EQ (getParameter (processor, "mix"), defaultValue (processor, "mix"));
    EXPECT_EQ (getParameter (processor, "rate_l"), defaultValue (processor, "rate_l"));
    EXPECT_EQ (getParameter (processor, "link"), 1.0f);
    EXPECT_EQ (getParameter (processor, "mode"), 2.0f);
}

TEST_F (TarnelStateTest, OutOfRangeValuesAreClampedAndTogglesSnapped)
{
    TarnelAudioProcessor processor;
    setState (processor, stateText ({ { "mix", "7" }, { "mode", "-3" }, { "link", "0.44" }, { "rate_sync_l", "2.6" } }));
    EXPECT_EQ (getParameter (processor, "mix"), 1.0f);
    EXPECT_EQ (getParameter (processor, "mode"), 0.0f);
    EXPECT_EQ (getParameter (processor, "link"), 0.0f);
    EXPECT_EQ (getParameter (processor, "rate_sync_l"), 3.0f);
}

TEST_F (TarnelStateTest, RestoredStateProcessesTheSameAudio)
{
    // A block of noise, then silence past several repeats. Free times of 0.1 s and 0.15 s
    // (4800 and 7200 samples at 48 kHz) with feedback 0.7 put repeats where the defaults (an
    // eighth note, 12000 samples, on both sides) put none, so an instance that ignored the
    // state would not match.
    auto render = [] (TarnelAudioProcessor& processor)
    {
        constexpr int blocks = 30000 / blockSize;
        processor.prepareToPlay (48000.0, blockSize);
        juce::AudioBuffer<float> out (2, blockSize * blocks), block (2, blockSize);
        juce::Random random (3);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (c, i, b == 0 ? random.nextFloat() - 0.5f : 0.0f);
            processor.processBlock (block, midi);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, b * blockSize, block, c, 0, blockSize);
        }
        return out;
    };
    const auto peakAround = [] (const juce::AudioBuffer<float>& audio, int channel, int start)
    {
        return audio.getMagnitude (channel, start, blockSize);
    };

    TarnelAudioProcessor first;
    for (const auto& [id, value] : { std::pair { "link", 0.0f }, { "sync_l", 0.0f }, { "rate_l", 0.1f }, { "sync_r", 0.0f },
                                     { "rate_r", 0.15f }, { "feedback", 0.7f }, { "mix", 0.6f }, { "haas_width", -0.2f } })
        setParameter (first, id, value);
    TarnelAudioProcessor second, untouched;
    setState (second, getState (first));

    const auto a = render (first), b = render (second), defaults = render (untouched);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channel " << c << ", sample " << i;

    // The second and third left repeats (9600, 14400; the Haas offset moves them by 238) and
    // the first right ones are there, and not at the defaults.
    for (const auto& [channel, start] : { std::pair { 0, 9600 + 238 }, { 0, 14400 + 238 }, { 1, 7200 }, { 1, 14400 } })
    {
        EXPECT_GT (peakAround (a, channel, start), 0.05f) << channel << " " << start;
        EXPECT_LT (peakAround (defaults, channel, start), 1e-6f) << channel << " " << start;
    }
}

// The synced delay's tail depends on the tempo, which a host reports only with its first
// block; a host may ask for the tail before that (an export from a stopped transport).
TEST_F (TarnelStateTest, AReopenedProjectHasTheTailOfItsOwnTempoBeforeTheFirstBlock)
{
    // Dotted quarters on both sides, feedback 0.2: at 40 bpm each repeat comes 1.5 beats of
    // 1.5 s = 2.25 s after the one before, at 120 bpm 0.75 s, so the tail at 40 bpm is more
    // than twice that at 120.
    const auto dottedQuarters = [] (TarnelAudioProcessor& processor)
    {
        for (const auto& [id, value] : { std::pair { "link", 0.0f }, { "sync_l", 3.0f }, { "rate_sync_l", 4.0f },
                                         { "sync_r", 3.0f }, { "rate_sync_r", 4.0f }, { "feedback", 0.2f } })
            setParameter (processor, id, value);
    };
    ManualPlayHead at40;
    at40.info.setBpm (40.0);
    const auto firstBlock = [&] (TarnelAudioProcessor& processor)
    {
        processor.setPlayHead (&at40);
        juce::AudioBuffer<float> block (2, blockSize);
        block.clear();
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        processor.setPlayHead (nullptr);
    };

    TarnelAudioProcessor project, at120;
    dottedQuarters (project);
    dottedQuarters (at120);
    project.prepareToPlay (48000.0, blockSize);
    at120.prepareToPlay (48000.0, blockSize);
    firstBlock (project);
    const double tail = project.getTailLengthSeconds();
    EXPECT_GT (tail, 2.0 * at120.getTailLengthSeconds());
    const auto saved = getState (project);
    EXPECT_EQ (document (saved)->getStringAttribute ("tempo"), "40.0");

    // Hosts restore a project before preparing the plug-in, or after.
    for (const bool restoreFirst : { true, false })
    {
        SCOPED_TRACE (restoreFirst ? "restored, then prepared" : "prepared, then restored");
        TarnelAudioProcessor reopened;
        if (restoreFirst)
            setState (reopened, saved);
        reopened.prepareToPlay (48000.0, blockSize);
        if (! restoreFirst)
            setState (reopened, saved);
        EXPECT_EQ (reopened.secondsPerBeat.load(), 1.5);
        EXPECT_EQ (reopened.getTailLengthSeconds(), tail) << "before the first block";
        EXPECT_EQ (getState (reopened), saved);
        firstBlock (reopened);
        EXPECT_EQ (reopened.getTailLengthSeconds(), tail) << "after it";
    }
}

// The tempo in a state is untrusted as the host's is: only 20 .. 999 bpm is taken, otherwise
// the tempo stays as it was, 120 bpm in a fresh instance. A document refused as a whole
// changes no tempo either.
TEST_F (TarnelStateTest, TheSavedTempoIsTakenOnlyWhenItIsATempo)
{
    const struct
    {
        const char* what;
        juce::String state;
        double takenBpm; // 0: not taken
    } cases[] = {
        { "40 bpm", stateText ({ { "mix", "0.3" } }, "preset=\"A\" tempo=\"40\""), 40.0 },
        { "20 bpm", stateText ({ { "mix", "0.3" } }, "tempo=\"20.0\""), 20.0 },
        { "999 bpm", stateText ({ { "mix", "0.3" } }, "tempo=\"999\""), 999.0 },
        { "none", stateText ({ { "mix", "0.3" } }), 0.0 },
        { "empty", stateText ({ { "mix", "0.3" } }, "tempo=\"\""), 0.0 },
        { "not a number", stateText ({ { "mix", "0.3" } }, "tempo=\"fast\""), 0.0 },
        { "nan", stateText ({ { "mix", "0.3" } }, "tempo=\"nan\""), 0.0 },
        { "inf", stateText ({ { "mix", "0.3" } }, "tempo=\"inf\""), 0.0 },
        { "-inf", stateText ({ { "mix", "0.3" } }, "tempo=\"-inf\""), 0.0 },
        { "past a double", stateText ({ { "mix", "0.3" } }, "tempo=\"1e999\""), 0.0 },
        { "0", stateText ({ { "mix", "0.3" } }, "tempo=\"0\""), 0.0 },
        { "negative", stateText ({ { "mix", "0.3" } }, "tempo=\"-40\""), 0.0 },
        { "below 20", stateText ({ { "mix", "0.3" } }, "tempo=\"19.99\""), 0.0 },
        { "above 999", stateText ({ { "mix", "0.3" } }, "tempo=\"1000\""), 0.0 },
        { "absurd", stateText ({ { "mix", "0.3" } }, "tempo=\"1e300\""), 0.0 },
        { "document refused", "<PluginState tempo=\"40\"><PARAMETERS/></PluginState>", 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (const double before : { 120.0, 90.0 })
        {
            TarnelAudioProcessor processor;
            if (before != 120.0)
                setState (processor, stateText ({ { "mix", "0.5" } }, "tempo=\"" + juce::String (before) + "\""));
            setState (processor, c.state);
            EXPECT_EQ (processor.secondsPerBeat.load(), 60.0 / (c.takenBpm > 0.0 ? c.takenBpm : before)) << "before: " << before;
        }
    }
}

TEST_F (TarnelStateTest, ALoadForgetsTheLinkMirrorsQueuedBeforeIt)
{
    // Host automation of the left time on another thread queues a mirror for the message
    // thread's next tick. A state loaded before that tick, linked with different times, keeps
    // them: the mirror of the old change would copy the loaded left time over the right one.
    TarnelAudioProcessor processor;
    ASSERT_EQ (getParameter (processor, "link"), 1.0f);
    std::thread ([&] { setParameter (processor, "rate_l", 0.75f); }).join();
    setState (processor, stateText ({ { "link", "1" }, { "rate_l", "0.3" }, { "rate_r", "2" }, { "sync_l", "0" }, { "sync_r", "0" } }));

    // A change after the load is mirrored at the next tick, which shows that the tick came.
    std::thread ([&] { setParameter (processor, "rate_sync_l", 5.0f); }).join();
    ASSERT_TRUE (dispatchMessagesUntil ([&] { return getParameter (processor, "rate_sync_r") == 5.0f; }));
    EXPECT_FLOAT_EQ (getParameter (processor, "rate_l"), 0.3f);
    EXPECT_FLOAT_EQ (getParameter (processor, "rate_r"), 2.0f);
}

} // namespace
