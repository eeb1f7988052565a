#include "velmor/engine/processor/ReverbEngines.h"

#include "velmor/engine/processor/EngineParameters.h"

#include <cmath>

namespace
{

constexpr double reloadCooldownSeconds = 0.25;
constexpr double crossfadeMs = 50.0;

} // namespace

ReverbEngines::ReverbEngines (ImpulseResponse::DefaultData defaultResponse, const IRFilePath& irFile,
                              std::function<void()> responseChanged)
    : impulseResponse (std::make_unique<ImpulseResponse> (defaultResponse)),
      activeConvolver (std::make_unique<TrueStereoConvolver>()),
      standbyConvolver (std::make_unique<TrueStereoConvolver>()),
      job (*impulseResponse, irFile, swap, std::move (responseChanged),
           [this] (const ImpulseResponse& response) { standbyConvolver->loadImpulseResponse (*response.getProcessed()); })
{
}

void ReverbEngines::startReloadThread()
{
    reloadThreadRunning = reloadThread.start();
}

void ReverbEngines::stopReloadThread()
{
    reloadThread.stop();
}

void ReverbEngines::prepare (int blockSize)
{
    activeConvolver->prepare (blockSize);
    standbyConvolver->prepare (blockSize);
    primingBuffer.setSize (2, blockSize);
}

void ReverbEngines::loadResponse (const juce::String& path)
{
    // The response loaded here is the one a pending request asks for. A default that cannot
    // be decoded leaves the engine silent rather than throw into the host.
    reloadRequested = false;
    impulseResponse->loadFileOrSilence (path);
    activeConvolver->loadImpulseResponse (*impulseResponse->getProcessed());
    swap = EngineSwap::idle;
    // The engines start afresh: a cooldown from a reload before this does not hold up the
    // first one after it (a restore followed by an export must play its response at once).
    reloadCooldown = 0;
    reloadStartedThisBlock = false;
    crossfadeRemaining = crossfadeLength = 0;
    heardEngineHasPlayed = false;
}

void ReverbEngines::startReloadIfAsked (double sampleRate, bool mayWait)
{
    reloadStartedThisBlock = false;
    if (swap.load() == EngineSwap::idle && reloadCooldown <= 0 && reloadRequested.exchange (false))
    {
        reloadCooldown = (int) (sampleRate * reloadCooldownSeconds);
        reloadStartedThisBlock = job.request();
    }
    // The reload runs here unless the job's thread has taken it, which this then waits for.
    if (mayWait && swap.load() == EngineSwap::loading)
        job.run();
}

void ReverbEngines::primeIfReady (const juce::AudioBuffer<float>& history, int historyWritePos, double sampleRate)
{
    if (swap.load() != EngineSwap::ready)
        return;

    // An engine that has played nothing holds nothing: the freshly loaded one, silent too,
    // continues it exactly, without the history (which may predate a reset).
    if (! heardEngineHasPlayed)
    {
        std::swap (activeConvolver, standbyConvolver);
        swap = EngineSwap::idle;
        return;
    }
    if (reloadStartedThisBlock)
        return;

    // The history already passed the send path's cuts, so it is fed as it is. Only whole
    // engine blocks are fed, and they are the newest ones: the block that follows must
    // continue the standby engine's input exactly where the active engine's stands. All
    // four paths are fed, so a true-stereo response's cross paths do not start from silence.
    auto& standby = *standbyConvolver;
    const auto chunk = activeConvolver->blockSize;
    const auto historyLength = history.getNumSamples();
    const auto chunks = chunk > 0 ? historyLength / chunk : 0;

    auto readPosition = (historyWritePos + historyLength - chunks * chunk) % juce::jmax (1, historyLength);
    for (int c = 0; c < chunks; ++c)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto* source = history.getReadPointer (channel);
            auto* scratch = primingBuffer.getWritePointer (channel);
            for (int k = 0; k < chunk; ++k)
                scratch[k] = source[(readPosition + k) % historyLength];
        }
        standby.process (primingBuffer.getReadPointer (0), primingBuffer.getReadPointer (1), chunk);
        readPosition = (readPosition + chunk) % historyLength;
    }

    swap = EngineSwap::crossfading;
    crossfadeRemaining = crossfadeLength = (int) std::ceil (sampleRate * crossfadeMs / 1000.0);
}

