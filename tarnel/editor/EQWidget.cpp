#include "tarnel/editor/EQWidget.h"

#include "tarnel/editor/TarnelAudioProcessorEditor.h"
#include "tarnel/editor/TarnelKnob.h"
#include "tarnel/editor/TarnelLookAndFeel.h"

EQSetup eqSetupFor (TarnelAudioProcessorEditor& window, int page)
{
    auto& processor = window.audioProcessor;
    const auto feedback = page == 1;
    const juce::Colour accent (TarnelLookAndFeel::accentArgb);

    EQSetup setup (processor.parameters);
    setup.eqIndex = feedback ? 1 : 0;
    setup.prefix = feedback ? "decay" : "input";
    setup.knobs = { ValueFormat::hertz, ValueFormat::oneDecimal, ValueFormat::decibels, accent, TarnelKnob::knobRaise };
    setup.analyser = { processor.analyserRing.data(), (int) processor.analyserRing.size(),
                       [&processor] { return processor.analyserWriteIndex.load (std::memory_order_relaxed); },
                       &processor.analyserReady, [&processor] { return processor.drawSpectrum; } };
    setup.look.spectrumFill = accent.withAlpha ((juce::uint8) 0x80);
    setup.curveUpdate = EQSetup::CurveUpdate::onParameterChange;
    return setup;
}
