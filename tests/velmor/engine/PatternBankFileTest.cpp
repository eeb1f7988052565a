/*
 * Tests reading and writing pattern bank text files. A fixture holds a reverb bank and a send bank
 * of patterns; the tests save them with writePatternBankFile or patternBankToText, and load them
 * back with readPatternBankFile or applyPatternBankText, which also take tension settings. They
 * cover the exact CR LF output, round trips with and without a CLEARTAILS section, short and
 * malformed text, values held in range, files that are missing, too large or not writable, and the
 * export result dialog texts. Each test builds its own Banks and deletes the temp files it writes.
 */
#include "velmor/engine/PatternBankFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace
{

// Two banks of patternsPerBank patterns each; the constructor gives every pattern one point at (0,
// 0) with tension 0 and type 1, so a fresh Banks writes as all-default lines.
struct Banks
{
    Banks()
    {
        for (int i = 0; i < patternsPerBank; ++i)
        {
            reverb[(size_t) i] = std::make_unique<Pattern> (Pattern::reverbIndexBase + i);
            send[(size_t) i] = std::make_unique<Pattern> (Pattern::sendIndexBase + i);
            for (auto* p : { reverb[(size_t) i].get(), send[(size_t) i].get() })
            {
                // buildSegments follows every change to the points, here and in fillDistinct, so
                // the segments match the points before anything is written or compared.
                p->insertPoint (0.0, 0.0, 0.0, 1, false, false);
                p->buildSegments();
            }
        }
    }

    // Distinct content per pattern: i + 1 points, some flagged when asked.
    void fillDistinct (bool withClearTails)
    {
        for (int i = 0; i < patternsPerBank; ++i)
        {
            for (auto* p : { reverb[(size_t) i].get(), send[(size_t) i].get() })
            {
                p->clear();
                // Pattern i gets i + 1 points, so every pattern differs in count. The clear-tails
                // flag goes only on odd k, and only in patterns whose index is below
                // patternsPerBank.
                for (int k = 0; k <= i; ++k)
                    p->insertPoint (k / 16.0, (i + k) % 7 / 8.0, (k % 3 - 1) * 0.25, k % 9, false,
                                    withClearTails && p->index < patternsPerBank && k % 2 == 1);
                p->buildSegments();
            }
        }
    }

    PatternBank reverb, send;
};

// Handed to every read and apply call; the round trip checks that the third value arrives as
// tensionRelease and the flag as dualTension.
const PatternTensionSettings settings { 0.1, 0.2, 0.3, true };

// Test processes run side by side: the process id keeps their files apart.
juce::File tempFile (const juce::String& name)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile (juce::String ((int) getpid()) + "-" + name);
}

void expectSameBanks (const Banks& a, const Banks& b)
{
    // Compares both banks pattern by pattern and point by point, on every field including
    // clearTails; a size mismatch ends the whole comparison at that pattern.
    for (auto [x, y] : { std::pair { &a.reverb, &b.reverb }, std::pair { &a.send, &b.send } })
    {
        for (size_t i = 0; i < (size_t) patternsPerBank; ++i)
        {
            const auto pa = (*x)[i]->getPointsCopy(), pb = (*y)[i]->getPointsCopy();
            ASSERT_EQ (pa.size(), pb.size()) << i;
            for (size_t k = 0; k < pa.size(); ++k)
            {
                EXPECT_EQ (pa[k].x, pb[k].x);
                EXPECT_EQ (pa[k].y, pb[k].y);
                EXPECT_EQ (pa[k].tension, pb[k].tension);
                EXPECT_EQ (pa[k].type, pb[k].type);
                EXPECT_EQ (pa[k].clearTails, pb[k].clearTails) << i << " " << k;
            }
        }
    }
}

TEST (PatternBankFile, DefaultBanksWriteTwentyFourLinesInCrLf)
{
    Banks banks;
    const auto file = tempFile ("velmor_default_banks.12pat");
    ASSERT_TRUE (writePatternBankFile (file, banks.reverb, banks.send));

    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    juce::String expected;
    // Each single default point becomes "0 0 0 1 " followed by CR LF, and with no flagged points
    // no CLEARTAILS section follows.
    for (int i = 0; i < 24; ++i)
        expected << "0 0 0 1 \r\n";
    EXPECT_EQ (bytes.toString(), expected);
    file.deleteFile();
}

