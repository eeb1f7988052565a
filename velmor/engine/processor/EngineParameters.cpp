/*
 * Caches a pointer to every parameter's live value once, at construction, from the value tree.
 * Later reads are single loads that turn those values into a block's settings, EQ band lists,
 * impulse-response shaping and tension values. Construction must come first, because every reader
 * dereferences the pointers it stores. Only two methods write back to the host, both through
 * setParameterNotifyingHost: the trim correction and the level parameters held as objects.
 */
#include "velmor/engine/processor/EngineParameters.h"

#include "common/dsp/EQBandModes.h"

#include <cmath>
#include <utility>

namespace
{

// ln(10)/20, so exp(dB * factor) equals 10^(dB/20). For example, 6 dB gives exp(0.691), about
// 1.995.
constexpr float decibelToGainFactor = 0.115129255f;
constexpr float eqBandTolerance = 1e-6f;

// Looks up a parameter's value by ID. jassert stops debug builds on an unknown ID; release builds
// pass the null pointer on.
std::atomic<float>* raw (const juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID)
{
    auto* pointer = tree.getRawParameterValue (parameterID);
    jassert (pointer != nullptr);
    return pointer;
}

} // namespace

float eqBandDefaultFrequency (int bandIndex)
{
    // Spaces the four bands evenly on a log scale from 40 Hz to 10 kHz. Band 0 is 40 Hz, band 1
    // about 252 Hz, band 2 about 1587 Hz and band 3 exactly 40 * 250 = 10000 Hz.
    return 40.0f * std::pow (250.0f, (float) bandIndex / 3.0f);
}

bool eqBandsEqual (const std::vector<EQBand>& a, const std::vector<EQBand>& b)
{
    // Lists of different lengths never match, so a band appearing or vanishing counts as a change.
    if (a.size() != b.size())
        return false;
    // Types must match exactly. The float fields may differ by up to eqBandTolerance, so rounding
    // noise alone does not count as a change.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].type != b[i].type
            || std::abs (a[i].frequency - b[i].frequency) > eqBandTolerance
            || std::abs (a[i].q - b[i].q) > eqBandTolerance
            || std::abs (a[i].gain - b[i].gain) > eqBandTolerance)
            return false;
    return true;
}

EngineParameters::EngineParameters (const juce::AudioProcessorValueTreeState& tree)
{
    lookUpValues (tree);
    // Index 0 holds the post EQ and index 1 the decay EQ; fillEQBands picks with the same mapping.
    // IDs are 1-based, for example "posteq_band1_mode" up to "decayeq_band4_bypass".
    for (int eq = 0; eq < 2; ++eq)
        for (int band = 0; band < 4; ++band)
        {
            const auto id = juce::String (eq == 0 ? "posteq_band" : "decayeq_band") + juce::String (band + 1);
            auto& p = eqBandParameters[(size_t) eq][(size_t) band];
            p.mode = raw (tree, id + "_mode");
            p.frequency = raw (tree, id + "_freq");
            p.q = raw (tree, id + "_q");
            p.gain = raw (tree, id + "_gain");
            p.bypass = raw (tree, id + "_bypass");
        }
    // Both followers share the same suffixes and differ only in prefix, giving IDs such as
    // "revenvthresh" and "sendenvhighcut".
    for (auto [follower, prefix] : { std::pair { &reverbFollowerParameters, "revenv" }, std::pair { &sendFollowerParameters, "sendenv" } })
    {
        const juce::String id (prefix);
        follower->threshold = raw (tree, id + "thresh");
        follower->attack = raw (tree, id + "atk");
        follower->hold = raw (tree, id + "hold");
        follower->release = raw (tree, id + "rel");
        follower->lowCut = raw (tree, id + "lowcut");
        follower->highCut = raw (tree, id + "highcut");
    }
    // These three are kept as parameter objects, not value pointers, because they are written back
    // to the host. "reverb" and "send" are also looked up as values in lookUpValues.
    reverbParameter = tree.getParameter ("reverb");
    sendParameter = tree.getParameter ("send");
    trimLeftParameter = tree.getParameter ("irtrimleft");
}

