#include "velmor/editor/PaintToolWidget.h"

PaintToolWidget::PaintToolWidget (VelmorAudioProcessor&) {}
