#include "velmor/editor/BandsWidget.h"

BandsWidget::BandsWidget (VelmorAudioProcessorEditor&) {}