TEST (PatternBankFile, BanksRoundTripWithAndWithoutClearTails)
{
    for (bool withClearTails : { false, true })
    {
        Banks written;
        written.fillDistinct (withClearTails);
        const auto file = tempFile ("velmor_roundtrip.12pat");
        ASSERT_TRUE (writePatternBankFile (file, written.reverb, written.send));
        // The CLEARTAILS section is written only when some point carries the flag.
        EXPECT_EQ (file.loadFileAsString().contains ("CLEARTAILS"), withClearTails);

        Banks read;
        ASSERT_TRUE (readPatternBankFile (file, read.reverb, read.send, settings));
        expectSameBanks (written, read);
        EXPECT_EQ (read.reverb[3]->tensionRelease.load(), 0.3);
        EXPECT_TRUE (read.send[3]->dualTension.load());
        file.deleteFile();
    }
}

TEST (PatternBankFile, ClearTailsSectionNamesPatternAndPosition)
{
    Banks banks;
    auto& pattern = *banks.reverb[5];
    pattern.clear();
    pattern.insertPoint (0.0, 0.0, 0.0, 1, false, false);
    pattern.insertPoint (0.25, 0.5, 0.0, 1, false, false);
    pattern.insertPoint (0.5, 1.0, 0.0, 1, false, true);
    // The text form ends lines with LF only; the section lists the pattern index 5 and the
    // zero-based point position 2, the third point.
    const auto text = patternBankToText (banks.reverb, banks.send);
    EXPECT_TRUE (text.endsWith ("0 0 0 1 \nCLEARTAILS\n5 2 \n"));
    // Points go on one line as groups of x, y, tension and type, in the order they were inserted.
    EXPECT_TRUE (text.contains ("\n0 0 0 1 0.25 0.5 0 1 0.5 1 0 1 \n"));
}

TEST (PatternBankFile, ShortFilesReplaceOnlyTheLinesTheyHave)
{
    Banks banks;
    banks.fillDistinct (false);
    const auto untouched = banks.reverb[3]->getPointsCopy();
    // Line one gives reverb[0] one point, the empty line two empties reverb[1], and line three's
    // lone 0.4 is an unfinished group, so it is dropped. Patterns past the last line keep what
    // fillDistinct gave them.
    applyPatternBankText ("0.5 0.5 0 1 \r\n\r\n0.1 0.2 0.3 2 0.4\r\n", banks.reverb, banks.send, settings);

    ASSERT_EQ (banks.reverb[0]->getPointsCopy().size(), 1u);
    EXPECT_EQ (banks.reverb[0]->getPointsCopy()[0].x, 0.5);
    EXPECT_TRUE (banks.reverb[1]->getPointsCopy().empty());
    EXPECT_EQ (banks.reverb[2]->getPointsCopy().size(), 1u); // the trailing partial group is dropped
    EXPECT_TRUE (pointsEqual (banks.reverb[3]->getPointsCopy(), untouched));
    EXPECT_EQ (banks.send[0]->getPointsCopy().size(), 1u);
    // Applied text leaves no undo step behind.
    EXPECT_EQ (banks.reverb[0]->getUndoSteps().size(), 0u);
}

TEST (PatternBankFile, MalformedLinesEmptyTheirPatternAtItsMeanLevel)
{
    Banks banks;
    auto& pattern = *banks.reverb[0];
    pattern.clear();
    pattern.insertPoint (0.0, 0.2, 0.0, 1, false, false);
    pattern.insertPoint (0.5, 0.6, 0.0, 1, false, false);
    pattern.createUndoPoint();

    applyPatternBankText ("garbage 1 2 3\n", banks.reverb, banks.send, settings);
    EXPECT_TRUE (pattern.getPointsCopy().empty());
    EXPECT_TRUE (pattern.getUndoSteps().empty());
    // The dropped points had y 0.2 and 0.6, so the emptied pattern sits flat at their mean 0.4 at
    // any position, here at 0.7.
    EXPECT_NEAR (pattern.getValueAt (0.7, false), 0.4, 1e-12);
}

