#pragma once

#include "velmor/engine/IRFilePath.h"
#include "velmor/engine/ImpulseResponse.h"
#include "velmor/engine/WakeSignal.h"
#include "velmor/engine/processor/EngineSwap.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <mutex>

// The reload of the impulse response, run by the processor's reload thread: load the chosen file (or
// only reshape when the path is the one already loaded), tell the editor, load the result
// into the standby engine and report "ready".
//
// The job runs for the processor's life and sleeps until processBlock asks for
// a reload. The request and the job's state are one atomic state (idle, loading, ready): a
// request moves it from idle to loading and wakes the job, which reloads whenever it finds it
// loading, so no request can be lost between a job finishing and the next being posted.
//
// The job reads the processor's path once and never writes it back, so a file chosen while
// it runs stays chosen (and requests a reload of its own), and a file that failed to load
// stays in the state although the default plays meanwhile. A failing default leaves a
// silent response instead of an exception on the job's thread. It tells the editor through
// responseChanged, which must not post (the processor raises a request for its timer).
//
// A reload may take seconds (a long response with a decay EQ). Asked to exit by its owner,
// or to give way by holdOff, the job stops at its next step (decoding, shaping, before the
// engine load) without loading the engine or reporting "ready", so whoever asked waits
// moments, not the rest of the reload.
class IRLoadJob : public juce::ThreadPoolJob,
                  private juce::Thread::Listener
{
public:
    // Loads the published response of the given record into the standby engine.
    using EngineLoader = std::function<void (const ImpulseResponse&)>;

    // irState: the engines' swap state; processBlock moves it on from ready to crossfading
    // and back to idle.
    IRLoadJob (ImpulseResponse& impulseResponse, const IRFilePath& irFile, std::atomic<EngineSwap>& irState,
               std::function<void()> responseChanged, EngineLoader loadStandbyEngine);
    ~IRLoadJob() override;

    // Audio thread: idle to loading, and wakes the job without taking a lock. Does nothing
    // (false) in another state.
    bool request() noexcept;

    // One reload, when the state is loading; ends in "ready".
    void run();

    // The job's thread: a reload for every request until the job is asked to exit.
    JobStatus runJob() override;

    // For prepareToPlay: stops a running reload at its next step, waits for it, and keeps
    // the next one from starting while the returned lock is held.
    [[nodiscard]] std::unique_lock<std::mutex> holdOff();

private:
    void exitSignalSent() override { wake.post(); }
    bool stopAsked() const noexcept { return shouldExit() || givingWay.load(); }

    ImpulseResponse& impulseResponse;
    const IRFilePath& irFile;
    std::atomic<EngineSwap>& irState;
    std::function<void()> responseChanged;
    EngineLoader loadStandbyEngine;
    std::mutex running;
    std::atomic<bool> givingWay { false }; // written by holdOff, read by the job's steps
    WakeSignal wake;
};
