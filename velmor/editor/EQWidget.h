#pragma once

#include "common/controls/EQWidget.h"

class EditorLink;
class VelmorAudioProcessorEditor;

// Velmor's two EQs as the shared EQ panel and display edit them: index 0 the post EQ
// ("posteq_band..." parameters, gains in decibels), index 1 the decay EQ ("decayeq_band...",
// gains as a percentage of 24 dB, with the "irdecayrate" slider beside the display). Both
// display the output spectrum from the processor's EQ analyser ring.
EQSetup velmorEQSetup (EditorLink& link, juce::AudioProcessorValueTreeState& parameters, int eqIndex);

// What the window's EQWidget (window, eqIndex) is built from.
EQSetup eqSetupFor (VelmorAudioProcessorEditor& window, int eqIndex);
