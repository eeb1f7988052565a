#include "tarnel/editor/DelayView.h"
#include "tarnel/editor/TarnelAudioProcessorEditor.h"
#include "tarnel/engine/TarnelAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

// The echo display at its worst: link off, both times free at 0 and feedback 1 give some 40,000
// taps. Painted the way the window paints it, into an image of the view's size; the time per
// iteration is what one paint costs the message thread.
class EchoDisplay
{
public:
    EchoDisplay()
    {
        set ("link", 0.0f);
        set ("sync_l", 0.0f);
        set ("sync_r", 0.0f);
        set ("rate_l", 0.0f);
        set ("rate_r", 0.0f);
        set ("feedback", 1.0f);
    }

    void set (const char* id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    void paint()
    {
        juce::Graphics g (image);
        view().paint (g);
    }

    DelayView& view() { return editor->delayView; }

private:
    const juce::ScopedJuceInitialiser_GUI gui;
    TarnelAudioProcessor processor;
    std::unique_ptr<TarnelAudioProcessorEditor> editor = std::make_unique<TarnelAudioProcessorEditor> (processor);
    juce::Image image { juce::Image::ARGB, view().getWidth(), view().getHeight(), true };
};

// A repaint for a reason of its own (the window uncovered, a neighbour's repaint): nothing the
// picture depends on changed.
void paintAfterAnUnrelatedRepaint (benchmark::State& state)
{
    EchoDisplay display;
    display.paint();
    for (auto _ : state)
        display.paint();
    state.counters["modelRuns"] = (double) display.view().getModelRuns();
}
BENCHMARK (paintAfterAnUnrelatedRepaint)->Unit (benchmark::kMicrosecond);

// A knob dragged: every paint follows a change of one of the picture's inputs ("mix", which
// leaves the number of taps as it is), so the echoes are worked out again each time. This is
// also what every paint cost before the picture was kept.
void paintAfterAnInputChange (benchmark::State& state)
{
    EchoDisplay display;
    auto mix = 0.5f;
    for (auto _ : state)
    {
        mix = mix == 0.5f ? 0.6f : 0.5f;
        display.set ("mix", mix);
        display.paint();
    }
    state.counters["modelRuns"] = (double) display.view().getModelRuns();
}
BENCHMARK (paintAfterAnInputChange)->Unit (benchmark::kMicrosecond);

} // namespace