void ReverbEngines::coolDown (int numSamples)
{
    if (reloadCooldown > 0)
        reloadCooldown -= numSamples;
}

bool ReverbEngines::clearTailsIfAsked()
{
    if (! clearTailsPending)
        return false;
    // Both engines heard during a fade fall silent, the one fading in included.
    activeConvolver->reset();
    if (swap.load() == EngineSwap::crossfading)
        standbyConvolver->reset();
    heardEngineHasPlayed = false;
    clearTailsPending = false;
    return true;
}

void ReverbEngines::process (const juce::AudioBuffer<float>& send, int numSamples, bool trueStereo,
                             juce::AudioBuffer<float>& wet)
{
    if (numSamples > 0)
    {
        activeConvolver->process (send.getReadPointer (0), send.getReadPointer (1), numSamples);
        heardEngineHasPlayed = true;
    }

    const auto crossfading = swap.load() == EngineSwap::crossfading;
    if (crossfading)
        crossfadeEngines (send, numSamples, trueStereo);

    auto* wetL = wet.getWritePointer (0);
    auto* wetR = wet.getWritePointer (1);
    auto add = [numSamples] (float* destination, const std::vector<float>& source)
    {
        juce::FloatVectorOperations::add (destination, source.data(), numSamples);
    };
    auto addEngine = [&] (const TrueStereoConvolver& engine)
    {
        add (wetL, engine.outputL);
        add (wetR, engine.outputR);
        if (engine.trueStereo && trueStereo)
        {
            add (wetL, engine.outputRtoL);
            add (wetR, engine.outputLtoR);
        }
    };
    if (crossfading)
        addEngine (*standbyConvolver);
    addEngine (*activeConvolver);
    if (crossfading && crossfadeRemaining < 1)
    {
        swap = EngineSwap::idle;
        std::swap (activeConvolver, standbyConvolver);
    }
}

void ReverbEngines::crossfadeEngines (const juce::AudioBuffer<float>& send, int numSamples, bool trueStereo)
{
    auto& standby = *standbyConvolver;
    auto& active = *activeConvolver;
    if (numSamples > 0)
        standby.process (send.getReadPointer (0), send.getReadPointer (1), numSamples);

    const auto activeCross = active.trueStereo && trueStereo;
    const auto standbyCross = standby.trueStereo && trueStereo;
    for (int k = 0; k < numSamples; ++k)
    {
        const auto u = juce::jlimit (0.0f, 1.0f, 1.0f - (float) crossfadeRemaining / (float) crossfadeLength);
        active.outputL[(size_t) k] *= 1.0f - u;
        active.outputR[(size_t) k] *= 1.0f - u;
        standby.outputL[(size_t) k] *= u;
        standby.outputR[(size_t) k] *= u;
        if (activeCross)
        {
            active.outputLtoR[(size_t) k] *= 1.0f - u;
            active.outputRtoL[(size_t) k] *= 1.0f - u;
        }
        if (standbyCross)
        {
            standby.outputLtoR[(size_t) k] *= u;
            standby.outputRtoL[(size_t) k] *= u;
        }
        --crossfadeRemaining;
    }
}

bool ReverbEngines::takeShaping (const ImpulseResponse::Shaping& shaping, bool mayWait)
{
    // The response compares and takes the values in one step, so a reshape that starts
    // meanwhile sees either the old or the new values.
    using Update = ImpulseResponse::ShapingUpdate;
    auto update = Update::busy;
    if (mayWait)
        update = impulseResponse->setShapingIfChanged (shaping, eqBandsEqual) ? Update::changed : Update::unchanged;
    else
        update = impulseResponse->trySetShapingIfChanged (shaping, eqBandsEqual);
    if (update == Update::changed)
        reloadRequested = true;
    return update != Update::busy;
}

double ReverbEngines::tailLengthSeconds (double sampleRate, int preDelaySamples) const
{
    const auto responseLength = impulseResponse->getProcessedLength();
    if (sampleRate <= 0.0 || responseLength <= 0)
        return 0.0;
    return (double) (juce::jmax (0, preDelaySamples) + responseLength) / sampleRate;
}
