/*
 * Checks the processor's saved state document. It covers byte-identical round trips that also
 * sound the same, and the order and defaults of the attributes. It covers the text formats of
 * points and cells, and states that are absent, hostile, out of range or non-finite. It also
 * covers threading: flags restore at once, cells wait for handlePendingRequests on the message
 * thread, and state reads on host threads see the latest cells. Restores that run beside audio or
 * editor edits must keep levels and point lists whole. Helpers wrap documents as binary or plain
 * text, and build cells and flat-level documents.
 */
#include "tests/velmor/state/StateTestSupport.h"
#include "velmor/processor/ProcessorTestSupport.h"

#include "velmor/engine/PatternTexts.h"
#include "support/AllocationCounter.h"
#include "velmor/engine/StateStorage.h"

#include "common/plugin/StateDocument.h"

#include <thread>

namespace
{

using namespace statetest;

// Produces the framework's binary wrapping of a document, the form getStateInformation writes and
// setStateInformation reads back.
juce::MemoryBlock wrapDocument (const juce::XmlElement& document)
{
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (document, state);
    return state;
}

// The document's UTF-8 bytes without a terminating null, the plain-text form that
// setStateInformation also accepts.
juce::MemoryBlock textBlock (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Sets both shape and shapeCopy, because the programs test expects the two to match. Every field
// not named here keeps its SequencerCell default.
SequencerCell makeCell (CellShape shape, double x1, double x2, double top, double bottom)
{
    SequencerCell c;
    c.shape = c.shapeCopy = shape;
    c.x1 = x1;
    c.x2 = x2;
    c.top = top;
    c.bottom = bottom;
    return c;
}

// Moves every parameter away from its default, every flag away from its initial value,
// gives every pattern its own points and the sequencer three cells, and loads a file.
void setEverything (VelmorAudioProcessor& p, const juce::File& impulseFile)
{
    // The patterns and cells come first, as a restored session brings them: the processor's
    // own document with these point and cell texts, and with "reverb" and "send" at the levels
    // of pattern 1, which it names, so that the restore rescales nothing.
    auto document = readDocument (getState (p));
    // Each bank index gets a reverb and a send pattern of three points that differ by offset: 0.01
    // per index, plus 0.005 for send. Every pattern therefore has its own text. The second point
    // carries clearTails on every third index, e.g. 0, 3, 6 and 9.
    for (int i = 0; i < VelmorAudioProcessor::numBankPatterns; ++i)
        for (const auto send : { false, true })
        {
            const auto offset = 0.01 * i + (send ? 0.005 : 0.0);
            const std::vector<PatternPoint> points { { 0, 0.1 + offset, 0.2, 0.3, (int) PointMode::SCurve, false },
                                                     { 0, 0.5 + offset, 0.9 - offset, -0.25, (int) PointMode::Curve, i % 3 == 0 },
                                                     { 0, 0.75, 0.123457, 0.0, (int) PointMode::Stairs, false } };
            // The text holds five numbers per point (x, y, tension, type, clear tails); the
            // constructor's leading 0 does not appear in it.
            document->setAttribute ((send ? "sendpattern" : "pattern") + juce::String (i), pointsToText (points));
            // Only pattern 1 is the one currpattern names, so only its levels are matched. A level
            // is 1 minus the mean y. For reverb that is 1 - (0.2 + 0.9 + 0.123457) / 3 ≈ 0.592181;
            // for send, with offset 0.005, it is ≈ 0.593848.
            if (i == 0)
                for (auto* parameter : document->getChildElement (0)->getChildIterator())
                    if (parameter->getStringAttribute ("id") == (send ? "send" : "reverb"))
                        parameter->setAttribute ("value", 1.0 - (0.2 + 0.9 - offset + 0.123457) / 3.0);
        }
    // One-based, so this names bank index 0.
    document->setAttribute ("currpattern", 1);
    std::vector<SequencerCell> cells { makeCell (CellShape::Full, 0.0, 0.25, 0.1, 0.9), makeCell (CellShape::Triangle, 0.25, 0.5, 0.0, 1.0),
                                       makeCell (CellShape::Sine, 0.5, 0.75, 0.3, 0.7) };
    // Flip and skew are set on two cells, so the cell text must carry non-default values for both.
    cells[1].flip = true;
    cells[2].skew = 0.4;
    document->setAttribute ("seqcells", cellsToText (cells));
    // Restored on the test's message thread. The dispatch then runs whatever the restore posted
    // before the flags below are changed.
    setState (p, wrapDocument (*document));
    dispatchMessages();

    // "pattern" moves too: the restore into a fresh instance queues a switch away from pattern 1.
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.8f : 0.2f);

    // Every flag is moved off its initial value, so a field the state forgot to save or restore
    // would show up as a byte difference.
    auto& link = p.editorLink();
    link.setAlwaysPlaying (true);
    link.setDualSmooth (false);
    link.setDualTension (true);
    link.setPatternChannel (3);
    link.setRetriggerChannel (16);
    link.setTriggerUsesSidechain (true);
    link.setOutputController (12);
    link.setOutputControllerChannel (4);
    link.setOutputCV (true);
    link.setHitNoteOutput (61);
    link.setBipolarController (true);
    link.choosePaintTool (7);
    link.setPaintPage (2);
    link.setPointMode (3);
    link.setSeqStepFollowsGrid (false);
    link.setIgnoresHitsWhilePlaying (true);
    link.setFollowerUsesSidechain (false, true);
    link.setFollowerAutoRelease (false, false);
    link.setFollowerUsesSidechain (true, true);
    link.setFollowerAutoRelease (true, false);

    // Sets the impulse file and marks the patterns edited, so both the file path and the edited
    // state take part in the round trip.
    p.setIRFile (impulseFile.getFullPathName());
    link.markPatternsEdited();
}

// A fresh config home per test keeps settings writes and impulse files out of every other test.
class VelmorAudioProcessorState : public ::testing::Test
{
protected:
    void SetUp() override { dispatchMessages(); }
    void TearDown() override { dispatchMessages(); }

