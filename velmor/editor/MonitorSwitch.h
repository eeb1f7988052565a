#pragma once

#include <atomic>

class VelmorAudioProcessor;

// Inverts one of the processor's three monitor flags (audio trigger, reverb follower, send
// follower); switching one on switches the other two off, since the output carries one
// monitored signal at a time. Message thread.
void toggleMonitor (VelmorAudioProcessor& processor, std::atomic<bool>& monitor);
