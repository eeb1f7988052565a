#include "velmor/editor/EnvelopeWidget.h"

EnvelopeWidget::EnvelopeWidget (VelmorAudioProcessor&, bool, int) {}
