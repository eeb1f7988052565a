#pragma once

#include "velmor/engine/IRFilePath.h"
#include "velmor/engine/ImpulseResponse.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <mutex>

// The reload of the impulse response that processBlock posts to the processor's pool: load
// the chosen file (or only reshape when the path is the one already loaded), tell the
// editor, load the result into the standby engine and report "ready".
//
// The job reads the processor's path once and never writes it back, so a file chosen while
// it runs stays chosen (and requests a reload of its own), and a file that failed to load
// stays in the state although the default plays meanwhile. A failing default leaves a
// silent response instead of an exception on the pool thread.
class IRLoadJob
{
public:
    // Loads the published response of the given record into the standby engine.
    using EngineLoader = std::function<void (const ImpulseResponse&)>;

    static constexpr int stateReady = 2;

    IRLoadJob (ImpulseResponse& impulseResponse, const IRFilePath& irFile, std::atomic<int>& irState,
               juce::ChangeBroadcaster& changeBroadcaster, EngineLoader loadStandbyEngine);

    // Pool thread.
    void run();

    // For prepareToPlay: waits for a running job and keeps the next one from starting
    // while the returned lock is held.
    [[nodiscard]] std::unique_lock<std::mutex> holdOff();

private:
    ImpulseResponse& impulseResponse;
    const IRFilePath& irFile;
    std::atomic<int>& irState;
    juce::ChangeBroadcaster& changeBroadcaster;
    EngineLoader loadStandbyEngine;
    std::mutex running;
};
