#pragma once

#include "common/controls/EQWidget.h"

class TarnelAudioProcessorEditor;

// Tarnel's two EQs as the shared EQ panel and display edit them: page 0 the input EQ
// ("inputeq_band..." parameters), page 1 the EQ in the delay's feedback path
// ("decayeq_band..."). Both show the output spectrum from the processor's analyser ring while
// the spectrum setting is on. The band menus and the page buttons are not set up yet.
//
// What the window's EQWidget (window, page) is built from.
EQSetup eqSetupFor (TarnelAudioProcessorEditor& window, int page);
