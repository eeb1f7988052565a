#pragma once

#include "velmor/engine/IRFilePath.h"
#include "velmor/engine/IRLoadJob.h"
#include "velmor/engine/ImpulseResponse.h"
#include "velmor/engine/JobThread.h"
#include "velmor/engine/TrueStereoConvolver.h"
#include "velmor/engine/processor/EngineSwap.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// The impulse response, the two convolution engines (the one heard and the standby one) and the
// reload job that loads the standby one; the cooldown between reloads, the priming of the
// standby engine from the send history, the crossfade and the swap.
//
// Threads: the audio side (processBlock, or prepare and loadResponse while no block runs) does
// everything but the reload, which the job runs on its own thread (or runReloadJob's caller).
// - The swap state: each transition has one side: idle to loading, ready to crossfading and
//   back to idle on the audio side; loading to ready on the job, after the standby load.
// - The standby engine belongs to the job while loading, to the audio side otherwise.
// - Reload requests: any thread asks (a chosen file, a restore, a shaping change); the audio
//   side takes them.
// - Clear-tails requests: the audio side's (the envelope's clear-tails crossings).
// - The response: as ImpulseResponse says (published snapshots the editor reads).
// Declared in destruction order: the job's thread stops before the job, the engines (whose
// eight convolver threads start in the constructor) go before the response.
class ReverbEngines
{
public:
    // irFile: the chosen response file the job loads. responseChanged: called on the job's
    // thread when it has a new response; it must not post.
    ReverbEngines (ImpulseResponse::DefaultData defaultResponse, const IRFilePath& irFile,
                   std::function<void()> responseChanged);

    // The owner's thread: the job's thread runs from start until stop (or destruction), which
    // waits for a running reload to stop at its next step.
    void startReloadThread();
    void stopReloadThread();

    // Runs on the calling thread a reload the audio side has asked for and the job's thread
    // has not taken yet; returns once no reload is under way.
    void runReloadJob() { job.run(); }

    // Any thread: a reload under way that no thread of the engines' own will run, as the
    // system gave none; the owner runs it (runReloadJob) where waiting is allowed.
    bool reloadAwaitsACaller() const noexcept { return ! reloadThreadRunning.load() && swap.load() == EngineSwap::loading; }

    // For prepareToPlay: stops a running reload at its next step, waits for it, and keeps
    // the next one from starting while the returned lock is held.
    [[nodiscard]] std::unique_lock<std::mutex> holdOffReloads() { return job.holdOff(); }

    // Sizes both engines and the priming scratch for blocks of up to blockSize. Allocates.
    void prepare (int blockSize);

    // While no block runs (prepareToPlay): the rate the response is resampled to, and shaping
    // values taken as they are.
    void setHostSampleRate (double rate) { impulseResponse->setHostSampleRate (rate); }
    void setShaping (const ImpulseResponse::Shaping& shaping) { impulseResponse->setShaping (shaping); }

    // Loads the response of path (empty: the embedded default) on the calling thread into the
    // heard engine; any crossfade, pending request or cooldown is over. Allocates.
    void loadResponse (const juce::String& path);

    // Any thread: a reload at the next block that may start one.
    void requestReload() noexcept { reloadRequested = true; }

    // Audio side: a reset of the heard engine's tails before the block's convolution, or none.
    void requestClearTails() noexcept { clearTailsPending = true; }
    void dropClearTails() noexcept { clearTailsPending = false; }

    // Starts the reload job when asked and no reload or cooldown is under way. Called once at
    // the start of every block's engine work. When the block may wait (an offline render:
    // nothing waits for the audio) it waits for a reload under way to end, so the render
    // plays as if every reload were over within the block that started it.
    void startReloadIfAsked (double sampleRate, bool mayWait = false);

    // A loaded standby engine takes over. While the heard engine has played nothing since it
    // was loaded or reset (a restore right after prepare, an export's first block), it takes
    // over at once, with nothing to fade from. Otherwise it is fed the newest whole engine
    // blocks of the history, then fades in; not in the block that started its reload: whether
    // the worker is done by then depends on thread timing, so the fade starts at the earliest
    // in the next block, whose start the host decides.
    void primeIfReady (const juce::AudioBuffer<float>& history, int historyWritePos, double sampleRate);

    void coolDown (int numSamples);

    // Resets the heard engines when asked; returns whether it did, so that the owner forgets
    // the send history too: a standby engine primed from it would bring the tails back.
    bool clearTailsIfAsked();

    // Convolves the block's send signal and adds the engines' outputs to wet; the cross paths
    // only when both the engine's response and trueStereo have them.
    void process (const juce::AudioBuffer<float>& send, int numSamples, bool trueStereo, juce::AudioBuffer<float>& wet);

    // The response takes shaping values that differ from its own, and a reload is asked for. Not
    // allowed to wait (the audio side), it takes nothing and returns false when it finds the
    // response's values held by another thread.
    bool takeShaping (const ImpulseResponse::Shaping& shaping, bool mayWait);

    //============================================================================== reads
    const ImpulseResponse& response() const noexcept { return *impulseResponse; }
    std::shared_ptr<const ImpulseResponse::Processed> processedResponse() const { return impulseResponse->getProcessed(); }
    // Any thread: how long the wet signal rings on after the input ends: the response's
    // length after the pre-delay that holds the input back; nothing without a response.
    double tailLengthSeconds (double sampleRate, int preDelaySamples) const;
    EngineSwap swapState() const noexcept { return swap.load(); }
    bool isReloadRequested() const noexcept { return reloadRequested.load(); }
    int crossfadeSamples() const noexcept { return crossfadeLength; }
    // The audio side's: the engine heard now.
    const TrueStereoConvolver& heardEngine() const noexcept { return *activeConvolver; }

private:
    void crossfadeEngines (const juce::AudioBuffer<float>& send, int numSamples, bool trueStereo);

    std::unique_ptr<ImpulseResponse> impulseResponse;
    std::unique_ptr<TrueStereoConvolver> activeConvolver, standbyConvolver;
    std::atomic<EngineSwap> swap { EngineSwap::idle };
    std::atomic<bool> reloadRequested { false };
    std::atomic<bool> clearTailsPending { false };
    IRLoadJob job;
    JobThread reloadThread { "IRLoadJob", job };
    std::atomic<bool> reloadThreadRunning { false }; // the owner's thread writes it, at start

    // The audio side's.
    int reloadCooldown = 0;
    bool reloadStartedThisBlock = false;
    int crossfadeRemaining = 0, crossfadeLength = 0;
    // The heard engine has convolved a sample since it was loaded or reset.
    bool heardEngineHasPlayed = false;
    juce::AudioBuffer<float> primingBuffer;
};
