#pragma once

#include "tarnel/engine/Distortion.h"
#include "tarnel/engine/DryWetMix.h"
#include "tarnel/engine/Phaser.h"
#include "tarnel/engine/RawParameter.h"
#include "tarnel/engine/TapeStage.h"

#include "common/dsp/EQBand.h"

#include <array>

// Where the movable stages sit, as their path parameters choose.
enum class SaturationPath { pre = 0, feedback = 1 };         // "dist_pre_path"
enum class DiffusionPath { pre = 0, post = 1 };              // "diff_path"
enum class CrusherPath { pre = 0, post = 1, feedback = 2 };  // "crush_path"
enum class EffectPath { feedback = 0, post = 1 };            // "pitch_path", "phaser_path"
enum class ShifterMode { pitch = 0, frequency = 1 };         // "shifter_mode"
enum class EqPath { input = 0, output = 1 };                 // "eq_path"

// Every setting of the chain around the delay, as plain numbers in the parameters' units.
struct ChainSettings
{
    MixSettings mixing;

    float duckAmount = 0.0f;
    float duckThreshold = 0.001f; // on the dry input's magnitude: 1 - "duck_thres"
    float duckAttackMs = 5.0f, duckHoldMs = 0.0f, duckReleaseMs = 500.0f;

    bool diffLegacy = false;
    float diffAmount = 0.0f, diffSize = 0.0f;
    DiffusionPath diffPath = DiffusionPath::pre;

    float distPre = 0.0f, distPost = 0.0f;
    SaturationPath distPrePath = SaturationPath::pre;
    Distortion::Settings distortion;

    CrusherPath crushPath = CrusherPath::pre;
    bool crushUpsample = true;
    float crushRate = 0.0f, crushBits = 0.0f;

    TapeStage::Settings tape;

    ShifterMode shifterMode = ShifterMode::pitch;
    int pitchMode = 1;
    EffectPath pitchPath = EffectPath::post;
    float pitchShift = 0.0f, freqShift = 0.0f, pitchMix = 1.0f;

    EffectPath phaserPath = EffectPath::post;
    Phaser::Settings phaser;

    EqPath eqPath = EqPath::input;

    // "crush_srate" or "crush_bits" above 0.
    bool crusherActive() const noexcept { return crushRate > 0.0f || crushBits > 0.0f; }
    // 2^(semitones / 12) - 1: the pitch shifters' ratio delta.
    float pitchRatioDelta() const noexcept;
};

// Reads the chain's parameters from the plug-in's tree: each looked up once at construction
// and then read with a relaxed load, so the audio thread reads them without locking or
// allocating. The tree must hold the plug-in's whole layout.
class ChainParameters
{
public:
    explicit ChainParameters (const juce::AudioProcessorValueTreeState& tree);

    ChainSettings read() const;

    // The four bands of the input/output EQ or, with decay, of the feedback EQ. A band is Off
    // when bypassed, and in "EQ" mode when its gain is within 1e-4 dB of 0.
    std::array<EQBand, 4> readEqBands (bool decay) const;

private:
    struct Band
    {
        RawParameter mode, frequency, gain, q, bypass;
    };
    using Bands = std::array<Band, 4>;
    static Bands bandsOf (const juce::AudioProcessorValueTreeState& tree, const char* prefix);

    RawParameter mix, outGain, panDry, panDrySum, panWet, panWetSum, width;
    RawParameter duckThreshold, duckAmount, duckAttack, duckHold, duckRelease;
    RawParameter diffLegacy, diffAmount, diffSize, diffPath;
    RawParameter distPre, distPrePath, distPost, distMode, distDrive, distTrim, distColour, distBias, distDynamics;
    RawParameter crushPath, crushUpsample, crushRate, crushBits;
    RawParameter tapeAmount, flutterRate, flutterDepth, wowRate, wowDepth, wowDrift, wowVariance;
    RawParameter shifterMode, freqShift, pitchShift, pitchMode, pitchPath, pitchMix;
    RawParameter phaserPath, phaserCentre, phaserDepth, phaserSync, phaserRate, phaserRateSync, phaserResonance,
        phaserMorph, phaserStereo, phaserMix;
    RawParameter eqPath;
    Bands inputEq, decayEq;
};
