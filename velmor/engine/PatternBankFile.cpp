/*
 * Saves the reverb and send pattern banks to a text file, loads them back, and runs the
 * asynchronous file dialogs around both. Writing turns each pattern's points into one line, reverb
 * patterns first and then send patterns. It then adds a CLEARTAILS section of pattern-index and
 * position pairs for the flagged reverb points. Reading splits the text into lines, replaces each
 * pattern's points from its line in the same order, and then sets the listed flags. The dialog
 * functions keep the chooser and the result box in holders passed by reference, and their
 * callbacks do the write or read.
 */
#include "velmor/engine/PatternBankFile.h"

#include "velmor/engine/PatternTexts.h"

namespace
{
const char* const clearTailsKeyword = "CLEARTAILS";
const char* const filePattern = "*.12pat";

// Lines split at line feeds; text after the last line feed is a line only when it holds
// something, so a file's final line ending adds no empty line.
std::vector<std::string> splitLines (const juce::String& text)
{
    // Works on the UTF-8 text and splits only at '\n', so "a\nb\n" gives two lines while "a\n\nb"
    // keeps the empty middle line.
    const auto utf8 = text.toStdString();
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;)
    {
        const auto end = utf8.find ('\n', start);
        if (end == std::string::npos)
        {
            if (start < utf8.size())
                lines.push_back (utf8.substr (start));
            return lines;
        }
        lines.push_back (utf8.substr (start, end - start));
        start = end + 1;
    }
}

// Asks the reader for points until it fails; a result that is neither ok nor failed skips that
// entry without ending the line. The pattern's history is dropped along with its old points.
void applyPatternLine (const std::string& line, Pattern& pattern, const PatternTensionSettings& settings)
{
    using Result = PatternTextReader::Result;
    pattern.clear();
    pattern.clearHistory();

    PatternTextReader reader (line);
    std::vector<PatternPoint> points;
    for (;;)
    {
        PatternPoint p;
        const auto r = reader.readPointValues (p);
        if (r == Result::failed)
            break;
        if (r == Result::ok)
            points.push_back (p);
    }
    pattern.setPoints (std::move (points));

    // Tension is set before the segments are built, so the rebuilt curve uses the import's
    // settings.
    pattern.setTension (settings.tension, settings.tensionAttack, settings.tensionRelease, settings.dualTension);
    pattern.buildSegments();
}

juce::File exportStartFolder()
{
   #if JUCE_WINDOWS
    return juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory);
   #else
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
   #endif
}

juce::File importStartFolder()
{
   #if JUCE_WINDOWS
    return {};
   #else
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
   #endif
}
} // namespace

// Only reverb points are flagged in the output: each pair is pattern->index and the point's
// position within its pattern, and the reader looks that index up in reverbBank.
juce::String patternBankToText (const PatternBank& reverbBank, const PatternBank& sendBank)
{
    juce::String text, flagged;

    for (const auto& pattern : reverbBank)
    {
        const auto points = pattern->getPointsCopy();
        for (size_t i = 0; i < points.size(); ++i)
            if (points[i].clearTails)
                flagged << pattern->index << " " << (int) i << " ";
        // Every pattern writes exactly one line, even an empty one, so the reader can match lines
        // to patterns by order alone.
        text << paintPointsToText (points) << "\n";
    }

    for (const auto& pattern : sendBank)
        text << paintPointsToText (pattern->getPointsCopy()) << "\n";

    if (flagged.isNotEmpty())
        text << clearTailsKeyword << "\n" << flagged << "\n";

    return text;
}

void applyPatternBankText (const juce::String& text, const PatternBank& reverbBank, const PatternBank& sendBank,
                           const PatternTensionSettings& settings)
{
    const auto lines = splitLines (text);
    size_t next = 0;

    // Lines are used in bank order. When there are fewer lines than patterns, the remaining
    // patterns keep their points, and next stops at the first line past the last one used.
    for (auto* bank : { &reverbBank, &sendBank })
        for (auto& pattern : *bank)
            if (next < lines.size())
                applyPatternLine (lines[next++], *pattern, settings);

    // The section must follow the used lines directly, with its keyword as a prefix of lines[next]
    // and its pairs on the next line. Otherwise no flag is set. rfind at position 0 acts as a
    // starts-with test.
    if (next + 1 >= lines.size() || lines[next].rfind (clearTailsKeyword, 0) != 0)
        return;

    using Result = PatternTextReader::Result;
    PatternTextReader reader (lines[next + 1]);
    for (;;)
    {
        int patternIndex = 0, position = 0;
        // Pairs are read until either number fails. An index outside 0..patternsPerBank-1 is
        // skipped without ending the loop.
        if (reader.readInt (patternIndex) != Result::ok || reader.readInt (position) != Result::ok)
            break;
        if (patternIndex < 0 || patternIndex >= patternsPerBank)
            continue;

        auto& pattern = *reverbBank[(size_t) patternIndex];
        pattern.setClearTails (position, true);
        pattern.buildSegments();
    }
}

