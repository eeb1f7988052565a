/*
 * Builds the signal the convolution engines are fed, in a fixed order each block: feed scales the
 * input by per-sample send levels and runs it through the optional low and high cuts into the
 * convolution input buffer, applyPreDelay pushes that through the pre-delay ring into the delayed
 * buffer, and writeHistory copies the delayed block into the history ring used for priming.
 * prepare sizes every buffer before any block runs, and the ring read in applyPreDelay relies on
 * the delay being bounded by preDelaySamples.
 */
#include "velmor/engine/processor/SendPath.h"

#include <cmath>

namespace
{

// The history length is ceil(sampleRate) divided by this: at 44100 Hz, 11025 samples.
constexpr int historyFraction = 4; // a quarter second of send signal
constexpr double maxPreDelayMs = 250.0; // the end of the "predelay" range

// Fraction of a beat for each "predelaysync" choice; "Off" (0) gives no delay.
constexpr std::array<double, 8> preDelaySyncBeats { 0.0, 1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 2, 1.0 / 3, 3.0 / 4, 1.0 };
// The longest synced choice, one beat; prepare scales samplesPerSlowestBeat by it.
constexpr double maxPreDelaySyncBeats = 1.0;

constexpr float cutResonance24dB = 0.0765f;
constexpr float cutResonance = 0.2929f;
constexpr float cutResonanceSecondStage = 0.6173f;
// Slope index 2 (24 dB per octave) selects cutResonance24dB instead of cutResonance for the first
// stage.
constexpr int cutSlope24dB = 2;

double preDelaySyncFraction (int choice)
{
    // Any choice outside the table gives 0, no delay, as "Off" does.
    return choice >= 0 && choice < (int) preDelaySyncBeats.size() ? preDelaySyncBeats[(size_t) choice] : 0.0;
}

} // namespace

SendPath::SendPath()
{
    // Only the low cuts are switched to high-pass; the high cuts keep the response they were built
    // with.
    for (auto* filter : { &irLowCut[0], &irLowCut[1] })
        filter->response = CutFilter::highPass;
}

void SendPath::prepare (double sampleRate, int blockSize, int samplesPerSlowestBeat)
{
    // Integer division after the ceil: at 48000 Hz, 12000 samples per channel.
    historyBuffer.setSize (2, (int) std::ceil (sampleRate) / historyFraction);
    historyBuffer.clear();
    historyWritePos = 0;

    convInputBuffer.setSize (2, blockSize);
    preDelayedBuffer.setSize (2, blockSize);

    // Sized for the longest delay a block can ask for, so the audio thread never grows it.
    const auto maxPreDelaySamples = juce::jmax ((int) (maxPreDelayMs / 1000.0 * sampleRate),
                                                (int) (samplesPerSlowestBeat * maxPreDelaySyncBeats));
    // The maximum delay plus one block. At 48000 Hz, 250 ms gives 12000; with a slowest beat of
    // 24000 samples the larger value, 24000, is kept, and a 512 block makes 24512.
    preDelayBuffer.setSize (2, maxPreDelaySamples + blockSize);
    preDelayBuffer.clear();
    preDelayWritePos = 0;

    // All four cuts start from silence.
    for (auto* filter : { &irLowCut[0], &irLowCut[1], &irHighCut[0], &irHighCut[1] })
        filter->reset (0.0f);
}

void SendPath::setUpCutFilters (double sampleRate, int lowSlope, int highSlope, float lowFrequency, float highFrequency)
{
    const auto rate = (float) sampleRate;
    for (int channel = 0; channel < 2; ++channel)
    {
        auto& lowCut = irLowCut[(size_t) channel];
        auto& highCut = irHighCut[(size_t) channel];
        lowCut.slope = lowSlope;
        highCut.slope = highSlope;
        // Both channels get identical settings, so the stereo image is not skewed.
        lowCut.setup (rate, lowFrequency, lowSlope == cutSlope24dB ? cutResonance24dB : cutResonance, cutResonanceSecondStage);
        highCut.setup (rate, highFrequency, highSlope == cutSlope24dB ? cutResonance24dB : cutResonance, cutResonanceSecondStage);
    }
}

