#include "tarnel/editor/DelayView.h"

DelayView::DelayView (TarnelAudioProcessorEditor&)
{
}