TEST (PatternBankFile, ValuesAreBoundedAndBadPairsSkipped)
{
    Banks banks;
    // The group (5, -1e300, 7) is held to x 1, y 0 and tension 1, and the group holding nan is
    // skipped. In the CLEARTAILS pairs, the ones with pattern -1 and position -1 are ignored, (0,
    // 5) falls past the points, and reading stops at the first pair that does not parse, so "4 0"
    // after "x" is never used.
    juce::String text ("5 -1e300 7 1 nan 0 0 1 0.5 0.5 0 1 \n");
    for (int i = 1; i < 24; ++i)
        text << "0 0 0 1 0.5 1 0 1 \n";
    text << "CLEARTAILS\n-1 0 12 0 0 5 0 1 3 -1 2 0 x 4 0\n";
    applyPatternBankText (text, banks.reverb, banks.send, settings);

    const auto first = banks.reverb[0]->getPointsCopy();
    ASSERT_EQ (first.size(), 2u); // the group holding nan is dropped
    EXPECT_EQ (first[0].x, 1.0);
    EXPECT_EQ (first[0].y, 0.0);
    EXPECT_EQ (first[0].tension, 1.0);
    EXPECT_FALSE (first[0].clearTails); // pair (0, 5) is beyond its points
    EXPECT_TRUE (first[1].clearTails);  // pair (0, 1)
    EXPECT_TRUE (banks.reverb[2]->getPointsCopy()[0].clearTails);
    EXPECT_FALSE (banks.reverb[4]->getPointsCopy()[0].clearTails); // after the pair that does not parse
    // The flag reaches the segments.
    EXPECT_TRUE (banks.reverb[0]->getSegments()[2].clearTails);
}

TEST (PatternBankFile, MissingFoldersAndOversizedFilesChangeNothing)
{
    Banks banks;
    const auto before = banks.reverb[0]->getPointsCopy();

    EXPECT_FALSE (readPatternBankFile (tempFile ("velmor_no_such_file.12pat"), banks.reverb, banks.send, settings));
    EXPECT_FALSE (readPatternBankFile (juce::File::getSpecialLocation (juce::File::tempDirectory),
                                       banks.reverb, banks.send, settings));

    const auto huge = tempFile ("velmor_huge.12pat");
    {
        juce::FileOutputStream out (huge);
        out.setPosition (0);
        out.truncate();
        const juce::String line ("0.5 0.5 0 1 \r\n");
        // Lines are written until the position passes maxPatternBankFileBytes, so the file is just
        // over the limit and the read refuses it.
        while (out.getPosition() <= maxPatternBankFileBytes)
            out.writeText (line, false, false, nullptr);
    }
    EXPECT_FALSE (readPatternBankFile (huge, banks.reverb, banks.send, settings));
    huge.deleteFile();

    // None of the failed reads, whether a missing file, a folder or an oversized file, touched the
    // banks.
    EXPECT_TRUE (pointsEqual (banks.reverb[0]->getPointsCopy(), before));
}

TEST (PatternBankFile, ExportResultTexts)
{
    // The path is only used in the message text; nothing is written there.
    const juce::File file ("/tmp/velmor/banks.12pat");
    const auto written = makeExportResultOptions (true, file);
    EXPECT_EQ (written.getTitle(), "Export Successful");
    EXPECT_EQ (written.getMessage(), "Patterns exported successfully to:\n/tmp/velmor/banks.12pat");
    EXPECT_EQ (written.getIconType(), juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ (written.getNumButtons(), 1);
    EXPECT_EQ (written.getButtonText (0), "OK");

    const auto failed = makeExportResultOptions (false, file);
    EXPECT_EQ (failed.getTitle(), "Export Failed");
    EXPECT_EQ (failed.getMessage(), "Failed to write pattern file:\n/tmp/velmor/banks.12pat");
    EXPECT_EQ (failed.getIconType(), juce::MessageBoxIconType::WarningIcon);

    Banks banks;
    // A write into a folder that cannot be created under /proc reports failure rather than
    // throwing.
    EXPECT_FALSE (writePatternBankFile (juce::File ("/proc/velmor_cannot_write/banks.12pat"), banks.reverb, banks.send));
}

} // namespace
