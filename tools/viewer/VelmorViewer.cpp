// Opens Velmor's editor in a real window, in one of the states below, saves a screenshot of it
// and checks colours the window paints in that state.
//
//   VelmorViewer <screenshot.png> [default|scale150|audio|envelope|sendenvelope|about]
#include "Viewer.h"

#include "velmor/editor/VelmorAudioProcessorEditor.h"
#include "velmor/engine/VelmorAudioProcessor.h"

#include <iostream>
#include <stdexcept>

namespace
{

using viewer::PixelCheck;

constexpr juce::uint32 background = CustomLookAndFeel::panelBackgroundArgb;
constexpr juce::uint32 accent = CustomLookAndFeel::velmorAccentArgb;
constexpr juce::uint32 patternOff = VelmorAudioProcessorEditor::patternButtonArgb;
constexpr juce::uint32 yellow = VelmorAudioProcessorEditor::audioTriggerArgb;

struct State
{
    const char* name;
    // Run on the processor before the window opens; the settings file it reads then is
    // written after this.
    std::function<void (VelmorAudioProcessor&)> setUp;
    bool showAbout;
    // Points in the window's own coordinates; scaled to the screen's with the window's scale.
    std::vector<PixelCheck> checks;
};

void setParameter (VelmorAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// Checks that hold in every state: the panel background, the lit first pattern button and the
// dark second one.
std::vector<PixelCheck> commonChecks()
{
    return { { "window background", { 5, 5 }, background, 1 },
             { "pattern 1, the one in use", { 17, 52 }, accent, 2 },
             { "pattern 2", { 39, 52 }, patternOff, 2 } };
}

std::vector<State> states()
{
    auto withCommon = [] (std::vector<PixelCheck> checks)
    {
        auto all = commonChecks();
        all.insert (all.end(), checks.begin(), checks.end());
        return all;
    };
    return {
        { "default", [] (VelmorAudioProcessor&) {}, false,
          withCommon ({ { "name box outline", { 15, 285 }, accent, 8 },
                        { "viewport switch, editor shown", { 624, 24 }, accent, 2 },
                        { "nothing to undo", { 440, 287 }, 0xff666666, 2 } }) },
        { "scale150",
          [] (VelmorAudioProcessor& p) { p.editorLink().setScale (1.5f); }, false, withCommon ({}) },
        { "audio",
          [] (VelmorAudioProcessor& p)
          {
              setParameter (p, "trigger", 2.0f);
              p.editorLink().setPanelOpen (EditorLink::Panel::audio, true);
          },
          false,
          withCommon ({ { "lit audio-panel switch", { 457, 17 }, yellow, 2 },
                        { "algorithm box outline", { 370, 27 }, yellow, 8 } }) },
        { "envelope",
          [] (VelmorAudioProcessor& p) { p.editorLink().setPanelOpen (EditorLink::Panel::envelope, true); }, false,
          withCommon ({ { "lit Envelope button joined to the panel", { 630, 237 }, 0xffffffff, 2 } }) },
        { "sendenvelope",
          [] (VelmorAudioProcessor& p)
          {
              p.showSendPattern (true);
              p.editorLink().setPanelOpen (EditorLink::Panel::envelope, true);
          },
          false, withCommon ({ { "lit send Envelope button joined to the panel", { 630, 237 }, accent, 2 } }) },
        // The overlay's 0xdd000000 over the background: 0x18 x (1 - 0xdd / 255) = 3.
        { "about", [] (VelmorAudioProcessor&) {}, true, { { "overlay over the background", { 5, 5 }, 0xff030303, 2 } } },
    };
}

} // namespace

int main (int argc, char* argv[])
{
    const juce::String wanted (argc > 2 ? argv[2] : "default");
    const auto all = states();
    const auto state = std::find_if (all.begin(), all.end(), [&wanted] (const State& s) { return wanted == s.name; });
    if (state == all.end())
    {
        std::cout << "unknown state " << wanted << std::endl;
        return 1;
    }

    return viewer::run (
        argc, argv, "VelmorViewer",
        [&state]
        {
            auto processor = std::make_unique<VelmorAudioProcessor>();
            // Prepared as a host would, so that the default impulse response is loaded.
            processor->prepareToPlay (48000.0, 512);
            processor->editorLink().setScale (1.0f);
            state->setUp (*processor);
            processor->saveSettings();
            return processor;
        },
        [&state] (juce::AudioProcessorEditor& editor)
        {
            if (dynamic_cast<VelmorAudioProcessorEditor*> (&editor) == nullptr)
                throw std::runtime_error ("the processor did not create Velmor's window");
            const auto scale = juce::Desktop::getInstance().getGlobalScaleFactor();
            auto checks = state->checks;
            for (auto& check : checks)
                check.at = (check.at.toFloat() * scale).toInt();
            return checks;
        },
        [&state] (juce::AudioProcessorEditor& editor)
        {
            if (state->showAbout)
                if (auto* window = dynamic_cast<VelmorAudioProcessorEditor*> (&editor))
                    window->settingsButton->onAbout();
        });
}
