#pragma once

#include "velmor/engine/processor/Monitor.h"

#include <atomic>

class VelmorAudioProcessor;

// Switches of the processor's flags that the editor alone writes, on the message thread; the
// audio thread reads them once per block.

void invertFlag (std::atomic<bool>& flag);

// Switches one of the three monitors (audio trigger, reverb follower, send follower) on, which
// switches the one that was on off (the output carries one monitored signal at a time), or
// off when it is on.
void toggleMonitor (VelmorAudioProcessor& processor, Monitor monitor);
