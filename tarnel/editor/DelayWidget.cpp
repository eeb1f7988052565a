#include "tarnel/editor/DelayWidget.h"

DelayWidget::DelayWidget (TarnelAudioProcessorEditor&)
{
}
