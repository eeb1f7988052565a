#pragma once

#include "velmor/engine/ImpulseResponse.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <vector>

class EditorLink;

// The reshaped impulse response as a mirrored waveform (left channel up, right channel down)
// over its untrimmed length, with handles for the trims and the attack and decay fades, a
// reverse button, a menu that trims to a musical length, and a drop target for audio files.
//
// Threads: everything runs on the message thread except parameterChanged, which the host's
// automation calls on the audio thread. It only stores the cached values and raises a flag
// that the display's timer picks up, so it never touches the component or posts a message.
// The waveform is drawn from the engine's published response snapshot, never from channels
// a reload is rebuilding.
class IRDisplay : public juce::Component,
                  public juce::Timer,
                  public juce::AudioProcessorValueTreeState::Listener,
                  public juce::FileDragAndDropTarget
{
public:
    enum class Handle { none = 0, trimLeft = 1, trimRight = 2, attack = 3, decay = 4 };

    static constexpr int timerIntervalMs = 66;
    static constexpr int trimResetId = 99;

    IRDisplay (EditorLink& link, juce::AudioProcessorValueTreeState& parameters);
    ~IRDisplay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void timerCallback() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // The trim menu as it is shown; its answer goes to handleTrimMenuResult.
    static juce::PopupMenu buildTrimMenu();
    void showTrimMenu();
    void handleTrimMenuResult (int menuId);
    void toggleReverse();
    void updateWaveform();

    // A fraction of the untrimmed length as seconds with two decimals: "0.50s".
    juce::String formatHandleTime (float fraction) const;

    // The handle whose zone holds the point, zones tried in the order trim right, trim
    // left, decay, attack; none outside every zone.
    Handle handleAt (juce::Point<int> position) const;
    Handle getDraggedHandle() const noexcept { return draggedHandle; }
    bool isHovering() const noexcept { return hovering; }

    // The largest normalised magnitude per column of a response placed over its untrimmed
    // length; left.size() columns (right the same). Columns no sample reaches stay 0.
    static void measureColumns (const ImpulseResponse::Processed& response, std::vector<float>& left,
                                std::vector<float>& right);
    const std::vector<float>& getPeaksLeft() const noexcept { return peaksLeft; }
    const std::vector<float>& getPeaksRight() const noexcept { return peaksRight; }

private:
    // Pixel positions of the waveform area and the handle anchors for the present size and
    // values.
    struct Layout
    {
        int width = 0, height = 0; // of the waveform area, which starts at (8, 8)
        int trimLeftX = 0, trimRightX = 0, attackX = 0, decayX = 0;
    };

    Layout layout() const;
    juce::RangedAudioParameter& getDraggedParameter() const;
    void setPlainValue (const char* parameterID, float plainValue);
    void drawMarker (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour) const;
    void drawReverseIcon (juce::Graphics& g) const;
    void drawTrimLabel (juce::Graphics& g, const Layout& area) const;

    EditorLink& link;
    juce::AudioProcessorValueTreeState& parameters;
    std::atomic<float> attackValue { 0.0f }, decayValue { 0.0f }, trimLeftValue { 0.0f }, trimRightValue { 0.0f };
    std::atomic<bool> repaintPending { false };
    Handle draggedHandle = Handle::none;
    bool hovering = false;
    juce::Point<int> lastMousePosition;
    uint32_t lastIRVersion = 0;
    double shownLengthSeconds = 0.0;
    bool shownReversed = false;
    std::vector<float> peaksLeft, peaksRight;
    juce::TextButton reverseButton, trimMenuButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IRDisplay)
};
