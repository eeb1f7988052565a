#include "tarnel/editor/TapeWidget.h"

TapeWidget::TapeWidget (TarnelAudioProcessorEditor&)
{
}
