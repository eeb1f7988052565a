#include "velmor/editor/SettingsButton.h"

SettingsButton::SettingsButton (VelmorAudioProcessor&) {}