    ScopedConfigHome config;
};

TEST_F (VelmorAudioProcessorState, RoundTripIsByteIdenticalAndSoundsTheSame)
{
    // The impulse file lives in the config home folder, so it is removed with the folder when the
    // test ends.
    const auto impulseFile = writeImpulseFile (config.folder, "room.wav");
    ASSERT_TRUE (impulseFile.existsAsFile());

    VelmorAudioProcessor original;
    // Settling before the changes lets any reload the new processor starts finish first, so no
    // reload is still running when setEverything changes the state.
    settle (original);
    setEverything (original, impulseFile);
    settle (original);
    // One block makes the queued pattern current and brings the levels in step with it.
    render (original, 1, 2);
    settle (original);
    // The moved "pattern" parameter selects bank index 9, which is the switch the block above
    // performed.
    ASSERT_EQ (original.editorLink().currentPatternIndex(), 9);
    const auto first = getState (original);
    // The switch rescaled neither the pattern it left nor the one it entered.
    const auto stored = readDocument (first);
    // The expected texts are traced from setEverything. Pattern 9 has offset 0.09, so x 0.19 and y
    // 0.81 on the second point. That point carries clearTails 1 because 9 is a multiple of 3, and
    // Stairs is written as type 6.
    EXPECT_EQ (stored->getStringAttribute ("pattern0"), "0.1 0.2 0.3 2 0 0.5 0.9 -0.25 1 1 0.75 0.123457 0 6 0 ");
    EXPECT_EQ (stored->getStringAttribute ("pattern9"), "0.19 0.2 0.3 2 0 0.59 0.81 -0.25 1 1 0.75 0.123457 0 6 0 ");

    VelmorAudioProcessor restored;
    setState (restored, first);
    // Reading back straight after the restore must already give the same bytes, before any block
    // or reload job runs.
    EXPECT_EQ (getState (restored), first) << "before any block";
    settle (restored);
    const auto second = getState (restored);
    // On failure the message shows both documents in XML, so the differing attribute can be seen.
    EXPECT_EQ (second, first) << readDocument (first)->toString() << "\n" << readDocument (second)->toString();

    // The restored instance switches in its first block too; both have then run one block.
    render (restored, 1, 2);
    settle (restored);
    ASSERT_EQ (restored.editorLink().currentPatternIndex(), 9);
    EXPECT_EQ (getState (restored), first) << "after the switch";

    // Both instances get the same noise seed. The magnitude check guards against the comparison
    // passing on two silent outputs.
    const auto a = render (original, 40, 3);
    const auto b = render (restored, 40, 3);
    ASSERT_TRUE (allFinite (a));
    EXPECT_GT (a.getMagnitude (0, a.getNumSamples()), 0.01f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_NEAR (a.getSample (c, i), b.getSample (c, i), 1e-6f) << "channel " << c << " sample " << i;
}

// The order is 25 leading attributes, then pattern and sendpattern for each of the 12 bank slots
// in turn, then seqcells, which makes 50 attributes. After them comes exactly one PARAMETERS child
// with one entry per parameter.
TEST_F (VelmorAudioProcessorState, DocumentHoldsTheAttributesInTheirOrder)
{
    VelmorAudioProcessor processor;
    const auto xml = readDocument (getState (processor));
    ASSERT_NE (xml, nullptr);

    const char* leading[] = { "version", "currentProgram", "alwaysPlaying", "dualSmooth", "dualTension", "triggerChn",
                              "useSidechain", "outputCC", "outputCCChan", "outputCV", "outputATMIDI", "bipolarCC",
                              "paintTool", "paintPage", "pointMode", "audioIgnoreHitsWhilePlaying", "revenvSidechain",
                              "revenvAutoRel", "sendenvSidechain", "sendenvAutoRel", "linkSeqToGrid", "currpattern",
                              "currsendpattern", "irfile", "midiTriggerChn" };
    int index = 0;
    for (const auto* name : leading)
        EXPECT_EQ (xml->getAttributeName (index++), name);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (xml->getAttributeName (index++), "pattern" + juce::String (i));
        EXPECT_EQ (xml->getAttributeName (index++), "sendpattern" + juce::String (i));
    }
    EXPECT_EQ (xml->getAttributeName (index++), "seqcells");
    EXPECT_EQ (xml->getNumAttributes(), index);

    // A fresh processor: initial members, single-point patterns, no cells.
    EXPECT_EQ (xml->getStringAttribute ("version"), "1.4.0");
    // A fresh processor stores -1 for its program, unlike what getCurrentProgram reports.
    EXPECT_EQ (xml->getIntAttribute ("currentProgram"), -1);
    EXPECT_EQ (xml->getIntAttribute ("dualSmooth"), 1);
    EXPECT_EQ (xml->getIntAttribute ("triggerChn"), 9);
    EXPECT_EQ (xml->getIntAttribute ("currpattern"), 1);
    EXPECT_EQ (xml->getIntAttribute ("currsendpattern"), 1);
    // The initial pattern is one point at x 0 and y 0, with tension 0, type 1 and clear tails off.
    EXPECT_EQ (xml->getStringAttribute ("pattern0"), "0 0 0 1 0 ");
    EXPECT_EQ (xml->getStringAttribute ("seqcells"), "");
    ASSERT_EQ (xml->getNumChildElements(), 1);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "PARAMETERS");
    EXPECT_EQ (xml->getChildElement (0)->getNumChildElements(), (int) processor.getParameters().size());
}

