#pragma once

#include "common/dsp/EQBand.h"
#include "velmor/engine/ImpulseResponse.h"
#include "velmor/engine/PatternCurve.h"
#include "velmor/engine/processor/Monitor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

// Band lists compare equal when they match in length and type and differ by at most 1e-6
// in frequency, Q and gain.
bool eqBandsEqual (const std::vector<EQBand>& a, const std::vector<EQBand>& b);

// Default frequency of EQ band i (0-based) of both EQs: 40 Hz times 250^(i/3).
float eqBandDefaultFrequency (int bandIndex);

// The parameter values a block works with, read once at its start.
struct BlockValues
{
    bool trueStereo = true;
    int trigger = 0, sync = 9, algo = 0, predelaySync = 0, splitSlope = 0;
    float min = 0, max = 1, rate = 1, phase = 0, lowCut = 20, highCut = 20000, threshold = 0.5f;
    float sensitivity = 0.25f, revOffset = 0, sendOffset = 0, revEnvAmount = 0, sendEnvAmount = 0;
    float dryWet = 0.25f, width = 1, irLowCut = 240, irHighCut = 20000, predelay = 0;
    bool revEnvOn = false, sendEnvOn = false, predelayUseSync = false;
    bool reverbEnvMonitor = false, sendEnvMonitor = false, audioTriggerMonitor = false;
    bool monitoring() const { return reverbEnvMonitor || sendEnvMonitor || audioTriggerMonitor; }
};

// Velmor's parameters as the engine reads them: each looked up in the tree once, so that the
// audio thread never searches the tree by name, and turned into the values the engine uses
// (the block's values, the response's shaping, the EQ band lists, the global tensions).
//
// Threads: built on the message thread after the tree; the pointers never change after that.
// The tree's values have one writer each, the framework's parameter objects (host, editor,
// restores); every read here is a relaxed load, so read, fillEQBands, readShaping and
// globalTension run on any thread. setParameterNotifyingHost runs the parameter's listeners
// on the calling thread: the audio side for the level sync and the trim correction, the
// message side for restores.
class EngineParameters
{
public:
    struct EQBandParameters
    {
        std::atomic<float>* mode = nullptr;
        std::atomic<float>* frequency = nullptr;
        std::atomic<float>* q = nullptr;
        std::atomic<float>* gain = nullptr;
        std::atomic<float>* bypass = nullptr;
    };

    struct FollowerParameters
    {
        std::atomic<float>* threshold = nullptr;
        std::atomic<float>* attack = nullptr;
        std::atomic<float>* hold = nullptr;
        std::atomic<float>* release = nullptr;
        std::atomic<float>* lowCut = nullptr;
        std::atomic<float>* highCut = nullptr;
    };

    // The tree must hold every ID of Velmor's layout.
    explicit EngineParameters (const juce::AudioProcessorValueTreeState& tree);

    static float value (const std::atomic<float>* parameter) { return parameter->load (std::memory_order_relaxed); }
    static void setParameterNotifyingHost (juce::RangedAudioParameter& parameter, float plainValue);

    // monitored: the one signal the output carries instead of the mix this block.
    BlockValues read (Monitor monitored) const;

    // The bands of the post EQ (decayEQ false) or the decay EQ that shape the sound, in band
    // order. fillEQBands refills a list whose capacity is already four, so the audio side
    // allocates nothing.
    std::vector<EQBand> buildEQBands (bool decayEQ) const;
    void fillEQBands (bool decayEQ, std::vector<EQBand>& bands) const;

    void readShaping (ImpulseResponse::Shaping& shaping) const;
    // The left trim may reach the right one's start but not pass it: one past it is set back
    // there (the host hears of it) and true returned. The write runs the tree's listeners on
    // this thread; the processor's ask for another refresh, which sees the corrected value.
    bool pullBackOverlappingTrim();
    GlobalTension globalTension (bool dualTension) const;

    std::atomic<float>* pTrueStereo = nullptr;
    std::atomic<float>* pPattern = nullptr;
    std::atomic<float>* pPatSync = nullptr;
    std::atomic<float>* pTrigger = nullptr;
    std::atomic<float>* pSync = nullptr;
    std::atomic<float>* pRate = nullptr;
    std::atomic<float>* pPhase = nullptr;
    std::atomic<float>* pMin = nullptr;
    std::atomic<float>* pMax = nullptr;
    std::atomic<float>* pSmooth = nullptr;
    std::atomic<float>* pAttack = nullptr;
    std::atomic<float>* pRelease = nullptr;
    std::atomic<float>* pTension = nullptr;
    std::atomic<float>* pTensionAttack = nullptr;
    std::atomic<float>* pTensionRelease = nullptr;
    std::atomic<float>* pSplitLow = nullptr;
    std::atomic<float>* pSplitHigh = nullptr;
    std::atomic<float>* pSplitSlope = nullptr;
    std::atomic<float>* pSnap = nullptr;
    std::atomic<float>* pGrid = nullptr;
    std::atomic<float>* pSeqStep = nullptr;
    std::atomic<float>* pReverb = nullptr;
    std::atomic<float>* pSend = nullptr;
    std::atomic<float>* pSendOffset = nullptr;
    std::atomic<float>* pRevOffset = nullptr;
    std::atomic<float>* pPredelay = nullptr;
    std::atomic<float>* pPredelaySync = nullptr;
    std::atomic<float>* pPredelayUseSync = nullptr;
    std::atomic<float>* pWidth = nullptr;
    std::atomic<float>* pIRDecayRate = nullptr;
    std::atomic<float>* pIRAttack = nullptr;
    std::atomic<float>* pIRDecay = nullptr;
    std::atomic<float>* pIRTrimLeft = nullptr;
    std::atomic<float>* pIRTrimRight = nullptr;
    std::atomic<float>* pIRStretch = nullptr;
    std::atomic<float>* pIRGain = nullptr;
    std::atomic<float>* pIRReverse = nullptr;
    std::atomic<float>* pIRLowCut = nullptr;
    std::atomic<float>* pIRHighCut = nullptr;
    std::atomic<float>* pIRLowCutSlope = nullptr;
    std::atomic<float>* pIRHighCutSlope = nullptr;
    std::atomic<float>* pDryWet = nullptr;
    std::atomic<float>* pAlgo = nullptr;
    std::atomic<float>* pThreshold = nullptr;
    std::atomic<float>* pSense = nullptr;
    std::atomic<float>* pLowCut = nullptr;
    std::atomic<float>* pHighCut = nullptr;
    std::atomic<float>* pOffset = nullptr;
    std::atomic<float>* pSendEnvOn = nullptr;
    std::atomic<float>* pSendEnvAmount = nullptr;
    std::atomic<float>* pRevEnvOn = nullptr;
    std::atomic<float>* pRevEnvAmount = nullptr;

    std::array<std::array<EQBandParameters, 4>, 2> eqBandParameters {};
    FollowerParameters reverbFollowerParameters, sendFollowerParameters;
    // The levels the engine writes back: they follow an edited or switched pattern.
    juce::RangedAudioParameter* reverbParameter = nullptr;
    juce::RangedAudioParameter* sendParameter = nullptr;

private:
    juce::RangedAudioParameter* trimLeftParameter = nullptr;

    void lookUpValues (const juce::AudioProcessorValueTreeState& tree);
};
