#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class EditorLink;

// The three-bar button in the window's top right corner and its main menu: window scale, MIDI
// and CV outputs, trigger channels, audio-trigger and dual-mode options, edits of the shown
// pattern (or of the sequencer's cells while they are edited), shape presets, the factory
// programs, pattern bank import and export, and the About overlay.
//
// The menu is built afresh from the processor's state each time it opens, so its ticks and
// texts show that moment. Message thread only. Jobs that load programs, open dialogs or
// rebuild every pattern run after the menu has closed, each dropped when the button is gone.
class SettingsButton : public juce::Component
{
public:
    // Item ids; a range's first id stands for its first choice.
    enum MenuId
    {
        scaleFirst = 1,              // 1..5: 100 % .. 200 %
        patternTriggerOff = 10,      // 11..26: channels 1..16
        patternTriggerAny = 27,
        dualSmoothId = 30,
        dualTensionId = 31,
        ignoreHitsWhilePlayingId = 32,
        clearId = 52,                // "Reset" of the sequencer's cells while they are edited
        copyId = 53,
        pasteId = 54,
        invertId = 55,
        reverseId = 56,
        doubleId = 57,
        sineId = 100,
        triangleId = 101,
        randomId = 102,
        initId = 110,
        programFirst = 111,          // 111..120: factory programs 1..10
        restorePaintPatternsId = 150,
        outputCCOff = 300,           // 301..428: controllers 0..127
        outputCCChannelFirst = 450,  // 450..465: channels 1..16
        audioTriggerNoteOff = 500,   // 501..628: notes 0..127
        outputCVId = 700,
        bipolarCCId = 701,
        aboutId = 1000,
        importPatternsId = 1001,
        exportPatternsId = 1002,
        midiTriggerOff = 2010,       // 2011..2026: channels 1..16
        midiTriggerAny = 2027
    };

    static constexpr juce::uint32 glyphArgb = 0xff9ca7ff;

    explicit SettingsButton (EditorLink& link);

    // Set by the window: apply the chosen scale, re-lay the window after a dual-mode
    // switch, show the About overlay, and before an item edits patterns or cells have the
    // pattern view end a gesture under way, so that its history step comes first.
    std::function<void()> onScaleChange, onDualModeChange, onAbout, beforeEdit;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    juce::PopupMenu buildMenu() const;
    void showMenu();
    // Runs the action of a chosen item; 0 (the menu dismissed) does nothing.
    void handleMenuResult (int chosenId);

    // "60 C4": the number, a space, the note name and the octave (middle C in octave 4).
    static juce::String midiNoteName (int noteNumber);

private:
    juce::PopupMenu buildOptionsMenu() const;
    juce::PopupMenu buildOutputMenu() const;
    juce::PopupMenu buildLoadMenu() const;
    bool isSequencing() const;

    void editPattern (int chosenId);
    void editSequencer (int chosenId);
    void applyShapePreset (int chosenId);
    static void call (const std::function<void()>& callback);

    EditorLink& link;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsButton)
};