void EngineParameters::lookUpValues (const juce::AudioProcessorValueTreeState& tree)
{
    // Each entry pairs the address of a member pointer with its ID, so one loop fills all of them.
    const std::pair<std::atomic<float>**, const char*> table[] = {
        { &pTrueStereo, "tsenabled" },        { &pPattern, "pattern" },
        { &pPatSync, "patsync" },             { &pTrigger, "trigger" },
        { &pSync, "sync" },                   { &pRate, "rate" },
        { &pPhase, "phase" },                 { &pMin, "min" },
        { &pMax, "max" },                     { &pSmooth, "smooth" },
        { &pAttack, "attack" },               { &pRelease, "release" },
        { &pTension, "tension" },             { &pTensionAttack, "tensionatk" },
        { &pTensionRelease, "tensionrel" },   { &pSplitLow, "split_low" },
        { &pSplitHigh, "split_high" },        { &pSplitSlope, "split_slope" },
        { &pSnap, "snap" },                   { &pGrid, "grid" },
        { &pSeqStep, "seqstep" },             { &pReverb, "reverb" },
        { &pSend, "send" },                   { &pSendOffset, "sendoffset" },
        { &pRevOffset, "revoffset" },         { &pPredelay, "predelay" },
        { &pPredelaySync, "predelaysync" },   { &pPredelayUseSync, "predelayusesync" },
        { &pWidth, "width" },                 { &pIRDecayRate, "irdecayrate" },
        { &pIRAttack, "irattack" },           { &pIRDecay, "irdecay" },
        { &pIRTrimLeft, "irtrimleft" },       { &pIRTrimRight, "irtrimright" },
        { &pIRStretch, "irstretch" },         { &pIRGain, "irgain" },
        { &pIRReverse, "irreverse" },         { &pIRLowCut, "irlowcut" },
        { &pIRHighCut, "irhighcut" },         { &pIRLowCutSlope, "irlowcutslope" },
        { &pIRHighCutSlope, "irhighcutslope" }, { &pDryWet, "drywet" },
        { &pAlgo, "algo" },                   { &pThreshold, "threshold" },
        { &pSense, "sense" },                 { &pLowCut, "lowcut" },
        { &pHighCut, "highcut" },             { &pOffset, "offset" },
        { &pSendEnvOn, "sendenvon" },         { &pSendEnvAmount, "sendenvamt" },
        { &pRevEnvOn, "revenvon" },           { &pRevEnvAmount, "revenvamt" },
    };
    for (const auto& [pointer, id] : table)
        *pointer = raw (tree, id);
}

void EngineParameters::setParameterNotifyingHost (juce::RangedAudioParameter& parameter, float plainValue)
{
    // The caller passes a value in the parameter's own range; the host takes a value from 0 to 1,
    // so convertTo0to1 maps it across first.
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
}

BlockValues EngineParameters::read (Monitor monitored) const
{
    BlockValues block;
    // Choice parameters are truncated to their index, and switches count as on when nonzero.
    block.trueStereo = value (pTrueStereo) != 0.0f;
    block.trigger = (int) value (pTrigger);
    block.sync = (int) value (pSync);
    block.min = value (pMin);
    block.max = value (pMax);
    block.rate = value (pRate);
    block.phase = value (pPhase);
    block.lowCut = value (pLowCut);
    block.highCut = value (pHighCut);
    block.algo = (int) value (pAlgo);
    block.threshold = value (pThreshold);
    const auto sense = value (pSense);
    // Squaring the inverse makes the control sharper near the top. For example, sense 0.5 gives
    // 0.25, the struct's default, and sense 1 gives 0.
    block.sensitivity = (1.0f - sense) * (1.0f - sense);
    block.revOffset = value (pRevOffset);
    block.sendOffset = value (pSendOffset);
    block.revEnvOn = value (pRevEnvOn) != 0.0f;
    block.sendEnvOn = value (pSendEnvOn) != 0.0f;
    block.revEnvAmount = value (pRevEnvAmount);
    block.sendEnvAmount = value (pSendEnvAmount);
    block.dryWet = value (pDryWet);
    block.width = value (pWidth);
    block.irLowCut = value (pIRLowCut);
    block.irHighCut = value (pIRHighCut);
    block.predelayUseSync = value (pPredelayUseSync) != 0.0f;
    block.predelaySync = (int) value (pPredelaySync);
    block.predelay = value (pPredelay);
    block.splitSlope = (int) value (pSplitSlope);
    // At most one monitor flag is set, matching the single monitored signal.
    block.reverbEnvMonitor = monitored == Monitor::reverbFollower;
    block.sendEnvMonitor = monitored == Monitor::sendFollower;
    block.audioTriggerMonitor = monitored == Monitor::audioTrigger;
    return block;
}

