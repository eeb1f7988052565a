#pragma once

#include "velmor/engine/ImpulseResponse.h"
#include "velmor/engine/TrueStereoConvolver.h"
#include "velmor/engine/processor/EngineSwap.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

class IRLoadJob;

// The impulse response and the two convolution engines: the one heard and the standby one the
// reload job loads; the cooldown between reloads, the priming of the standby engine from the
// send history, the crossfade and the swap.
//
// Threads: the audio side (processBlock, or prepare and loadResponse while no block runs) does
// everything but loadStandby, which the reload job runs on its own thread.
// - swap: each transition has one side: idle to loading, ready to crossfading and back to idle
//   on the audio side; loading to ready on the worker (the job, after loadStandby).
// - The standby engine belongs to the worker while loading, to the audio side otherwise.
// - reloadRequested: set by any thread (a chosen file, a restore, a shaping change), taken by
//   the audio side.
// - clearTailsPending: audio side only (the envelope's clear-tails crossings).
// - The response: as ImpulseResponse says (published snapshots the editor reads).
// Declared in destruction order: the engines (whose eight convolver threads start in the
// constructor) go before the response.
class ReverbEngines
{
public:
    explicit ReverbEngines (ImpulseResponse::DefaultData defaultResponse);

    // Sizes both engines and the priming scratch for blocks of up to blockSize. Allocates.
    void prepare (int blockSize);

    // Loads the response of path (empty: the embedded default) on the calling thread into the
    // heard engine; any crossfade or pending request is over. Allocates.
    void loadResponse (const juce::String& path);

    // Starts the reload job when asked and no reload or cooldown is under way. Called once at
    // the start of every block's engine work.
    void startReloadIfAsked (IRLoadJob& job, double sampleRate);

    // A loaded standby engine is fed the newest whole engine blocks of the history, then
    // fades in. Not in the block that started its reload: whether the worker is done by then
    // depends on thread timing, so the fade starts at the earliest in the next block, whose
    // start the host decides.
    void primeIfReady (const juce::AudioBuffer<float>& history, int historyWritePos, double sampleRate);

    void coolDown (int numSamples);
    void clearTailsIfAsked();

    // Convolves the block's send signal and adds the engines' outputs to wet; the cross paths
    // only when both the engine's response and trueStereo have them.
    void process (const juce::AudioBuffer<float>& send, int numSamples, bool trueStereo, juce::AudioBuffer<float>& wet);

    // The response takes shaping values that differ from its own, and a reload is asked for. Not
    // allowed to wait (the audio side), it takes nothing and returns false when it finds the
    // response's values held by another thread.
    bool takeShaping (const ImpulseResponse::Shaping& shaping, bool mayWait);

    // The reload job's engine load (worker).
    void loadStandby (const ImpulseResponse& response);

    double tailLengthSeconds (double sampleRate) const;
    EngineSwap swapState() const noexcept { return swap.load(); }
    int crossfadeSamples() const noexcept { return crossfadeLength; }

    std::unique_ptr<ImpulseResponse> impulseResponse;
    std::unique_ptr<TrueStereoConvolver> activeConvolver, standbyConvolver;
    std::atomic<EngineSwap> swap { EngineSwap::idle };
    std::atomic<bool> reloadRequested { false };
    std::atomic<bool> clearTailsPending { false };

private:
    void crossfadeEngines (const juce::AudioBuffer<float>& send, int numSamples, bool trueStereo);

    int reloadCooldown = 0;
    bool reloadStartedThisBlock = false;
    int crossfadeRemaining = 0, crossfadeLength = 0;
    juce::AudioBuffer<float> primingBuffer;
};