// Point texts keep six significant digits, so 0.123456789 is written as 0.123457 and restored as
// exactly that. In "0.25 0.5 0 1 1 0.75 " the first five numbers make one point with clear tails
// set, and the lone 0.75 is dropped.
TEST_F (VelmorAudioProcessorState, PointTextsReadBackToSixDigitsAndStopAtAnIncompleteGroup)
{
    VelmorAudioProcessor processor;
    auto& link = processor.editorLink();
    processor.showPatternInEditor (3);
    link.shownPattern().clear();
    link.shownPattern().insertPoint (0.123456789, 0.5, 0.25, (int) PointMode::SCurve, false, true);
    auto xml = readDocument (getState (processor));
    // The final 1 is the clear-tails flag, which the state keeps even though the settings file
    // does not.
    EXPECT_EQ (xml->getStringAttribute ("pattern3"), "0.123457 0.5 0.25 2 1 ");
    xml->setAttribute ("sendpattern2", "0.25 0.5 0 1 1 0.75 ");
    setState (processor, wrapDocument (*xml));

    const auto& reverb = link.bankPattern (3).getPointsCopy();
    ASSERT_EQ (reverb.size(), 1u);
    EXPECT_DOUBLE_EQ (reverb[0].x, 0.123457);
    EXPECT_EQ (reverb[0].type, (int) PointMode::SCurve);
    EXPECT_TRUE (reverb[0].clearTails);

    const auto& send = link.bankPattern (12 + 2).getPointsCopy();
    ASSERT_EQ (send.size(), 1u);
    EXPECT_DOUBLE_EQ (send[0].x, 0.25);
    EXPECT_DOUBLE_EQ (send[0].y, 0.5);
    EXPECT_TRUE (send[0].clearTails);
}

// A document without "version" restores only its PARAMETERS entries: drywet 0.75, and width back
// to its default. The flags, cells and patterns stay as they were. The restore still requests a
// response reload, and it puts the edit mode back to 0 once the posted messages run.
TEST_F (VelmorAudioProcessorState, DocumentWithoutVersionRestoresOnlyTheParameters)
{
    VelmorAudioProcessor processor;
    auto& link = processor.editorLink();
    // Nothing asks for a reload before the restore: a block and the reload job leave the response.
    processor.prepareToPlay (testSampleRate, testBlockSize);
    // A reload shows as a new response version after one block and one run of the reload job.
    auto reloadStartsInTheNextBlock = [&]
    {
        const auto before = link.response()->version;
        render (processor, 1, 1);
        processor.runIRLoadJob();
        return link.response()->version != before;
    };
    ASSERT_FALSE (reloadStartsInTheNextBlock());
    velmortest::paintSequencerStep (link, 10.0);
    link.setAlwaysPlaying (true);
    link.setEditModeAsync (1);
    ASSERT_TRUE (waitUntil ([&] { return link.editMode() == 1; }));

    // The document lists only drywet, so width falling to its default shows that absent parameters
    // are reset rather than kept.
    setState (processor, textBlock ("<PluginState><PARAMETERS><PARAM id=\"drywet\" value=\"0.75\"/></PARAMETERS></PluginState>"));
    EXPECT_FLOAT_EQ (getParameter (processor, "drywet"), 0.75f);
    EXPECT_FLOAT_EQ (getParameter (processor, "width"), processor.parameters.getParameter ("width")->convertFrom0to1 (
                                                            processor.parameters.getParameter ("width")->getDefaultValue()));
    EXPECT_TRUE (link.alwaysPlaying());
    EXPECT_EQ (link.sequencer().getCells().size(), 1u);
    EXPECT_EQ (link.bankPattern (0).getNumPoints(), 1u);
    EXPECT_TRUE (reloadStartsInTheNextBlock());

    dispatchMessages();
    EXPECT_EQ (link.editMode(), 0);
}

// Absent attributes give pointMode 1, linkSeqToGrid on and dualSmooth off, whatever was set
// before. An absent currpattern leaves the pending pattern to the restored "pattern" parameter,
// here 7. An absent irfile keeps the current path, while an empty one clears it.
TEST_F (VelmorAudioProcessorState, AbsentAttributesTakeTheirDefaults)
{
    VelmorAudioProcessor processor;
    auto& link = processor.editorLink();
    link.setPointMode (4);
    link.setSeqStepFollowsGrid (false);
    link.setDualSmooth (true);
    processor.setIRFile ("/kept/path.wav");
    setParameter (processor, "pattern", 7.0f);

    auto xml = readDocument (getState (processor));
    for (const auto* name : { "pointMode", "linkSeqToGrid", "dualSmooth", "currpattern", "irfile" })
        xml->removeAttribute (name);
    setState (processor, wrapDocument (*xml));

    EXPECT_EQ (link.pointMode(), 1);
    EXPECT_TRUE (link.seqStepFollowsGrid());
    EXPECT_FALSE (link.dualSmooth());
    EXPECT_EQ (link.pendingPatternNumber(), 7) << "the pattern number comes from the restored parameter";
    EXPECT_EQ (processor.getIRFile(), "/kept/path.wav");

    xml->setAttribute ("irfile", "");
    setState (processor, wrapDocument (*xml));
    EXPECT_EQ (processor.getIRFile(), "");
}

// A document given as plain XML text must restore the same as its binary-wrapped form. The two
// processors must then save identical bytes.
TEST_F (VelmorAudioProcessorState, PlainTextDocumentIsAcceptedLikeAWrappedOne)
{
    VelmorAudioProcessor wrapped, plain;
    auto xml = readDocument (getState (wrapped));
    xml->setAttribute ("sendpattern5", "0.5 0.5 0 1 0 ");
    xml->setAttribute ("triggerChn", 4);

    setState (wrapped, wrapDocument (*xml));
    setState (plain, textBlock (xml->toString()));
    EXPECT_EQ (getState (plain), getState (wrapped));
    EXPECT_EQ (plain.editorLink().patternChannel(), 4);
    EXPECT_EQ (plain.editorLink().bankPattern (12 + 5).getNumPoints(), 1u);
}

