/*
 * Looks up every chain parameter in the plug-in's tree by its ID once. On each read it turns the
 * current raw values into a ChainSettings, or on request into four EQ bands. read maps choice
 * parameters onto the path and mode enums, inverts the duck threshold and fills grouped settings
 * by position. readEqBands builds each band through the shared band-mode table and switches off
 * bypassed or flat ones.
 */
#include "tarnel/engine/ChainParameters.h"

#include "tarnel/engine/PitchShifter.h"
#include "tarnel/engine/TempoSync.h"

#include "common/dsp/EQBandModes.h"

#include <cmath>

namespace
{
// An "EQ" band this close to 0 dB does nothing and is left out.
constexpr float flatGainDb = 1e-4f;
// The band mode index that readEqBands treats as the gain-dependent "EQ" mode.
constexpr int eqMode = 1;

template <typename Enum>
Enum choiceOf (const RawParameter& parameter, int count)
{
    // Casts the choice index for `count` options straight to the enum. Each call passes the number
    // of enumerators its enum declares, e.g. 3 for CrusherPath.
    return (Enum) parameter.choice (count);
}
} // namespace

float ChainSettings::pitchRatioDelta() const noexcept
{
    // 12 semitones give 2 - 1 = 1, -12 give -0.5, and 0 gives 0.
    return std::exp2 (pitchShift / 12.0f) - 1.0f;
}

ChainParameters::Bands ChainParameters::bandsOf (const juce::AudioProcessorValueTreeState& tree, const char* prefix)
{
    const auto band = [&] (int number)
    {
        // An ID is the prefix, the band number counted from 1, then the suffix:
        // "inputeq_band1_freq" for array slot 0.
        const auto id = [&] (const char* kind) { return juce::String (prefix) + juce::String (number) + kind; };
        return Band { { tree, id ("_mode").toRawUTF8() }, { tree, id ("_freq").toRawUTF8() }, { tree, id ("_gain").toRawUTF8() },
                      { tree, id ("_q").toRawUTF8() }, { tree, id ("_bypass").toRawUTF8() } };
    };
    return { band (1), band (2), band (3), band (4) };
}

// Each member is looked up here by its ID, so every ID must exist in the tree's layout.
ChainParameters::ChainParameters (const juce::AudioProcessorValueTreeState& tree)
    : mix (tree, "mix"), outGain (tree, "out_gain"), panDry (tree, "pan_dry"), panDrySum (tree, "pan_dry_sum"),
      panWet (tree, "pan_wet"), panWetSum (tree, "pan_wet_sum"), width (tree, "stereo"),
      duckThreshold (tree, "duck_thres"), duckAmount (tree, "duck_amt"), duckAttack (tree, "duck_atk"),
      duckHold (tree, "duck_hld"), duckRelease (tree, "duck_rel"),
      diffLegacy (tree, "diff_legacy"), diffAmount (tree, "diff_amt"), diffSize (tree, "diff_size"), diffPath (tree, "diff_path"),
      distPre (tree, "dist_pre"), distPrePath (tree, "dist_pre_path"), distPost (tree, "dist_post"), distMode (tree, "dist_mode"),
      distDrive (tree, "dist_drive"), distTrim (tree, "dist_trim"), distColour (tree, "dist_color"), distBias (tree, "dist_bias"),
      distDynamics (tree, "dist_dyn"),
      crushPath (tree, "crush_path"), crushUpsample (tree, "crush_upsample"), crushRate (tree, "crush_srate"),
      crushBits (tree, "crush_bits"),
      tapeAmount (tree, "tape_amt"), flutterRate (tree, "flutter_rate"), flutterDepth (tree, "flutter_depth"),
      wowRate (tree, "wow_rate"), wowDepth (tree, "wow_depth"), wowDrift (tree, "wow_drift"), wowVariance (tree, "wow_var"),
      shifterMode (tree, "shifter_mode"), freqShift (tree, "freq_shift"), pitchShift (tree, "pitch_shift"),
      pitchMode (tree, "pitch_mode"), pitchPath (tree, "pitch_path"), pitchMix (tree, "pitch_mix"),
      phaserPath (tree, "phaser_path"), phaserCentre (tree, "phaser_center"), phaserDepth (tree, "phaser_depth"),
      phaserSync (tree, "phaser_sync"), phaserRate (tree, "phaser_rate"), phaserRateSync (tree, "phaser_rate_sync"),
      phaserResonance (tree, "phaser_res"), phaserMorph (tree, "phaser_morph"), phaserStereo (tree, "phaser_stereo"),
      phaserMix (tree, "phaser_mix"),
      eqPath (tree, "eq_path"),
      inputEq (bandsOf (tree, "inputeq_band")), decayEq (bandsOf (tree, "decayeq_band"))
{
}

