#include "velmor/engine/VelmorAudioProcessor.h"

namespace
{

constexpr double triggerDisplaySeconds = 4.0;

} // namespace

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
    AudioTrigger::Display display { triggerDisplay.data(), juce::jlimit (1, displayColumnCount, triggerDisplayColumns.load()),
                                    triggerDisplayPos, lastTriggerDisplayColumn, triggerDisplayStep };
    audioTrigger.detect (AudioTrigger::detectionInput (buffer, mixer.dry(), mainIn, sidechainIn, useSidechain), buffer,
                         getMainBusNumOutputChannels(), numSamples, detection, display);
}

float VelmorAudioProcessor::triggerDisplayStepFor (int columns) const
{
    return 1.0f / (float) (sampleRate * triggerDisplaySeconds / juce::jlimit (1, displayColumnCount, columns));
}
