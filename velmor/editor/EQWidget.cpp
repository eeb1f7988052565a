#include "velmor/editor/EQWidget.h"

#include "velmor/editor/VelmorAudioProcessorEditor.h"
#include "velmor/engine/VelmorAudioProcessor.h"
#include "velmor/engine/processor/EditorLink.h"

namespace
{
constexpr int bypassMenuID = 100;

// The window's menu: items 1 and 2 always set band 1's mode, 3 and 4 band 4's, the others the
// selected band's.
const EQMenu panelMenu {
    { { 2, "Low Shelf", 1, 0 }, { 1, "Low Cut", 0, 0 }, { 11, "Low Cut 6dB", 2 } },
    { { 6, "Peak", 1 }, { 5, "Band pass", 0 } },
    { { 4, "High Shelf", 1, 3 }, { 3, "High Cut", 0, 3 }, { 33, "High Cut 6dB", 2 } },
    0
};

const EQMenu displayMenu {
    { { 2, "Low Shelf", 1 }, { 1, "Low Cut", 0 }, { 11, "Low Cut 6dB", 2 } },
    { { 5, "Band Pass", 0 }, { 6, "Peak", 1 } },
    { { 4, "High Shelf", 1 }, { 3, "High Cut", 0 }, { 33, "High Cut 6dB", 2 } },
    bypassMenuID
};

// The decay EQ's gain reads as a percentage of 24 dB.
constexpr std::array<const char*, 6> decayGainLabels { "+75", "+50", "+25", "-25", "-50", "-75" };
} // namespace

EQSetup velmorEQSetup (EditorLink& link, juce::AudioProcessorValueTreeState& parameters, int eqIndex)
{
    const auto decay = eqIndex == 1;

    EQSetup setup (parameters);
    setup.eqIndex = decay ? 1 : 0;
    setup.prefix = decay ? "decay" : "post";
    setup.modes = velmorEQBandModes;
    setup.panelMenu = panelMenu;
    setup.displayMenu = displayMenu;
    // A middle band in mode 2 (only a host or a state sets it) ticks "Peak".
    setup.panelMenuFallbackTick = SVF::Peak;
    setup.panelRefreshParameters = { setup.bandParameterID (0, "_mode"),
                                     setup.bandParameterID (EQSetup::numBands - 1, "_mode") };
    if (decay)
    {
        setup.knobs.gain = ValueFormat::percentOf24;
        setup.decayRateParameterID = "irdecayrate";
        setup.look.gainLabels = decayGainLabels;
    }
    const auto& ring = link.analyserRing (EditorLink::Analyser::eq);
    setup.analyser = { ring.data(), (int) ring.size(),
                       [&link] { return link.analyserWriteCount (EditorLink::Analyser::eq); },
                       [&link] { return link.takeAnalyserReady (EditorLink::Analyser::eq); }, {} };
    return setup;
}

EQSetup eqSetupFor (VelmorAudioProcessorEditor& window, int eqIndex)
{
    auto& processor = dynamic_cast<VelmorAudioProcessor&> (window.processor);
    return velmorEQSetup (processor.editorLink(), processor.parameters, eqIndex);
}
