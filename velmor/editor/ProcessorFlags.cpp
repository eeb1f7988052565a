#include "velmor/editor/ProcessorFlags.h"

#include "velmor/engine/VelmorAudioProcessor.h"

void invertFlag (std::atomic<bool>& flag)
{
    flag = ! flag.load();
}

void toggleMonitor (VelmorAudioProcessor& processor, std::atomic<bool>& monitor)
{
    const auto on = ! monitor.load();
    if (on)
        for (auto* flag : { &processor.audioTriggerMonitor, &processor.reverbEnvMonitor, &processor.sendEnvMonitor })
            *flag = false;
    monitor = on;
}