// With the sequencer open, the bank pattern shows the sequencer's rendered points, but the state
// stores the pattern as it was before the sequencer opened ("0 0 0 1 0"), together with the two
// painted cells.
TEST_F (VelmorAudioProcessorState, SavingWithTheSequencerOpenStoresThePatternAsItWasBefore)
{
    VelmorAudioProcessor processor;
    auto& link = processor.editorLink();
    link.setEditModeAsync (3);
    ASSERT_TRUE (waitUntil ([&] { return link.editMode() == 3; }));
    ASSERT_TRUE (link.sequencer().isActive());
    velmortest::paintSequencerStep (link, 10.0);
    velmortest::paintSequencerStep (link, 300.0);
    ASSERT_NE (link.bankPattern (0).getNumPoints(), 1u) << "the sequencer renders its cells";

    const auto state = getState (processor);
    const auto xml = readDocument (state);
    EXPECT_EQ (xml->getStringAttribute ("pattern0"), "0 0 0 1 0 ");
    EXPECT_EQ (parseSequencerCells (xml->getStringAttribute ("seqcells")).size(), 2u);

    // A fresh instance restoring this state gets the stored points and the cells. The sequencer's
    // rendering does not come back as points.
    VelmorAudioProcessor other;
    setState (other, state);
    EXPECT_EQ (other.editorLink().bankPattern (0).getNumPoints(), 1u);
    EXPECT_EQ (other.editorLink().sequencer().getCells().size(), 2u);

    // Restoring closes the sequencer, which puts the saved points back.
    setState (processor, state);
    EXPECT_FALSE (link.sequencer().isActive());
    EXPECT_EQ (link.bankPattern (0).getNumPoints(), 1u);
}

// The currsendpattern attribute is ignored when read: changing it to 9 leaves b saving exactly
// what a saves.
TEST_F (VelmorAudioProcessorState, SendPatternNumberIsWrittenButNotRead)
{
    VelmorAudioProcessor a, b;
    auto xml = readDocument (getState (a));
    setState (a, wrapDocument (*xml));
    xml->setAttribute ("currsendpattern", 9);
    setState (b, wrapDocument (*xml));
    EXPECT_EQ (getState (a), getState (b));
}

// A restore clears the undo history of bank pattern 2 and queues the document's pattern, 5. It
// also sets the "pattern" parameter to 5, which is what the host sees.
TEST_F (VelmorAudioProcessorState, RestoreTakesUndoHistoriesAndHostNotificationOfThePattern)
{
    VelmorAudioProcessor processor;
    auto& link = processor.editorLink();
    processor.showPatternInEditor (2);
    link.commitEdit (link.shownPattern());
    ASSERT_FALSE (link.bankPattern (2).getUndoSteps().empty());

    auto xml = readDocument (getState (processor));
    xml->setAttribute ("currpattern", 5);
    setState (processor, wrapDocument (*xml));
    EXPECT_TRUE (link.bankPattern (2).getUndoSteps().empty());
    EXPECT_EQ (link.pendingPatternNumber(), 5);
    EXPECT_FLOAT_EQ (getParameter (processor, "pattern"), 5.0f);
}

//==============================================================================
struct HostileCase
{
    const char* name;
    // Builds the bytes to restore from the processor's own valid document.
    std::function<juce::MemoryBlock (const juce::XmlElement& valid)> make;
    bool keepsParameters; // the parameters set before the restore survive it
};

// Values are set as text, so strings that are not numbers reach the state parser exactly as
// written.
juce::MemoryBlock withAttributes (const juce::XmlElement& valid, std::initializer_list<std::pair<const char*, const char*>> attributes)
{
    juce::XmlElement copy (valid);
    for (const auto& [name, value] : attributes)
        copy.setAttribute (name, value);
    return wrapDocument (copy);
}

// Replaces the value text of the PARAM entry with the matching id inside the document's first
// child, PARAMETERS.
juce::MemoryBlock withParameterValue (const juce::XmlElement& valid, const char* id, const char* value)
{
    juce::XmlElement copy (valid);
    for (auto* param : copy.getChildElement (0)->getChildIterator())
        if (param->getStringAttribute ("id") == id)
            param->setAttribute ("value", value);
    return wrapDocument (copy);
}

