#include "velmor/editor/SequencerWidget.h"

SequencerWidget::SequencerWidget (VelmorAudioProcessor&) {}