std::vector<EQBand> EngineParameters::buildEQBands (bool decayEQ) const
{
    std::vector<EQBand> bands;
    bands.reserve (4);
    fillEQBands (decayEQ, bands);
    return bands;
}

void EngineParameters::fillEQBands (bool decayEQ, std::vector<EQBand>& bands) const
{
    // clear keeps the vector's capacity, so a list already reserved to four is refilled without
    // allocating.
    bands.clear();
    for (int i = 0; i < 4; ++i)
    {
        const auto& band = eqBandParameters[decayEQ ? 1 : 0][(size_t) i];
        const auto mode = (int) value (band.mode);
        const auto frequency = value (band.frequency);
        const auto gainDb = value (band.gain);
        const auto q = value (band.q);
        const auto bypass = value (band.bypass);

        // makeBand receives the gain in dB. The returned band's gain is compared with 1 below, so
        // it is treated as a linear factor.
        const auto eqBand = velmorEQBandModes.makeBand (i, mode, frequency, q, gainDb);
        const auto type = eqBand.type;
        // These filter types change the sound at any gain. Any other type is kept only when its
        // gain differs from 1 by more than 1e-6, which leaves a flat band out of the list.
        const auto alwaysShapes = type == SVF::LowPass || type == SVF::BandPass || type == SVF::HighPass
                                  || type == SVF::OnePoleHighPass || type == SVF::OnePoleLowPass;
        // A bypassed band is left out altogether, so the list can hold fewer than four entries.
        if (bypass == 0.0f && (alwaysShapes || std::abs (eqBand.gain - 1.0f) > 0.000001f))
            bands.push_back (eqBand);
    }
}

void EngineParameters::readShaping (ImpulseResponse::Shaping& shaping) const
{
    shaping.attack = value (pIRAttack);
    shaping.decay = value (pIRDecay);
    shaping.trimLeft = value (pIRTrimLeft);
    shaping.trimRight = value (pIRTrimRight);
    shaping.stretch = value (pIRStretch);
    shaping.decayRate = value (pIRDecayRate);
    // Converts the gain from dB to a linear factor.
    shaping.gain = std::exp (value (pIRGain) * decibelToGainFactor);
    shaping.reverse = value (pIRReverse) != 0.0f;
    // Both lists are refilled in place, so reading the shaping from the audio side does not
    // allocate once their capacity is four.
    fillEQBands (true, shaping.decayEqBands);
    fillEQBands (false, shaping.postEqBands);
}

bool EngineParameters::pullBackOverlappingTrim()
{
    const auto trimLeft = value (pIRTrimLeft), trimRight = value (pIRTrimRight);
    // The trims are treated as fractions measured from either end. For example, a left trim of 0.7
    // with a right trim of 0.4 passes 1 - 0.4 = 0.6, so the left trim is set to 0.6. Exactly 0.6
    // is left as it is.
    if (trimLeft <= 1.0f - trimRight)
        return false;
    setParameterNotifyingHost (*trimLeftParameter, 1.0f - trimRight);
    return true;
}

GlobalTension EngineParameters::globalTension (bool dualTension) const
{
    // Packs the three tension values as doubles with the flag that says whether separate attack
    // and release tensions apply.
    return { (double) value (pTension), (double) value (pTensionAttack), (double) value (pTensionRelease), dualTension };
}