// Each case first restores the valid state, then moves drywet and width, then restores the hostile
// bytes. The parameters must survive only in the cases marked keepsParameters. Whatever is
// restored, every index, channel, point and cell must stay within its range, and eight blocks must
// render finite audio.
TEST_F (VelmorAudioProcessorState, HostileStatesLeaveAWorkingProcessor)
{
    const HostileCase cases[] = {
        { "empty", [] (const juce::XmlElement&) { return juce::MemoryBlock(); }, true },
        { "truncated", [] (const juce::XmlElement& v) { auto b = wrapDocument (v); b.setSize (b.getSize() / 2); return b; }, true },
        { "wrong magic", [] (const juce::XmlElement& v) { auto b = wrapDocument (v); b[0] = 'X'; return b; }, true },
        { "length beyond the data", [] (const juce::XmlElement& v) { auto b = wrapDocument (v); b[7] = 0x7f; return b; }, false },
        { "plain XML", [] (const juce::XmlElement& v) { return textBlock (v.toString()); }, false },
        { "random bytes", [] (const juce::XmlElement&) {
              juce::MemoryBlock b (4096);
              juce::Random random (5);
              for (size_t i = 0; i < b.getSize(); ++i)
                  b[i] = (char) random.nextInt (256);
              return b; }, true },
        { "huge numbers", [] (const juce::XmlElement& v) {
              return withAttributes (v, { { "currpattern", "99999999999999999999" }, { "triggerChn", "-99999999999999999999" },
                                          { "outputCC", "4294967296" }, { "paintTool", "1e300" },
                                          { "pattern0", "1e300 1e300 1e300 2147483648 1 " },
                                          { "seqcells", "99999999999 5 99999999999 0 0 1e300 1 1 0 0 0\n" } }); }, false },
        { "huge parameter value", [] (const juce::XmlElement& v) { return withParameterValue (v, "drywet", "1e300"); }, false },
        { "NaN parameter value", [] (const juce::XmlElement& v) { return withParameterValue (v, "drywet", "nan"); }, false },
        { "NaN in a point text", [] (const juce::XmlElement& v) {
              return withAttributes (v, { { "pattern0", "nan 0.5 0 1 0 0.5 inf 0 1 0 0.75 0.25 0 1 0 " } }); }, false },
        { "indexes out of range", [] (const juce::XmlElement& v) {
              return withAttributes (v, { { "currpattern", "40" }, { "paintTool", "-3" }, { "paintPage", "9" },
                                          { "pointMode", "77" }, { "triggerChn", "40" }, { "midiTriggerChn", "-9" },
                                          { "outputCCChan", "99" }, { "outputCC", "500" }, { "outputATMIDI", "-5" },
                                          { "currentProgram", "250" }, { "pattern1", "0.5 0.5 0 42 0 " },
                                          { "seqcells", "42 42 77 1 0 0.5 0 1 0 0 0\n" } }); }, false },
        { "missing parameter child", [] (const juce::XmlElement& v) {
              juce::XmlElement copy (v);
              copy.deleteAllChildElements();
              return wrapDocument (copy); }, true },
        { "damaged parameter child", [] (const juce::XmlElement& v) {
              juce::XmlElement copy (v);
              copy.getChildElement (0)->setTagName ("GARBAGE");
              return wrapDocument (copy); }, true },
        { "parameter child without parameters", [] (const juce::XmlElement& v) {
              juce::XmlElement copy (v);
              copy.getChildElement (0)->deleteAllChildElements();
              return wrapDocument (copy); }, true },
    };

    // The valid state is read once, before any case, so every case starts from the same document.
    VelmorAudioProcessor processor;
    auto& link = processor.editorLink();
    const auto validState = getState (processor);
    const auto valid = readDocument (validState);
    // Prepared once, so render can run at the end of every case.
    processor.prepareToPlay (testSampleRate, testBlockSize);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Restoring the valid document and dispatching first means no case inherits the pattern,
        // cells or flags of the previous one.
        setState (processor, validState);
        dispatchMessages();
        setParameter (processor, "drywet", 0.6f);
        setParameter (processor, "width", 1.7f);

        const auto data = c.make (*valid);
        processor.setStateInformation (data.getData(), (int) data.getSize());
        dispatchMessages();

        if (c.keepsParameters)
        {
            EXPECT_FLOAT_EQ (getParameter (processor, "drywet"), 0.6f);
            EXPECT_FLOAT_EQ (getParameter (processor, "width"), 1.7f);
        }
        // Checks the normalized values the host sees: none may be NaN or infinite after any input.
        for (auto* parameter : processor.getParameters())
            EXPECT_TRUE (std::isfinite (parameter->getValue())) << parameter->getName (64);

        const auto currentPattern = link.currentPatternIndex();
        EXPECT_GE (currentPattern, 0);
        EXPECT_LT (currentPattern, 12);
        const auto pending = link.pendingPatternNumber();
        // 0 means no switch is pending; otherwise the pending number is one-based, 1 to 12.
        EXPECT_TRUE (pending == 0 || (pending >= 1 && pending <= 12)) << pending;
        EXPECT_GE (link.paintTool(), 0);
        EXPECT_LE (link.paintTool(), 31);
        EXPECT_GE (link.paintPage(), 0);
        EXPECT_LE (link.paintPage(), 3);
        EXPECT_GE (link.pointMode(), 0);
        EXPECT_LE (link.pointMode(), 8);
        EXPECT_GE (link.patternChannel(), -1);
        EXPECT_LE (link.patternChannel(), 16);
        EXPECT_GE (link.retriggerChannel(), -1);
        EXPECT_LE (link.retriggerChannel(), 16);
        EXPECT_GE (link.outputControllerChannel(), 0);
        EXPECT_LE (link.outputControllerChannel(), 15);
        EXPECT_GE (link.outputController(), 0);
        EXPECT_LE (link.outputController(), 128);
        EXPECT_GE (link.hitNoteOutput(), 0);
        EXPECT_LE (link.hitNoteOutput(), 128);
        EXPECT_GE (processor.getCurrentProgram(), 0);
        EXPECT_LT (processor.getCurrentProgram(), 11);
        // Covers both the reverb and the send halves of the bank: 24 patterns.
        for (int index = 0; index < 2 * VelmorAudioProcessor::numBankPatterns; ++index)
            for (const auto& point : link.bankPattern (index).getPointsCopy())
            {
                EXPECT_TRUE (std::isfinite (point.x) && std::isfinite (point.y) && std::isfinite (point.tension));
                EXPECT_GE (point.type, 0);
                EXPECT_LE (point.type, 8);
            }
        for (const auto& cell : link.sequencer().getCells())
        {
            EXPECT_GE ((int) cell.shape, 1);
            EXPECT_LE ((int) cell.shape, 7);
            EXPECT_GE (cell.paintIndex, 0);
            EXPECT_LE (cell.paintIndex, 31);
        }

        EXPECT_TRUE (allFinite (render (processor, 8, 1)));
    }
}

