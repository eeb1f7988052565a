#include "velmor/editor/EQWidget.h"

EQWidget::EQWidget (VelmorAudioProcessorEditor&, int) {}
