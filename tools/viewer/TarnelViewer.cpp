// Opens Tarnel's editor in a real window, saves a screenshot of it and checks the colours the
// header, the preset box, the tabs, the knobs and the meters must show.
//
//   TarnelViewer <screenshot.png>
#include "Viewer.h"

#include "tarnel/editor/TarnelAudioProcessorEditor.h"
#include "tarnel/engine/TarnelAudioProcessor.h"

#include <stdexcept>

namespace
{

using viewer::PixelCheck;

std::vector<PixelCheck> checksFor (juce::AudioProcessorEditor& created)
{
    auto* tarnelEditor = dynamic_cast<TarnelAudioProcessorEditor*> (&created);
    if (tarnelEditor == nullptr)
        throw std::runtime_error ("the processor did not create Tarnel's editor");
    const auto& editor = *tarnelEditor;

    const auto inside = [&editor] (const juce::Component& child, int x, int y)
    { return editor.getLocalPoint (&child, juce::Point<int> (x, y)); };

    // The knob's body under its shade: 0x272727 darkened by 0x33 / 0xff = 0.2 gives 0x1f1f1f.
    const auto& knob = *editor.findKnob ("diff_amt");
    const auto knobCentre = knob.getKnobCentre().toInt();

    return {
        { "window background", { 5, 100 }, 0xff181818, 1 },
        // 0x26ff8080 over 0x181818: 0x18 + (channel - 0x18) x 38 / 255.
        { "header band", { 200, 20 }, 0xff3a2727, 2 },
        { "preset box", inside (editor.presetButton, 6, 12), 0xff101010, 2 },
        { "Mix tab on", inside (editor.mixTabButton, 2, 2), 0xffff8080, 2 },
        { "settings cog", { 122, 11 }, 0xffffffff, 8 },
        { "knob body", editor.getLocalPoint (&knob, knobCentre), 0xff1f1f1f, 2 },
        { "output meter box", inside (editor.meter, 2, 150), 0xff1b1b1b, 2 },
        { "duck meter box", inside (editor.duckMeter, 2, 10), 0xff1b1b1b, 2 },
    };
}

} // namespace

int main (int argc, char* argv[])
{
    return viewer::run (argc, argv, "TarnelViewer", [] { return std::make_unique<TarnelAudioProcessor>(); }, checksFor);
}