// Values outside their ranges are limited to the nearest end. currpattern 40 becomes pending 12,
// paintTool 99 becomes 31, triggerChn -40 becomes -1 and outputCCChan 99 becomes 15. The one cell
// comes back with paint index 31.
TEST_F (VelmorAudioProcessorState, OutOfRangeIndexesAreClampedToTheirEnds)
{
    VelmorAudioProcessor processor;
    auto xml = readDocument (getState (processor));
    xml->setAttribute ("currpattern", 40);
    xml->setAttribute ("paintTool", 99);
    xml->setAttribute ("triggerChn", -40);
    xml->setAttribute ("outputCCChan", 99);
    xml->setAttribute ("seqcells", "6 6 99 0 0 0.5 0 1 0 0 0\n");
    setState (processor, wrapDocument (*xml));
    dispatchMessages();

    auto& link = processor.editorLink();
    EXPECT_EQ (link.pendingPatternNumber(), 12);
    EXPECT_EQ (link.paintTool(), 31);
    EXPECT_EQ (link.patternChannel(), -1);
    EXPECT_EQ (link.outputControllerChannel(), 15);
    ASSERT_EQ (link.sequencer().getCells().size(), 1u);
    EXPECT_EQ (link.sequencer().getCells()[0].paintIndex, 31);
}

// A NaN parameter value is skipped, so drywet keeps its current 0.3 rather than the 0.6 of the
// saved state. Valid entries such as width 1.2 in the same document are still applied.
TEST_F (VelmorAudioProcessorState, NonFiniteParameterValuesAreIgnored)
{
    VelmorAudioProcessor processor;
    setParameter (processor, "drywet", 0.6f);
    setParameter (processor, "width", 1.7f);
    auto xml = readDocument (getState (processor));
    for (auto* param : xml->getChildElement (0)->getChildIterator())
    {
        if (param->getStringAttribute ("id") == "drywet")
            param->setAttribute ("value", "nan");
        if (param->getStringAttribute ("id") == "width")
            param->setAttribute ("value", "1.2");
    }

    setParameter (processor, "drywet", 0.3f);
    setState (processor, wrapDocument (*xml));
    EXPECT_FLOAT_EQ (getParameter (processor, "drywet"), 0.3f) << "the current value stays";
    EXPECT_FLOAT_EQ (getParameter (processor, "width"), 1.2f);
}

// A restore on a host thread applies the flags at once. The cells, and the clearing of undo
// histories, wait for handlePendingRequests. Meanwhile a state read on another thread already
// returns the restored document byte for byte.
TEST_F (VelmorAudioProcessorState, RestoreOnAnotherThreadLeavesTheSequencerToTheMessageThread)
{
    VelmorAudioProcessor source;
    velmortest::paintSequencerStep (source.editorLink(), 10.0);
    velmortest::paintSequencerStep (source.editorLink(), 300.0);
    source.editorLink().setAlwaysPlaying (true);
    const auto state = getState (source);

    VelmorAudioProcessor processor;
    auto& link = processor.editorLink();
    // Gives bank pattern 0 an undo step, so the test can see when the restore clears it.
    link.commitEdit (link.shownPattern());
    std::thread host ([&] { setState (processor, state); });
    host.join();

    EXPECT_TRUE (link.alwaysPlaying()) << "flags are restored at once";
    EXPECT_TRUE (link.sequencer().getCells().empty()) << "cells wait for the message thread";
    EXPECT_FALSE (link.bankPattern (0).getUndoSteps().empty());

    // Read on another thread meanwhile, the state already holds the restored cells.
    juce::MemoryBlock readOnHost;
    std::thread reader ([&] { processor.getStateInformation (readOnHost); });
    reader.join();
    EXPECT_EQ (readOnHost, state);

    // Runs the deferred part of the restore on the message thread: the cells arrive and the undo
    // history is cleared.
    processor.handlePendingRequests();
    EXPECT_EQ (link.sequencer().getCells().size(), 2u);
    EXPECT_TRUE (link.bankPattern (0).getUndoSteps().empty());
    EXPECT_EQ (getState (processor), state);
}

TEST_F (VelmorAudioProcessorState, StateReadsOnOtherThreadsHoldTheLatestCellsWithoutTheMessageThread)
{
    // A state read copies the cells; then the user paints a cell in the sequencer, and the
    // message thread stays busy (here: waiting for the readers) while two host threads read
    // the state at once. Both documents hold the painted cell: a read that waited for the
    // message thread would give up after a while and save the cells of the first read. How long
    // the reads take is left to the benchmarks; on a loaded machine it says nothing.
    VelmorAudioProcessor processor;
    auto& link = processor.editorLink();
    link.setEditModeAsync (3);
    ASSERT_TRUE (waitUntil ([&] { return link.editMode() == 3; }));
    // A first read, so the painted cell afterwards is a change after a read.
    getState (processor);
    velmortest::paintSequencerStep (link, 10.0);
    ASSERT_FALSE (link.sequencer().getCells().empty());
    // The expected text comes from the sequencer itself, so the check needs no knowledge of the
    // cell format.
    const auto expected = cellsToText (link.sequencer().getCells());

    juce::MemoryBlock read[2];
    std::thread readers[] = { std::thread ([&] { processor.getStateInformation (read[0]); }),
                              std::thread ([&] { processor.getStateInformation (read[1]); }) };
    for (auto& reader : readers)
        reader.join();

    for (const auto& state : read)
    {
        const auto document = readDocument (state);
        ASSERT_NE (document, nullptr);
        EXPECT_EQ (document->getStringAttribute ("seqcells"), expected);
    }
}

