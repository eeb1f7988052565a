/*
 * runDetectionPass copies the block's trigger settings, the active latency and the offset into a
 * Detection, then runs AudioTrigger::detect on the dry or sidechain signal, which may overwrite
 * the main outputs with the monitored detection signal.
 */
#include "velmor/engine/VelmorAudioProcessor.h"

void VelmorAudioProcessor::runDetectionPass (juce::AudioBuffer<float>& buffer, int mainIn, int sidechainIn, int numSamples)
{
    AudioTrigger::Detection detection;
    detection.algorithm = block.algo;
    detection.threshold = block.threshold;
    detection.sensitivity = block.sensitivity;
    detection.lowCutHz = block.lowCut;
    detection.highCutHz = block.highCut;
    detection.monitored = block.audioTriggerMonitor;
    detection.latency = activeLatency;
    detection.offset = pOffset;
    auto display = feed.triggerDisplayWriter();
    audioTrigger.detect (AudioTrigger::detectionInput (buffer, mixer.dry(), mainIn, sidechainIn, useSidechain), buffer,
                         getMainBusNumOutputChannels(), numSamples, detection, display);
}
