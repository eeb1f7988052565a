#include "velmor/engine/VelmorAudioProcessor.h"

namespace
{

constexpr double triggerOffsetRangeMs = 4.0;
constexpr double hitNoteSeconds = 0.1;
constexpr double triggerDisplaySeconds = 4.0;

} // namespace

void VelmorAudioProcessor::processMidiAtBlockStart (juce::MidiBuffer& midi, int numSamples)
{
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        // The list keeps the capacity the constructor gave it: a flood of notes beyond it is
        // dropped rather than grow the list on the audio thread.
        if (! message.isNoteOnOrOff() || midiNoteEvents.size() == midiNoteEvents.capacity())
            continue;
        midiNoteEvents.push_back ({ metadata.samplePosition, message.isNoteOn() ? 1 : 0, message.getNoteNumber(),
                                    (int) message.getVelocity(), message.getChannel() - 1 });
    }
    midi.clear();

    for (auto it = pendingMidiOut.begin(); it != pendingMidiOut.end();)
    {
        if (it->countdown < numSamples)
        {
            midi.addEvent (it->message, it->countdown);
            it = pendingMidiOut.erase (it);
        }
        else
        {
            it->countdown -= numSamples;
            ++it;
        }
    }

    midiNoteEvents.erase (std::remove_if (midiNoteEvents.begin(), midiNoteEvents.end(),
                                          [] (const NoteEvent& e) { return e.offset < 0; }),
                          midiNoteEvents.end());

    if (const auto controller = outputCC.load(); controller > 0)
    {
        // Halves away from zero, as a level of exactly 0.5 must send 64.
        auto level = (int) std::round (reverbLevel * 127.0);
        if (bipolarCC)
            level -= 64;
        const auto channel = juce::jlimit (0, 15, outputCCChan.load());
        midi.addEvent (juce::MidiMessage ((juce::uint8) (0xB0 | channel), (juce::uint8) ((controller - 1) & 0x7F),
                                          (juce::uint8) (level & 0x7F)),
                       0);
    }
}

void VelmorAudioProcessor::delayMainSignal (juce::AudioBuffer<float>& buffer, int mainIn, int numSamples)
{
    // The whole reported latency: with the host's delay compensation the envelope restart,
    // scheduled one latency after the detecting sample, then lands on the transient.
    const auto length = (int) lookAheadLeft.size();
    if (length == 0)
        return;
    auto* left = buffer.getWritePointer (0);
    auto* right = mainIn > 1 ? buffer.getWritePointer (1) : nullptr;
    auto w = lookAheadWritePos;
    for (int i = 0; i < numSamples; ++i)
    {
        std::swap (left[i], lookAheadLeft[(size_t) w]);
        if (right != nullptr)
            std::swap (right[i], lookAheadRight[(size_t) w]);
        w = (w + 1) % length;
    }
    lookAheadWritePos = w;
}

void VelmorAudioProcessor::runDetectionPass (juce::AudioBuffer<float>& buffer, int mainIn, int sidechainIn, int numSamples)
{
    const float* sourceL = mixer.dry().getReadPointer (0);
    const float* sourceR = mixer.dry().getReadPointer (1);
    if (useSidechain)
    {
        sourceL = sidechainIn > 0 ? buffer.getReadPointer (mainIn) : nullptr;
        sourceR = sidechainIn > 1 ? buffer.getReadPointer (mainIn + 1) : sourceL;
    }

    const auto latency = activeLatency;
    const auto columns = (float) juce::jlimit (1, displayColumnCount, triggerDisplayColumns.load());
    const auto monitorLength = (int) monitorLeft.size();
    const auto numOutputs = getMainBusNumOutputChannels();

    for (int i = 0; i < numSamples; ++i)
    {
        auto left = sourceL != nullptr ? sourceL[i] : 0.0f;
        auto right = sourceR != nullptr ? sourceR[i] : 0.0f;
        if (block.lowCut > 20.0f)
        {
            left = triggerHighPass[0].process (left);
            right = triggerHighPass[1].process (right);
        }
        if (block.highCut < 20000.0f)
        {
            left = triggerLowPass[0].process (left);
            right = triggerLowPass[1].process (right);
        }

        auto leftFired = leftDetector.process (block.algo, left, block.threshold, block.sensitivity);
        const auto hit = leftFired || rightDetector.process (block.algo, right, block.threshold, block.sensitivity);
        if (hit)
        {
            leftDetector.startHoldOff();
            rightDetector.startHoldOff();
            const auto offsetSamples = (int) (value (pOffset) * triggerOffsetRangeMs / 1000.0 * sampleRate);
            audioTriggerCountdown = i + juce::jmax (0, latency + offsetSamples);
            hitLevel = std::abs (leftFired ? left : right);
        }

        auto position = triggerDisplayPos.load (std::memory_order_relaxed) + triggerDisplayStep;
        if (position >= columns)
            position -= columns;
        const auto column = juce::jlimit (0, (int) columns - 1, (int) position);
        auto& cell = triggerDisplay[(size_t) column];
        if (column != lastTriggerDisplayColumn)
            cell.store (0.0f, std::memory_order_relaxed);
        lastTriggerDisplayColumn = column;
        auto shown = juce::jmax (std::abs (left), std::abs (right));
        if (hit || cell.load (std::memory_order_relaxed) >= triggerDisplayHitMark)
            shown = juce::jmax (hitLevel + triggerDisplayHitMark, shown + triggerDisplayHitMark);
        cell.store (juce::jmax (cell.load (std::memory_order_relaxed), shown), std::memory_order_relaxed);
        triggerDisplayPos.store (position, std::memory_order_relaxed);

        // The main signal is already delayed by the latency; the monitored detection signal
        // takes the same delay through its own line.
        auto monitoredL = left, monitoredR = right;
        if (monitorLength > 0)
        {
            std::swap (monitoredL, monitorLeft[(size_t) monitorWritePos]);
            std::swap (monitoredR, monitorRight[(size_t) monitorWritePos]);
            monitorWritePos = (monitorWritePos + 1) % monitorLength;
        }
        if (block.audioTriggerMonitor)
        {
            buffer.setSample (0, i, monitoredL);
            for (int channel = 1; channel < numOutputs; ++channel)
                buffer.setSample (channel, i, monitoredR);
        }
    }
}

void VelmorAudioProcessor::sendHitNotes (juce::MidiBuffer& midi, int sample, int numSamples)
{
    const auto noteSetting = outputATMIDI.load();
    if (noteSetting <= 0)
        return;
    const auto note = (noteSetting - 1) & 0x7F;
    // Halves to even, the default rounding mode.
    const auto velocity = juce::jlimit (0, 127, (int) std::nearbyint (hitLevel * 127.0f));
    midi.addEvent (juce::MidiMessage (0x90, note, velocity), sample);

    const auto noteOff = juce::MidiMessage (0x80, note, 0);
    const auto offPosition = sample + (int) (sampleRate * hitNoteSeconds);
    if (offPosition < numSamples)
        midi.addEvent (noteOff, offPosition);
    else if (pendingMidiOut.size() < pendingMidiOut.capacity())
        pendingMidiOut.push_back ({ noteOff, offPosition - numSamples });
}

float VelmorAudioProcessor::triggerDisplayStepFor (int columns) const
{
    return 1.0f / (float) (sampleRate * triggerDisplaySeconds / juce::jlimit (1, displayColumnCount, columns));
}
