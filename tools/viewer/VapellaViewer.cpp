// Opens Vapella's editor in a real window, saves a screenshot of it and checks the colours the
// panels, the toggles and the route drawing must show.
//
//   VapellaViewer <screenshot.png>
#include "Viewer.h"

#include "vapella/AudioPluginAudioProcessor.h"
#include "vapella/AudioPluginAudioProcessorEditor.h"

#include <stdexcept>

namespace
{

using viewer::PixelCheck;

juce::Point<int> centreOf (const juce::Component& component, const juce::Component& editor)
{
    return editor.getLocalPoint (&component, component.getLocalBounds().getCentre());
}

juce::Point<int> inside (const juce::Component& component, const juce::Component& editor, float x, float y)
{
    return editor.getLocalPoint (&component, juce::Point<float> (x, y)).toInt();
}

// Points whose colours follow from the panels' and controls' colours and from the route drawing.
std::vector<PixelCheck> checksFor (juce::AudioProcessorEditor& created)
{
    auto* vapellaEditor = dynamic_cast<AudioPluginAudioProcessorEditor*> (&created);
    if (vapellaEditor == nullptr)
        throw std::runtime_error ("the processor did not create Vapella's editor");
    const auto& editor = *vapellaEditor;

    std::vector<PixelCheck> checks;
    checks.push_back ({ "window background behind the header", inside (editor.header, editor, 4, 4), 0xff2b2b2b, 1 });
    checks.push_back ({ "gap between two panels",
                        { editor.tapBlock.getRight() + 1, editor.tapBlock.getY() + 10 }, 0xff2b2b2b, 1 });

    const juce::Component* panels[] = { &editor.inputBlock, &editor.tapBlock, &editor.delayBlock,
                                        &editor.mixer, &editor.eqBlock, &editor.diffusionBlock,
                                        &editor.lateDiffusionBlock, &editor.routeBlock };
    for (const auto* panel : panels)
        checks.push_back ({ panel->getName() + " panel", inside (*panel, editor, 4, 4), 0xff343434, 1 });

    // The route drawing sits at (80, 86) in the panel's design units; its content is shifted
    // by the view box origin (0.35, 0.1).
    const auto& route = editor.routeBlock;
    const auto s = juce::jmin ((float) route.getHeight() / 220.0f, (float) route.getWidth() / 540.0f);
    checks.push_back ({ "first stage box", inside (route, editor, (80.0f + 0.35f + 90.0f) * s, (86.0f + 0.1f + 9.0f) * s),
                        0xffbd8326, 2 });
    // #bd8326 at opacity 0.35 over the panel's 0x343434: 0x34 + 0.35 x (channel - 0x34).
    checks.push_back ({ "shadow of the EQ box", inside (route, editor, (80.0f + 0.35f + 266.0f) * s, (86.0f + 0.1f + 80.0f) * s),
                        0xff64502f, 3 });

    checks.push_back ({ "knob body", centreOf (*editor.tapBlock.sliders[0], editor), 0xff2660bd, 2 });
    checks.push_back ({ "square toggle on", centreOf (editor.diffusionBlock.enabledToggle, editor), 0xff269cbd, 2 });
    checks.push_back ({ "circular toggle off", centreOf (editor.inputBlock.lowCutToggle, editor), 0xff555555, 2 });

    const auto& orderSwitch = route.orderSwitch;
    const auto w = (float) orderSwitch.getWidth();
    const auto h = (float) orderSwitch.getHeight();
    checks.push_back ({ "switch on, left half", inside (orderSwitch, editor, w * 0.25f, h * 0.5f), 0xff555555, 2 });
    checks.push_back ({ "switch on, right half", inside (orderSwitch, editor, w * 0.75f, h * 0.5f), 0xff269cbd, 2 });
    return checks;
}

} // namespace

int main (int argc, char* argv[])
{
    return viewer::run (argc, argv, "VapellaViewer", [] { return std::make_unique<AudioPluginAudioProcessor>(); },
                        checksFor);
}
