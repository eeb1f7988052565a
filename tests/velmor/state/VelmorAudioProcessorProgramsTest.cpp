/*
 * Checks the eleven built-in programs. It verifies their names, and that each one replaces
 * parameters, editor-link flags, bank patterns and sequencer cells with a known table. It checks
 * that setCurrentProgram ignores a repeat of the current index or an index outside the list, while
 * loadProgram falls back to Init. It checks that a program chosen on another thread reaches the
 * sequencer only through handlePendingRequests, and that every program renders finite, non-silent
 * audio. The expected table is initValues for Init plus one ProgramCase per program. Each test
 * builds its own processors inside a fresh ScopedConfigHome.
 */
#include "tests/velmor/state/StateTestSupport.h"
#include "velmor/processor/ProcessorTestSupport.h"

#include <map>
#include <thread>

namespace
{

using namespace statetest;

// The 58 parameters every program lists, with the values of "Init".
const std::map<juce::String, float> initValues {
    { "algo", 0 }, { "attack", 0 }, { "drywet", 0.25f }, { "grid", 2 }, { "highcut", 20000 }, { "irattack", 0 },
    { "irdecay", 0 }, { "irhighcut", 20000 }, { "irhighcutslope", 0 }, { "irlowcut", 240 }, { "irlowcutslope", 0 },
    { "irreverse", 0 }, { "irstretch", 0 }, { "irtrimleft", 0 }, { "irtrimright", 0 }, { "lowcut", 20 }, { "max", 1 },
    { "min", 0 }, { "offset", 0 }, { "patsync", 0 }, { "pattern", 1 }, { "phase", 0 }, { "predelay", 0 },
    { "predelaysync", 0 }, { "predelayusesync", 0 }, { "rate", 1 }, { "release", 0 }, { "revenvamt", 0 },
    { "revenvatk", 0.005f }, { "revenvhighcut", 20000 }, { "revenvhold", 0 }, { "revenvlowcut", 20 }, { "revenvon", 0 },
    { "revenvrel", 0.05f }, { "revenvthresh", 0 }, { "reverb", 1 }, { "revoffset", 0 }, { "send", 1 }, { "sendenvamt", 0 },
    { "sendenvatk", 0.005f }, { "sendenvhighcut", 20000 }, { "sendenvhold", 0 }, { "sendenvlowcut", 20 },
    { "sendenvon", 0 }, { "sendenvrel", 0.05f }, { "sendenvthresh", 0 }, { "sendoffset", 0 }, { "sense", 0.5f },
    { "seqstep", 2 }, { "smooth", 0 }, { "snap", 0 }, { "sync", 5 }, { "tension", 0 }, { "tensionatk", 0 },
    { "tensionrel", 0 }, { "threshold", 0.5f }, { "trigger", 0 }, { "width", 1 },
};

// One row of the expected table, indexed like the processor's programs. The fields are: the
// parameters whose values differ from initValues; the point counts of bank pattern 0 (reverb) and
// bank pattern 12 (send); how many reverb points have clearTails set; the shape every cell must
// have; and each cell's top and bottom. The size of tops is also the expected cell count, so an
// empty vector means the program leaves the sequencer without cells.
struct ProgramCase
{
    const char* name;
    std::map<juce::String, float> differences;
    size_t reverbPoints, sendPoints, reverbClearTails; // of pattern 1 (pattern0, sendpattern0)
    int cellShape;                                     // 0: no cells
    std::vector<double> tops, bottoms;
};

// Eight cell tops used by "Gated 1"; "Gated 2" and "Gated 3" repeat them for sixteen cells.
const std::vector<double> gated1Tops { 0, 0.978182, 0, 0.992727, 0, 1, 0, 1 };
// Bottom levels of 1 for eight cells, shared by several programs.
const std::vector<double> eightOnes (8, 1.0);

// Returns v followed by a second copy of it, e.g. {0, 1} becomes {0, 1, 0, 1}; used for the
// sixteen-cell programs.
std::vector<double> twice (const std::vector<double>& v)
{
    auto result = v;
    result.insert (result.end(), v.begin(), v.end());
    return result;
}

// Point counts are the groups of five in each program's point text; cells tile 0..1 evenly.
const ProgramCase programCases[] = {
    { "Init", {}, 1, 1, 0, 0, {}, {} },
    { "Clear Tails", { { "drywet", 0.4975f }, { "predelaysync", 2 }, { "predelayusesync", 1 }, { "reverb", 0.6923f }, { "snap", 1 } },
      13, 1, 4, 0, {}, {} },
    { "Envelopes", { { "drywet", 0.4825f }, { "revenvamt", -0.95f }, { "revenvon", 1 }, { "revenvrel", 0.0328f }, { "send", 0 },
                     { "sendenvamt", 1.89f }, { "sendenvon", 1 } },
      1, 1, 0, 0, {}, {} },
    { "Rising", { { "drywet", 0.5f }, { "grid", 1 }, { "irlowcut", 429 }, { "predelay", 40 }, { "predelaysync", 1 },
                  { "revenvamt", -0.82f }, { "revenvrel", 0.007f }, { "send", 0.5f }, { "sendenvamt", 1.71f },
                  { "sendenvrel", 0.0153f }, { "seqstep", 1 }, { "snap", 1 } },
      1, 2, 0, 5, { 1, 0, 1, 0, 1, 0, 1, 0 }, eightOnes },
    { "Waves", { { "drywet", 0.5025f }, { "grid", 0 }, { "irhighcut", 6032 }, { "irlowcut", 141 }, { "revenvamt", -0.95f },
                 { "revenvrel", 0.0328f }, { "reverb", 0.7052f }, { "sendenvamt", 1.71f }, { "sendenvrel", 0.0153f }, { "seqstep", 0 } },
      8, 1, 0, 7, { 0, 0, 0, 0 }, { 0.585455, 0.603636, 0.570909, 0.578182 } },
    { "Offbeat", { { "attack", 0.2075f }, { "drywet", 0.505f }, { "grid", 1 }, { "irlowcut", 429 }, { "predelay", 37 },
                   { "predelaysync", 1 }, { "predelayusesync", 1 }, { "release", 0.755f }, { "revenvamt", -0.82f },
                   { "revenvrel", 0.007f }, { "reverb", 0.5f }, { "send", 0.5f }, { "sendenvamt", 1.71f },
                   { "sendenvrel", 0.0153f }, { "seqstep", 1 }, { "snap", 1 } },
      16, 16, 0, 5, { 1, 0, 1, 0, 1, 0, 1, 0 }, eightOnes },
    { "Bunker", { { "drywet", 0.635f }, { "grid", 1 }, { "irattack", 0.1575f }, { "irdecay", 0.565f }, { "irhighcut", 1633 },
                  { "irlowcut", 451 }, { "irstretch", 0.425f }, { "irtrimright", 0.455f }, { "predelaysync", 1 },
                  { "revenvamt", -0.82f }, { "revenvrel", 0.007f }, { "sendenvamt", 1.71f }, { "sendenvrel", 0.0153f },
                  { "seqstep", 1 }, { "snap", 1 } },
      2, 1, 0, 5, { 0, 1, 0, 1, 0, 1, 0, 1 }, eightOnes },
    { "Gated 1", { { "drywet", 0.7025f }, { "grid", 1 }, { "irhighcut", 6032 }, { "irlowcut", 1453 }, { "irstretch", 0.585f },
                   { "revenvamt", -0.95f }, { "revenvrel", 0.0328f }, { "send", 0.5036f }, { "sendenvamt", 1.71f },
                   { "sendenvrel", 0.0153f }, { "seqstep", 1 }, { "width", 1.5f } },
      1, 16, 0, 5, gated1Tops, eightOnes },
    { "Gated 2", { { "attack", 0.1675f }, { "drywet", 0.7025f }, { "grid", 1 }, { "irlowcut", 617 }, { "release", 0.175f },
                   { "revenvamt", -0.95f }, { "revenvrel", 0.0328f }, { "reverb", 0.4545f }, { "sendenvamt", 1.71f },
                   { "sendenvrel", 0.0153f }, { "seqstep", 1 }, { "snap", 1 } },
      22, 1, 0, 5, twice (gated1Tops), twice (eightOnes) },
    { "Gated 3", { { "attack", 0.2875f }, { "drywet", 0.7025f }, { "grid", 1 }, { "irlowcut", 617 }, { "predelay", 44 },
                   { "predelaysync", 1 }, { "predelayusesync", 1 }, { "release", 0.3125f }, { "revenvamt", -0.95f },
                   { "revenvrel", 0.0328f }, { "reverb", 0.4545f }, { "sendenvamt", 1.71f }, { "sendenvrel", 0.0153f },
                   { "seqstep", 1 }, { "snap", 1 } },
      22, 1, 0, 5, twice (gated1Tops), twice (eightOnes) },
    { "Gated 4", { { "attack", 0.2075f }, { "drywet", 0.5f }, { "grid", 0 }, { "irlowcut", 241 }, { "release", 0.22f },
                   { "revenvamt", -0.82f }, { "revenvrel", 0.007f }, { "reverb", 0.75f }, { "send", 0.5f },
                   { "sendenvamt", 1.71f }, { "sendenvrel", 0.0153f }, { "seqstep", 0 }, { "snap", 1 } },
      2, 8, 0, 5, { 0, 1, 0, 1 }, { 0.992727, 1, 0.992727, 1 } },
};

// The program number as the processor holds it (-1: none), which the state saves as it is;
// getCurrentProgram reports none as 0.
int storedProgram (VelmorAudioProcessor& processor)
{
    // Reads the attribute from a freshly serialized state, so unlike getCurrentProgram it shows -1
    // when no program was ever chosen. It relies on getState producing a document that parses.
    return readDocument (getState (processor))->getIntAttribute ("currentProgram");
}

// Every test gets its own config home. Dispatching in SetUp and TearDown runs messages already
// posted, so work queued by an earlier test or by a destroyed processor is handled before the next
// test starts.
class VelmorAudioProcessorPrograms : public ::testing::Test
{
protected:
    void SetUp() override { dispatchMessages(); }
    void TearDown() override { dispatchMessages(); }