// Restoring a state, even the processor's own, puts the edit mode back to 0 once the posted
// messages run, which closes the sequencer.
TEST_F (VelmorAudioProcessorState, RestoreSetsTheEditModeBackToPatternEditing)
{
    VelmorAudioProcessor processor;
    auto& link = processor.editorLink();
    link.setEditModeAsync (3);
    ASSERT_TRUE (waitUntil ([&] { return link.editMode() == 3; }));
    setState (processor, getState (processor));
    dispatchMessages();
    EXPECT_EQ (link.editMode(), 0);
    EXPECT_FALSE (link.sequencer().isActive());
}

// A restore on the host's thread finds the sequencer closed; the user enters sequencer mode
// before the restore has written pattern 1 (here from a parameter listener the restore calls
// on its way, on this thread); the restore writes pattern 1 and queues a switch to it. Then
// the switch has the sequencer abandoned, or the edit-mode reset closes it: either way
// pattern 1 keeps the restored points, and the next saved state holds them.
TEST_F (VelmorAudioProcessorState, ASequencerOpenedDuringARestoreLeavesTheRestoredPatternAlone)
{
    // A listener that opens sequencer mode on the first change of its parameter. The restore calls
    // it on this thread while the restore is still in progress.
    struct OpensTheSequencer : juce::AudioProcessorValueTreeState::Listener
    {
        explicit OpensTheSequencer (VelmorAudioProcessor& p) : processor (p) {}
        void parameterChanged (const juce::String&, float) override
        {
            if (! opened)
                processor.setUIMode (3);
            opened = true;
        }
        VelmorAudioProcessor& processor;
        bool opened = false;
    };

    VelmorAudioProcessor source;
    auto& sourcePattern = source.editorLink().shownPattern();
    sourcePattern.clear();
    sourcePattern.insertPoint (0.2, 0.3, 0.0, (int) PointMode::Curve, true, false);
    sourcePattern.insertPoint (0.6, 0.8, 0.0, (int) PointMode::Curve, true, false);
    sourcePattern.buildSegments();
    // Moves "phase" off its default, so restoring this state changes the parameter and fires the
    // listener.
    setParameter (source, "phase", 0.25f);
    const auto state = getState (source);

    // Runs the same scenario twice: once with the queued switch handled before the edit-mode
    // reset, and once with the reset first.
    for (const auto switchFirst : { true, false })
    {
        SCOPED_TRACE (switchFirst ? "the switch abandons the edit" : "the mode reset closes it");
        VelmorAudioProcessor processor;
        processor.prepareToPlay (testSampleRate, testBlockSize);
        auto& link = processor.editorLink();
        // A painted step gives the sequencer content it could write into pattern 1 if it took over
        // the pattern.
        velmortest::paintSequencerStep (link, 10.0);

        OpensTheSequencer opener (processor);
        processor.parameters.addParameterListener ("phase", &opener);
        setState (processor, state);
        processor.parameters.removeParameterListener ("phase", &opener);
        ASSERT_TRUE (opener.opened);
        ASSERT_TRUE (link.sequencer().isActive());
        const auto restored = pointsToText (link.bankPattern (0).getPointsCopy());
        ASSERT_EQ (link.bankPattern (0).getNumPoints(), 2u);

        // One block performs the queued switch and handlePendingRequests handles what it posted.
        // Otherwise the dispatch below runs the edit-mode reset first.
        if (switchFirst)
        {
            render (processor, 1, 1);
            processor.handlePendingRequests();
        }
        dispatchMessages();
        processor.handlePendingRequests();
        render (processor, 1, 1);

        EXPECT_FALSE (link.sequencer().isActive());
        EXPECT_EQ (pointsToText (link.bankPattern (0).getPointsCopy()), restored);
        EXPECT_EQ (readDocument (getState (processor))->getStringAttribute ("pattern0"), restored);
    }
}

} // namespace

namespace
{

// A document whose reverb and send patterns are flat at levels of their own: reverb pattern
// i + 1 at 0.05 + 0.07 i (send at 0.9 minus that), and the "reverb" and "send" parameters
// at the levels of pattern `current`, as a saved session has them.
juce::MemoryBlock flatPatternsDocument (VelmorAudioProcessor& blank, int current, double offset)
{
    // Each pattern holds two points, at x 0 and x 0.5, with the same y, so its level is 1 minus
    // that y. Bank index i is pattern i + 1, so the parameters take the level of current - 1. For
    // example, current 3 with offset 0 gives reverb 0.05 + 0.07 × 2 = 0.19 and send 0.71.
    auto xml = readDocument (getState (blank));
    auto level = [offset] (int i) { return 0.05 + 0.07 * i + offset; };
    for (int i = 0; i < VelmorAudioProcessor::numBankPatterns; ++i)
    {
        // Five numbers per point: x, y, tension 0, type 1, clear tails off.
        auto flat = [] (double y) { return formatPatternNumber (0.0) + " " + formatPatternNumber (y) + " 0 1 0 0.5 "
                                           + formatPatternNumber (y) + " 0 1 0 "; };
        xml->setAttribute ("pattern" + juce::String (i), flat (1.0 - level (i)));
        xml->setAttribute ("sendpattern" + juce::String (i), flat (1.0 - (0.9 - level (i))));
    }
    xml->setAttribute ("currpattern", current);
    for (auto* param : xml->getChildElement (0)->getChildIterator())
    {
        if (param->getStringAttribute ("id") == "reverb")
            param->setAttribute ("value", level (current - 1));
        if (param->getStringAttribute ("id") == "send")
            param->setAttribute ("value", 0.9 - level (current - 1));
    }
    return wrapDocument (*xml);
}

} // namespace

