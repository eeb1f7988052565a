#include "tarnel/editor/LofiWidget.h"

LofiWidget::LofiWidget (TarnelAudioProcessorEditor&)
{
}
