#include "velmor/editor/AudioWidget.h"

AudioWidget::AudioWidget (VelmorAudioProcessor&) {}
