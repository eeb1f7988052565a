#include "tarnel/editor/DistWidget.h"

DistWidget::DistWidget (TarnelAudioProcessorEditor&)
{
}
