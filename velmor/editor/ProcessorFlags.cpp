/*
 * Editor-side helpers that invert an atomic flag, and that select a monitor or clear it when it is
 * already selected.
 */
#include "velmor/editor/ProcessorFlags.h"

#include "velmor/engine/VelmorAudioProcessor.h"

void invertFlag (std::atomic<bool>& flag)
{
    flag = ! flag.load();
}

void toggleMonitor (VelmorAudioProcessor& processor, Monitor monitor)
{
    processor.setMonitor (processor.getMonitor() == monitor ? Monitor::none : monitor);
}
