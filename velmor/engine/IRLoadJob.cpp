#include "velmor/engine/IRLoadJob.h"

IRLoadJob::IRLoadJob (ImpulseResponse& response, const IRFilePath& path, std::atomic<int>& state,
                      juce::ChangeBroadcaster& broadcaster, EngineLoader loader)
    : impulseResponse (response),
      irFile (path),
      irState (state),
      changeBroadcaster (broadcaster),
      loadStandbyEngine (std::move (loader))
{
}

void IRLoadJob::run()
{
    const std::lock_guard<std::mutex> lock (running);

    const auto chosen = irFile.get();
    if (chosen == impulseResponse.getRequestedPath())
    {
        try
        {
            impulseResponse.reshape();
        }
        catch (const std::exception&)
        {
            impulseResponse.loadFileOrSilence (chosen);
        }
    }
    else
    {
        impulseResponse.loadFileOrSilence (chosen);
    }

    changeBroadcaster.sendChangeMessage();
    loadStandbyEngine (impulseResponse);
    irState.exchange (stateReady);
}

std::unique_lock<std::mutex> IRLoadJob::holdOff()
{
    return std::unique_lock<std::mutex> (running);
}
