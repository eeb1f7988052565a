#pragma once

#include "velmor/engine/Pattern.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The ".12pat" bank file: the 12 reverb and 12 send patterns as CR LF lines of
// x, y, tension, type, then an optional CLEARTAILS section naming the flagged reverb points
// by pattern index and position. Export and import run on the message thread through
// asynchronous file dialogs.

struct PatternTensionSettings
{
    double tension = 0.0;
    double tensionAttack = 0.0;
    double tensionRelease = 0.0;
    bool dualTension = false;
};

// A bank file is a few kilobytes; anything past this is not one and is left unread.
constexpr juce::int64 maxPatternBankFileBytes = 4 * 1024 * 1024;

// The file's text with line feeds (the writer turns them into CR LF).
juce::String patternBankToText (const PatternBank& reverbBank, const PatternBank& sendBank);
// Replaces the patterns that have a line; the rest keep their points.
void applyPatternBankText (const juce::String& text, const PatternBank& reverbBank, const PatternBank& sendBank,
                           const PatternTensionSettings& settings);

bool writePatternBankFile (const juce::File& file, const PatternBank& reverbBank, const PatternBank& sendBank);
// Does nothing (and returns false) for a missing file, a folder or an oversized file.
bool readPatternBankFile (const juce::File& file, const PatternBank& reverbBank, const PatternBank& sendBank,
                          const PatternTensionSettings& settings);

// The export result box's options: "Export Successful" or "Export Failed" with the path.
juce::MessageBoxOptions makeExportResultOptions (bool written, const juce::File& file);

// Dialog results. writePatternFile writes the chosen file and shows the result box in
// messageBoxHolder (replacing any earlier one); readPatternFile imports and then releases
// the dialog held by chooserHolder.
void writePatternFile (const juce::FileChooser& chooser, const PatternBank& reverbBank, const PatternBank& sendBank,
                       std::unique_ptr<juce::AlertWindow>& messageBoxHolder);
void readPatternFile (const juce::FileChooser& chooser, std::unique_ptr<juce::FileChooser>& chooserHolder,
                      const PatternBank& reverbBank, const PatternBank& sendBank, const PatternTensionSettings& settings);

// The holders and banks belong to the processor and outlive the dialogs it holds.
void showExportPatternsDialog (std::unique_ptr<juce::FileChooser>& chooserHolder,
                               std::unique_ptr<juce::AlertWindow>& messageBoxHolder,
                               const PatternBank& reverbBank, const PatternBank& sendBank);
void showImportPatternsDialog (std::unique_ptr<juce::FileChooser>& chooserHolder,
                               const PatternBank& reverbBank, const PatternBank& sendBank, PatternTensionSettings settings);
