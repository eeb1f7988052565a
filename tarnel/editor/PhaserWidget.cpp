#include "tarnel/editor/PhaserWidget.h"

PhaserWidget::PhaserWidget (TarnelAudioProcessorEditor&)
{
}
