#pragma once

#include "common/controls/CustomLookAndFeel.h"
#include "common/controls/ParameterWrite.h"
#include "common/controls/Rotary.h"
#include "common/controls/ValueText.h"
#include "common/dsp/EQBandModes.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

// One item of a band's mode menu: its id, its text and the "_mode" choice it writes.
struct EQMenuItem
{
    static constexpr int selectedBand = -1;

    int id;
    const char* text;
    int mode;
    // The band whose mode the EQ panel's menu writes (0..3), or selectedBand. The display's
    // menu always writes the band it was opened for.
    int band = selectedBand;
};

// An item of a menu as it is shown.
struct EQMenuEntry
{
    int id;
    juce::String text;
    bool ticked;
};

// Shows entries as a popup menu below-right of screenPoint; the result goes to onResult
// (0 when dismissed) once the menu closes, if target still exists then.
void showEQMenu (const std::vector<EQMenuEntry>& entries, juce::Component& target, juce::Point<int> screenPoint,
                 std::function<void (int menuID)> onResult);

// The items of the mode menus of a four-band EQ, by band.
struct EQMenu
{
    std::vector<EQMenuItem> firstBand, middleBands, lastBand;
    // The id of the "Bypass" item that ends the menu; 0 for a menu without one.
    int bypassID = 0;

    const std::vector<EQMenuItem>& itemsFor (int band) const;
    // The item with this id in any band's list, or nullptr.
    const EQMenuItem* find (int id) const;
};

// Where a display finds the processor's analyser ring. The audio thread writes the samples and
// the position and then sets its new-audio flag, which the display takes through takeNewAudio.
struct AnalyserFeed
{
    const std::atomic<float>* ring = nullptr;
    int ringSize = 0;
    // The next position the audio thread writes (a running count or an index; taken modulo ringSize).
    std::function<juce::uint64()> writePosition;
    // Whether the audio thread wrote since the last call; empty means never.
    std::function<bool()> takeNewAudio;
    // Whether the display analyses and draws the spectrum at all; empty means always.
    std::function<bool()> isEnabled;
};

// How an EQ display draws itself; the defaults are Velmor's.
struct EQDisplayLook
{
    float plotInset = 2.0f;
    float handleSize = 12.0f;
    // The gain grid's labels from the top line down, the 0 dB line left out.
    std::array<const char*, 6> gainLabels { "+18", "+12", "+6", "-6", "-12", "-18" };
    juce::Colour spectrumFill = juce::Colour (CustomLookAndFeel::velmorAccentArgb).withAlpha ((juce::uint8) 0x80);
    // The strip over the spectrum's bottom edge, and the band numbers in the handles.
    juce::Colour baseColour { CustomLookAndFeel::panelBackgroundArgb };
    float bandNumberFontHeight = 12.0f;
    // Draws the frame around the plot area; empty draws a 1-px outline on the component's edge.
    std::function<void (juce::Graphics&, juce::Rectangle<float> plotArea)> drawFrame;
};

// Everything that makes one of a plug-in's four-band EQs: the parameters it edits, the filter
// type of each mode, the menus, the analyser ring, the knobs and the look. The EQ panel and its
// display are built from it; a plug-in's EQs differ only in what they put here. The defaults
// are Velmor's post EQ.
//
// Band N (1..4) of the EQ owns the parameters prefix + "eq_band" + N + "_freq" (Hz), "_q",
// "_gain" (dB), "_mode" (a choice read through modes) and "_bypass" (bool).
struct EQSetup
{
    static constexpr int numBands = EQBandModes::numBands;

    // How the display keeps its response curve current.
    enum class CurveUpdate
    {
        onEveryPaint,       // recomputed by every paint
        onParameterChange   // recomputed when one of the band parameters or the size changes
    };

    struct Knobs
    {
        ValueFormat frequency, q, gain;
        juce::Colour arc;
        float raise;
    };

    explicit EQSetup (juce::AudioProcessorValueTreeState& tree) : parameters (tree) {}

    juce::AudioProcessorValueTreeState& parameters;
    int eqIndex = 0;
    juce::String prefix;
    EQBandModes modes = velmorEQBandModes;
    EQMenu panelMenu, displayMenu;
    // The panel's menu ticks the item of the band's current type; when no item has that type,
    // the item of this type is ticked instead (Off: none).
    SVF::EQType panelMenuFallbackTick = SVF::Off;
    // The parameters whose changes refresh the panel (its band icon and captions).
    std::vector<juce::String> panelRefreshParameters;
    Knobs knobs { ValueFormat::hertz, ValueFormat::oneDecimal, ValueFormat::decibels,
                  juce::Colour (CustomLookAndFeel::velmorAccentArgb), Rotary::velmorKnobRaise };
    // The vertical slider beside the display, or empty for none.
    juce::String decayRateParameterID;
    AnalyserFeed analyser;
    EQDisplayLook look;
    CurveUpdate curveUpdate = CurveUpdate::onEveryPaint;

    juce::String bandParameterID (int band, const char* suffix) const;
};

// The five parameters of one band, looked up once.
struct EQBandParameters
{
    // std::invalid_argument when the tree lacks one of them.
    EQBandParameters (const EQSetup& setup, int band);

    int modeIndex() const { return (int) plainValueOf (mode); }
    bool isBypassed() const { return plainValueOf (bypass) != 0.0f; }

    juce::RangedAudioParameter &frequency, &q, &gain, &mode, &bypass;
};