    // Constructed before SetUp and destroyed after TearDown, so every processor in the test reads
    // and writes settings only inside this folder.
    ScopedConfigHome config;
};

// Names must come in table order. Indices outside 0..10 must give an empty name, and a new
// processor with no program chosen must report 0.
TEST_F (VelmorAudioProcessorPrograms, OffersElevenNamedPrograms)
{
    VelmorAudioProcessor processor;
    ASSERT_EQ (processor.getNumPrograms(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ (processor.getProgramName (i), programCases[i].name);
    // One past the last program and minus one are the nearest indices outside the list on each
    // side.
    EXPECT_EQ (processor.getProgramName (11), "");
    EXPECT_EQ (processor.getProgramName (-1), "");
    EXPECT_EQ (processor.getCurrentProgram(), 0) << "no program yet is reported as 0";
}

// Builds a fresh processor per program so the cases cannot affect each other.
TEST_F (VelmorAudioProcessorPrograms, EachProgramLoadsItsTable)
{
    for (int index = 0; index < 11; ++index)
    {
        const auto& c = programCases[index];
        SCOPED_TRACE (c.name);
        VelmorAudioProcessor processor;
        auto& link = processor.editorLink();
        // A previous state that every program must replace.
        for (const auto x : { 10.0, 100.0, 300.0 })
            velmortest::paintSequencerStep (link, x);
        link.setAlwaysPlaying (true);
        link.setPatternChannel (2);
        setParameter (processor, "posteq_band1_gain", 6.0f);
        setParameter (processor, "split_low", 400.0f);

        // After the load both views agree on the index, because a chosen program is stored as it
        // is rather than as -1.
        processor.setCurrentProgram (index);
        EXPECT_EQ (processor.getCurrentProgram(), index);
        EXPECT_EQ (storedProgram (processor), index);

        // The expected value starts at the parameter's own default, then is replaced by the Init
        // table, then by the program's differences. A parameter listed in neither, such as
        // "posteq_band1_gain", must therefore return to its default rather than keep the 6 set
        // above.
        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ASSERT_NE (ranged, nullptr);
            const auto id = ranged->getParameterID();
            float expected = ranged->convertFrom0to1 (ranged->getDefaultValue());
            if (const auto listed = initValues.find (id); listed != initValues.end())
                expected = listed->second;
            if (const auto differing = c.differences.find (id); differing != c.differences.end())
                expected = differing->second;
            // The tolerance grows with the value: for highcut at 20000 it is about 0.02, and for
            // drywet near 0.5 it is about 1.5e-6.
            EXPECT_NEAR (getParameter (processor, id), expected, 1e-6f + 1e-6f * std::abs (expected)) << id;
        }

        // The flags changed above (always playing on, pattern channel 2) must come back to the
        // fixed values every program sets. The impulse file must be cleared.
        EXPECT_FALSE (link.alwaysPlaying());
        EXPECT_TRUE (link.dualSmooth());
        EXPECT_EQ (link.patternChannel(), 9);
        EXPECT_TRUE (link.followerAutoRelease (false));
        EXPECT_EQ (processor.getIRFile(), "");

        // Bank index 0 is reverb pattern 1, and index 12 is its send pattern. Only these two carry
        // program-specific points; indices 1..11 and 13..23 must each hold a single point.
        EXPECT_EQ (link.bankPattern (0).getNumPoints(), c.reverbPoints);
        EXPECT_EQ (link.bankPattern (12).getNumPoints(), c.sendPoints);
        size_t clearTails = 0;
        // Counts the reverb points flagged clearTails, e.g. four for "Clear Tails" and none for
        // the others.
        for (const auto& point : link.bankPattern (0).getPointsCopy())
            clearTails += point.clearTails ? 1 : 0;
        EXPECT_EQ (clearTails, c.reverbClearTails);
        for (int i = 1; i < 12; ++i)
        {
            EXPECT_EQ (link.bankPattern (i).getNumPoints(), 1u) << i;
            EXPECT_EQ (link.bankPattern (12 + i).getNumPoints(), 1u) << i;
        }

        const auto& cells = link.sequencer().getCells();
        // A size mismatch stops this program's case before the per-cell loop could index past the
        // end of tops or bottoms.
        ASSERT_EQ (cells.size(), c.tops.size());
        for (size_t i = 0; i < cells.size(); ++i)
        {
            // Cells tile 0..1 evenly. With eight cells the step is 0.125, so cell 3 must span
            // 0.375 to 0.5; with four cells it is 0.25.
            const auto step = 1.0 / (double) cells.size();
            EXPECT_EQ ((int) cells[i].shape, c.cellShape);
            EXPECT_EQ ((int) cells[i].shapeCopy, c.cellShape);
            EXPECT_EQ (cells[i].paintIndex, 0);
            EXPECT_FALSE (cells[i].flip);
            EXPECT_NEAR (cells[i].x1, step * (double) i, 1e-6);
            EXPECT_NEAR (cells[i].x2, step * (double) (i + 1), 1e-6);
            EXPECT_NEAR (cells[i].top, c.tops[i], 1e-9);
            EXPECT_NEAR (cells[i].bottom, c.bottoms[i], 1e-9);
            EXPECT_EQ (cells[i].skew, 0.0);
        }
    }
}

// Re-choosing program 5 after drywet was moved to 0.9 must not reload it, so 0.9 survives.
// Choosing program 2 ("Envelopes") does load, giving drywet 0.4825.
TEST_F (VelmorAudioProcessorPrograms, ChoosingTheCurrentProgramAgainDoesNothing)
{
    VelmorAudioProcessor processor;
    processor.setCurrentProgram (5);
    setParameter (processor, "drywet", 0.9f);
    processor.setCurrentProgram (5);
    EXPECT_FLOAT_EQ (getParameter (processor, "drywet"), 0.9f);
    EXPECT_EQ (processor.getCurrentProgram(), 5);

    processor.setCurrentProgram (2);
    EXPECT_FLOAT_EQ (getParameter (processor, "drywet"), 0.4825f);
}

// setCurrentProgram ignores each index outside 0..10, keeping program 3 and drywet 0.9.
// loadProgram with the same index loads Init (drywet 0.25) and leaves the processor reporting 0.
// Each round starts again from program 3.
TEST_F (VelmorAudioProcessorPrograms, ProgramIndexesOutsideTheListLoadInitButTheHostCannotAskForThem)
{
    VelmorAudioProcessor processor;
    // INT_MIN is what the host's program parameter makes of a value that is not finite.
    for (int index : { 11, 57, -2, std::numeric_limits<int>::min() })
    {
        processor.setCurrentProgram (3);
        setParameter (processor, "drywet", 0.9f);
        processor.setCurrentProgram (index);
        EXPECT_FLOAT_EQ (getParameter (processor, "drywet"), 0.9f) << index;
        EXPECT_EQ (processor.getCurrentProgram(), 3) << index;

        processor.loadProgram (index);
        EXPECT_FLOAT_EQ (getParameter (processor, "drywet"), 0.25f) << index;
        EXPECT_EQ (processor.getCurrentProgram(), 0) << index;
    }

    // Loading -1 stores "no program", which the state keeps as -1 while getCurrentProgram reports
    // it as 0.
    processor.loadProgram (-1);
    EXPECT_EQ (storedProgram (processor), -1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

// A program chosen on a thread other than the message thread changes the patterns at once:
// "Offbeat" gives 16 reverb points. Its eight cells arrive only when handlePendingRequests runs on
// the message thread.
TEST_F (VelmorAudioProcessorPrograms, ProgramsLoadedOnTheHostThreadReachTheSequencerThroughTheMessageThread)
{
    VelmorAudioProcessor processor;
    std::thread host ([&] { processor.setCurrentProgram (5); });
    host.join();
    EXPECT_EQ (processor.getCurrentProgram(), 5);
    auto& link = processor.editorLink();
    EXPECT_EQ (link.bankPattern (0).getNumPoints(), 16u);
    EXPECT_TRUE (link.sequencer().getCells().empty());

    // Runs here on the test's message thread, which is what moves the pending cells into the
    // sequencer.
    processor.handlePendingRequests();
    EXPECT_EQ (link.sequencer().getCells().size(), 8u);
}

// One processor is prepared once and steps through all eleven programs. Each program renders eight
// blocks of noise with its own seed, and the output must be finite and not silent on channel 0.
TEST_F (VelmorAudioProcessorPrograms, ProgramsProcessAudio)
{
    VelmorAudioProcessor processor;
    processor.prepareToPlay (testSampleRate, testBlockSize);
    for (int index = 0; index < 11; ++index)
    {
        processor.setCurrentProgram (index);
        const auto output = render (processor, 8, index);
        EXPECT_TRUE (allFinite (output)) << index;
        EXPECT_GT (output.getMagnitude (0, output.getNumSamples()), 0.0f) << index;
    }
}

} // namespace
