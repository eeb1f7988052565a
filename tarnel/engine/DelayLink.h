#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class Delay;

// Keeps the left and right delay time parameters equal while "link" is on: a change on one
// side is copied to the other, switching "link" on copies the left settings to the right, and
// leaving a synced time for the free one starts the free time where the synced one was.
// Copies go through the parameters' normalised values and notify the host.
//
// Threading: on the message thread a change is mirrored at once. A change on any other thread
// (host automation on the audio thread) is only flagged, and the message thread mirrors it at
// its next timer tick: copying there would take the other parameter's listener lock while
// holding this one's, which a copy running the other way on the message thread could be
// waiting for. While a state is being loaded nothing is mirrored or flagged.
//
// The tree and the delay must outlive the link.
class DelayLink : private juce::AudioProcessorValueTreeState::Listener,
                  private juce::Timer
{
public:
    DelayLink (juce::AudioProcessorValueTreeState& tree, const std::atomic<bool>& stateLoading, const Delay& delay);
    ~DelayLink() override;

    // Message thread: mirrors the changes flagged by other threads.
    void mirrorPending();

    // Message thread, while a state is being loaded: forgets the changes flagged before it. A
    // mirror made after the load would copy one loaded side over the other.
    void dropPending() noexcept { pending.store (0); }

private:
    enum Source
    {
        link,
        syncLeft,
        syncRight,
        rateLeft,
        rateRight,
        rateSyncLeft,
        rateSyncRight,
        numSources
    };

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override;
    void mirror (Source source, float value);
    void switchedToFreeTime (Source sync, int syncedSamples);
    bool isLinked() const;

    juce::AudioProcessorValueTreeState& tree;
    const std::atomic<bool>& stateLoading;
    const Delay& delay;
    // Bits by Source: set by any thread that changes a source parameter, cleared by the
    // message thread.
    std::atomic<uint32_t> pending { 0 };
};
