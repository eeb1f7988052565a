/*
 * Flips one monitor flag; turning it on first clears all three, this one included, while turning
 * off clears only it.
 */
#include "velmor/editor/MonitorSwitch.h"

#include "velmor/engine/VelmorAudioProcessor.h"

void toggleMonitor (VelmorAudioProcessor& processor, std::atomic<bool>& monitor)
{
    const auto on = ! monitor.load();
    if (on)
        for (auto* flag : { &processor.audioTriggerMonitor, &processor.reverbEnvMonitor, &processor.sendEnvMonitor })
            *flag = false;
    monitor = on;
}