ChainSettings ChainParameters::read() const
{
    ChainSettings s;
    // Grouped settings are filled by position, so each list must follow the order its settings
    // type takes.
    s.mixing = { mix.get(), panDry.get(), panDrySum.isOn(), panWet.get(), panWetSum.isOn(), width.get(), outGain.get() };

    s.duckAmount = duckAmount.get();
    // "duck_thres" runs the other way: 0.999 gives a threshold of 0.001, the struct's default.
    s.duckThreshold = 1.0f - duckThreshold.get();
    s.duckAttackMs = duckAttack.get();
    s.duckHoldMs = duckHold.get();
    s.duckReleaseMs = duckRelease.get();

    s.diffLegacy = diffLegacy.isOn();
    s.diffAmount = diffAmount.get();
    s.diffSize = diffSize.get();
    s.diffPath = choiceOf<DiffusionPath> (diffPath, 2);

    s.distPre = distPre.get();
    s.distPost = distPost.get();
    s.distPrePath = choiceOf<SaturationPath> (distPrePath, 2);
    // distMode and, below, pitchMode stay plain ints: choices over 2 and over
    // PitchShifter::numModes options.
    s.distortion = { distMode.choice (2), distDrive.get(), distTrim.get(), distColour.get(), distBias.get(), distDynamics.get() };

    s.crushPath = choiceOf<CrusherPath> (crushPath, 3);
    s.crushUpsample = crushUpsample.isOn();
    s.crushRate = crushRate.get();
    s.crushBits = crushBits.get();

    s.tape = { tapeAmount.get(), flutterRate.get(), flutterDepth.get(), wowRate.get(), wowDepth.get(), wowDrift.get(), wowVariance.get() };

    s.shifterMode = choiceOf<ShifterMode> (shifterMode, 2);
    s.pitchMode = pitchMode.choice (PitchShifter::numModes);
    s.pitchPath = choiceOf<EffectPath> (pitchPath, 2);
    s.pitchShift = pitchShift.get();
    s.freqShift = freqShift.get();
    s.pitchMix = pitchMix.get();

    s.phaserPath = choiceOf<EffectPath> (phaserPath, 2);
    // The sync-kind and note-division choices take their option counts from the sizes of syncKinds
    // and noteDivisions.
    s.phaser = { phaserMix.get(), phaserMorph.get(), phaserResonance.get(), phaserCentre.get(), phaserDepth.get(),
                 phaserStereo.get(), phaserSync.choice ((int) syncKinds.size()), phaserRate.get(),
                 phaserRateSync.choice ((int) noteDivisions.size()) };

    s.eqPath = choiceOf<EqPath> (eqPath, 2);
    return s;
}

std::array<EQBand, 4> ChainParameters::readEqBands (bool decay) const
{
    // decay picks the feedback EQ's bands; otherwise the input/output EQ's bands are used.
    const auto& bands = decay ? decayEq : inputEq;
    std::array<EQBand, 4> result;
    for (size_t b = 0; b < bands.size(); ++b)
    {
        const auto& band = bands[b];
        const int mode = band.mode.choice (EQBandModes::numModes);
        const float gainDb = band.gain.get();
        // The band's array index, 0..3, goes to makeBand along with its mode, frequency, Q and
        // gain.
        result[b] = tarnelEQBandModes.makeBand ((int) b, mode, band.frequency.get(), band.q.get(), gainDb);
        // Bypass turns a band off in any mode, but flatness does so only in mode 1. A 0.00005 dB
        // band there is Off, while the same gain in another mode is kept.
        if (band.bypass.isOn() || (mode == eqMode && std::abs (gainDb) < flatGainDb))
            result[b].type = SVF::Off;
    }
    return result;
}
