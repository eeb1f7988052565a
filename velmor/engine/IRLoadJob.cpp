/*
 * Runs impulse-response reloads on a pool thread: runJob sleeps on the wake signal and calls run
 * once per wake. run works under the running mutex, which holdOff also takes, so prepareToPlay
 * never overlaps a reload. The atomic swap state gates both ends: request moves it from idle to
 * loading, and run works only while it still finds loading and ends by setting ready.
 */
#include "velmor/engine/IRLoadJob.h"

IRLoadJob::IRLoadJob (ImpulseResponse& response, const IRFilePath& path, std::atomic<EngineSwap>& state,
                      std::function<void()> changed, EngineLoader loader)
    : juce::ThreadPoolJob ("IRLoadJob"),
      impulseResponse (response),
      irFile (path),
      irState (state),
      responseChanged (std::move (changed)),
      loadStandbyEngine (std::move (loader))
{
    // Makes exitSignalSent post the wake, so a job asleep in wait wakes and sees shouldExit.
    addListener (this);
}

IRLoadJob::~IRLoadJob()
{
    removeListener (this);
}

bool IRLoadJob::request() noexcept
{
    auto expected = EngineSwap::idle;
    if (! irState.compare_exchange_strong (expected, EngineSwap::loading))
        return false;
    wake.post();
    return true;
}

juce::ThreadPoolJob::JobStatus IRLoadJob::runJob()
{
    while (! shouldExit())
    {
        wake.wait();
        if (shouldExit())
            break;
        run();
    }
    return jobHasFinished;
}

void IRLoadJob::run()
{
    const std::lock_guard<std::mutex> lock (running);
    // prepareToPlay may have loaded the response itself while this waited for the lock.
    if (irState.load() != EngineSwap::loading)
        return;

    const ImpulseResponse::StopCheck stop = [this] { return stopAsked(); };
    const auto chosen = irFile.get();
    auto completed = false;
    if (impulseResponse.hasLoaded (chosen))
    {
        try
        {
            completed = impulseResponse.reshape (stop);
        }
        catch (const std::exception&)
        {
            // A reshape that throws falls back to reading the path afresh.
            completed = impulseResponse.loadFileOrSilence (chosen, stop);
        }
    }
    else
    {
        completed = impulseResponse.loadFileOrSilence (chosen, stop);
    }
    if (! completed)
        return;

    responseChanged();
    if (stopAsked())
        return;
    loadStandbyEngine (impulseResponse);
    irState.exchange (EngineSwap::ready);
}

std::unique_lock<std::mutex> IRLoadJob::holdOff()
{
    // Raised before waiting for the lock, so a running reload's stopAsked turns true and it ends
    // at its next step instead of finishing.
    givingWay = true;
    std::unique_lock<std::mutex> lock (running);
    givingWay = false;
    return lock;
}
