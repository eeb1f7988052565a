#pragma once

#include <atomic>

class VelmorAudioProcessor;

// Switches of the processor's flags that the editor alone writes, on the message thread; the
// audio thread reads them once per block.

void invertFlag (std::atomic<bool>& flag);

// Inverts one of the three monitor flags (audio trigger, reverb follower, send follower);
// switching one on switches the other two off, since the output carries one monitored signal
// at a time.
void toggleMonitor (VelmorAudioProcessor& processor, std::atomic<bool>& monitor);