TEST_F (VelmorAudioProcessorState, RestoresWhileTheAudioRunsKeepTheirLevels)
{
    // Blocks run back to back on a thread of their own, as a host renders offline, while
    // restores alternate between two documents: A on pattern 3, B on pattern 8, every pattern
    // of B 0.02 above its namesake in A. After each restore has switched, "reverb", "send"
    // and the current patterns must hold the document's levels (0.19 and 0.71 for A, 0.56 and
    // 0.34 for B): never the level of a pattern the document replaced.
    VelmorAudioProcessor blank;
    // Both documents are built from a blank instance, so they differ only in their levels and
    // currpattern.
    const juce::MemoryBlock documents[] = { flatPatternsDocument (blank, 3, 0.0), flatPatternsDocument (blank, 8, 0.02) };
    // The expected reverb levels: 0.19 for pattern 3 of A, and 0.05 + 0.49 + 0.02 = 0.56 for
    // pattern 8 of B.
    const double reverbLevels[] = { 0.05 + 0.07 * 2, 0.05 + 0.07 * 7 + 0.02 };

    VelmorAudioProcessor processor;
    auto& link = processor.editorLink();
    // Blocks of 64 samples keep the audio thread cycling quickly, so restores overlap many blocks.
    processor.prepareToPlay (testSampleRate, 64);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    // Runs blocks without pause until stopped, counting each one, so the main thread can wait for
    // a given number of blocks.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (processor.getTotalNumInputChannels(), 64);
        juce::MidiBuffer midi;
        while (! stop)
        {
            block.clear();
            midi.clear();
            processor.processBlock (block, midi);
            ++blocks;
        }
    });

    // Counts failing restores instead of asserting each one, so a single message reports how many
    // of the 200 ended wrong.
    int wrong = 0;
    for (int restore = 0; restore < 200; ++restore)
    {
        const auto& document = documents[restore % 2];
        setState (processor, document);
        // Until the switch has happened and the hold of the levels (5 blocks) is over.
        while (link.pendingPatternNumber() != 0)
            std::this_thread::yield();
        // Waits for eight more blocks after the switch, longer than the five-block hold of the
        // levels.
        for (const auto start = blocks.load(); blocks.load() < start + 8;)
            std::this_thread::yield();
        // Handles whatever the restore or the switch posted before the levels are read.
        processor.handlePendingRequests();

        // All four must match: both parameters, and the average level of the current reverb and
        // send bank patterns.
        const auto reverb = reverbLevels[restore % 2], send = 0.9 - reverb;
        const auto ok = std::abs (getParameter (processor, "reverb") - reverb) < 1e-6
                        && std::abs (getParameter (processor, "send") - send) < 1e-6
                        && std::abs (link.bankPattern (link.currentPatternIndex()).getAverageLevel() - reverb) < 1e-6
                        && std::abs (link.bankPattern (12 + link.currentPatternIndex()).getAverageLevel() - send) < 1e-6;
        wrong += ok ? 0 : 1;
    }
    // Stopping and joining before the expectation means the audio thread never outlives the
    // processor.
    stop = true;
    audio.join();
    EXPECT_EQ (wrong, 0) << "restores that ended on another level than their document's";
}

// The host thread restores 20 times while this thread keeps recording edits of the shown pattern.
// Each restore swaps in 2000 points. The pattern must end with the 2000 restored points once the
// pending requests are handled.
TEST_F (VelmorAudioProcessorState, UndoStepsReadThePointsWhileAHostThreadRestoresThem)
{
    // The editor records an edit of the shown pattern while the host restores states on its
    // own thread, each rewriting that pattern's 2000 points. The undo step compares and copies
    // the points under the pattern's lock; read without it they could be freed mid-copy.
    VelmorAudioProcessor source;
    auto& drawn = source.editorLink().shownPattern();
    drawn.clear();
    // The x values rise in steps of 1/2000, and the y values cycle through sevenths.
    for (int i = 0; i < 2000; ++i)
        drawn.insertPoint (i / 2000.0, (i % 7) / 7.0, 0.0, (int) PointMode::Curve, false, false);
    drawn.buildSegments();
    const auto state = getState (source);

    VelmorAudioProcessor processor;
    auto& link = processor.editorLink();
    std::atomic<int> restores { 0 };
    std::thread host ([&]
    {
        for (; restores < 20; ++restores)
            setState (processor, state);
    });
    // A three-point "before" list, compared with whatever the shown pattern holds at that moment.
    const std::vector<PatternPoint> before (3);
    while (restores < 20)
        link.recordEdit (link.shownPattern(), before);
    host.join();
    processor.handlePendingRequests();
    EXPECT_EQ (link.bankPattern (0).getNumPoints(), 2000u);
}

TEST_F (VelmorAudioProcessorState, RestoringManyPointsTakesNoLockPerPoint)
{
    // 100000 points in one pattern: the restore replaces the points in one step (sorted by
    // nothing but the document's order) instead of inserting them one by one, each under the
    // pattern's lock and each searched for among the others.
    std::string text;
    // The x values rise from 0 in steps of 1/100000, so the document's order is already sorted.
    for (int i = 0; i < 100000; ++i)
        text += formatPatternNumber (i / 100000.0).toStdString() + " 0.5 0 1 0 ";
    VelmorAudioProcessor processor;
    auto xml = readDocument (getState (processor));
    xml->setAttribute ("pattern4", juce::String (text));
    const auto state = wrapDocument (*xml);

    // Locks are counted only around the restore itself, not around building the document.
    size_t locks = 0;
    {
        const allocation_test::ScopedAllocationCounter counter;
        setState (processor, state);
        locks = counter.locks();
    }
    EXPECT_EQ (processor.editorLink().bankPattern (4).getNumPoints(), 100000u);
    // Fewer than 5000 locks for 100000 points: at most one lock per 20 points, far below one per
    // point.
    EXPECT_LT (locks, 5000u);
}