int SendPath::syncedPreDelaySamples (int samplesPerBeat, int syncChoice)
{
    // Truncated: 24000 samples per beat with choice 3 (a quarter beat) gives 6000.
    return (int) (samplesPerBeat * preDelaySyncFraction (syncChoice));
}

int SendPath::preDelayAsked (bool useSync, float preDelayMs, int syncChoice, int samplesPerBeat, double sampleRate)
{
    if (useSync)
        return syncedPreDelaySamples (samplesPerBeat, syncChoice);
    // 10 ms at 48000 Hz gives 480 samples, truncated.
    return (int) ((double) preDelayMs / 1000.0 * sampleRate);
}

int SendPath::preDelaySamples (bool useSync, float preDelayMs, int syncChoice, int samplesPerBeat, double sampleRate,
                               int numSamples) const
{
    // The ring holds the delayed samples and this block's fresh ones; the tempo range keeps
    // the delay inside it, the bound keeps any other value from reading outside it.
    return juce::jlimit (0, juce::jmax (0, preDelayBuffer.getNumSamples() - numSamples),
                         preDelayAsked (useSync, preDelayMs, syncChoice, samplesPerBeat, sampleRate));
}

void SendPath::feed (const float* inL, const float* inR, const float* sendLevels, float lowCutHz, float highCutHz,
                     int numSamples)
{
    // Clears the whole buffer, so samples past numSamples read as zero.
    convInputBuffer.clear();
    auto* sendL = convInputBuffer.getWritePointer (0);
    auto* sendR = convInputBuffer.getWritePointer (1);
    // A low cut at or below 20 Hz, or a high cut at or above 20000 Hz, is skipped; a skipped
    // filter is not fed, so its state stays as it was.
    const auto lowCut = lowCutHz > 20.0f, highCut = highCutHz < 20000.0f;
    for (int k = 0; k < numSamples; ++k)
    {
        auto left = inL[k] * sendLevels[k];
        auto right = inR[k] * sendLevels[k];
        if (lowCut)
        {
            left = irLowCut[0].process (left);
            right = irLowCut[1].process (right);
        }
        if (highCut)
        {
            left = irHighCut[0].process (left);
            right = irHighCut[1].process (right);
        }
        sendL[k] = left;
        sendR[k] = right;
    }
}

void SendPath::applyPreDelay (int delaySamples, int numSamples)
{
    const auto length = preDelayBuffer.getNumSamples();
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* source = convInputBuffer.getReadPointer (channel);
        auto* ring = preDelayBuffer.getWritePointer (channel);
        auto* destination = preDelayedBuffer.getWritePointer (channel);
        for (int k = 0; k < numSamples; ++k)
            ring[(preDelayWritePos + k) % length] = source[k];
        for (int k = 0; k < numSamples; ++k)
            destination[k] = ring[(length - delaySamples + preDelayWritePos + k) % length];
    }
    if (length > 0)
        preDelayWritePos = (preDelayWritePos + numSamples) % length;
}

void SendPath::writeHistory (int numSamples)
{
    // The history holds what the engines are fed (after the pre-delay), so a primed standby
    // engine continues exactly where the active one is.
    const auto length = historyBuffer.getNumSamples();
    // Before prepare the history is empty and nothing is recorded.
    if (length == 0)
        return;
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* source = preDelayedBuffer.getReadPointer (channel);
        auto* history = historyBuffer.getWritePointer (channel);
        for (int k = 0; k < numSamples; ++k)
            history[(historyWritePos + k) % length] = source[k];
    }
    historyWritePos = (historyWritePos + numSamples) % length;
}

void SendPath::clearHistory()
{
    // The write position is kept; only the contents fall silent, so a standby engine primed later
    // starts from silence.
    historyBuffer.clear();
}

void SendPath::resetForPlayback()
{
    // The history is left as it is; only the cuts and the pre-delay ring restart.
    for (auto* filter : { &irLowCut[0], &irLowCut[1], &irHighCut[0], &irHighCut[1] })
        filter->reset (0.0f);
    preDelayBuffer.clear();
    preDelayWritePos = 0;
}