bool writePatternBankFile (const juce::File& file, const PatternBank& reverbBank, const PatternBank& sendBank)
{
    // Writes the text as 8-bit text with no byte-order mark, and writes each line feed as CR LF.
    return file.replaceWithText (patternBankToText (reverbBank, sendBank), false, false, "\r\n");
}

bool readPatternBankFile (const juce::File& file, const PatternBank& reverbBank, const PatternBank& sendBank,
                          const PatternTensionSettings& settings)
{
    if (! file.existsAsFile() || file.getSize() > maxPatternBankFileBytes)
        return false;

    applyPatternBankText (file.loadFileAsString(), reverbBank, sendBank, settings);
    return true;
}

juce::MessageBoxOptions makeExportResultOptions (bool written, const juce::File& file)
{
    return juce::MessageBoxOptions()
        .withIconType (written ? juce::MessageBoxIconType::InfoIcon : juce::MessageBoxIconType::WarningIcon)
        .withTitle (written ? "Export Successful" : "Export Failed")
        .withMessage ((written ? "Patterns exported successfully to:\n" : "Failed to write pattern file:\n")
                      + file.getFullPathName())
        .withButton ("OK");
}

void writePatternFile (const juce::FileChooser& chooser, const PatternBank& reverbBank, const PatternBank& sendBank,
                       std::unique_ptr<juce::AlertWindow>& messageBoxHolder)
{
    const auto file = chooser.getResult();
    // A cancelled dialog gives back an empty file, so nothing is written and no box is shown.
    if (file.getFullPathName().isEmpty())
        return;

    const auto options = makeExportResultOptions (writePatternBankFile (file, reverbBank, sendBank), file);
    // The box is an AlertWindow owned by messageBoxHolder. enterModalState is told not to delete
    // it when dismissed, so the holder stays its owner. Its one button returns 1.
    messageBoxHolder = std::make_unique<juce::AlertWindow> (options.getTitle(), options.getMessage(),
                                                            options.getIconType());
    messageBoxHolder->addButton (options.getButtonText (0), 1);
    messageBoxHolder->enterModalState (true, nullptr, false);
}

void readPatternFile (const juce::FileChooser& chooser, std::unique_ptr<juce::FileChooser>& chooserHolder,
                      const PatternBank& reverbBank, const PatternBank& sendBank, const PatternTensionSettings& settings)
{
    const auto results = chooser.getResults();
    if (! results.isEmpty() && results[0].getFullPathName().isNotEmpty())
        readPatternBankFile (results[0], reverbBank, sendBank, settings);

    // The framework touches nothing of the dialog after its callback returns.
    chooserHolder.reset();
}

void showExportPatternsDialog (std::unique_ptr<juce::FileChooser>& chooserHolder,
                               std::unique_ptr<juce::AlertWindow>& messageBoxHolder,
                               const PatternBank& reverbBank, const PatternBank& sendBank)
{
    // The chooser must live until its callback runs, so it is kept in chooserHolder. A new dialog
    // replaces any chooser already there.
    chooserHolder = std::make_unique<juce::FileChooser> ("Export Patterns to a file", exportStartFolder(), filePattern);
    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting;
    chooserHolder->launchAsync (flags, [&reverbBank, &sendBank, &messageBoxHolder] (const juce::FileChooser& chooser)
                                { writePatternFile (chooser, reverbBank, sendBank, messageBoxHolder); });
}

void showImportPatternsDialog (std::unique_ptr<juce::FileChooser>& chooserHolder,
                               const PatternBank& reverbBank, const PatternBank& sendBank, PatternTensionSettings settings)
{
    chooserHolder = std::make_unique<juce::FileChooser> ("Import Patterns from a file", importStartFolder(), filePattern);
    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    // settings is copied into the callback, so the tensions in force when the dialog opened are
    // the ones applied on import.
    chooserHolder->launchAsync (flags, [&chooserHolder, &reverbBank, &sendBank, settings] (const juce::FileChooser& chooser)
                                { readPatternFile (chooser, chooserHolder, reverbBank, sendBank, settings); });
}
