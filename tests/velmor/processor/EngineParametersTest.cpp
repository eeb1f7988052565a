/*
 * Tests EngineParameters over a parameter tree that holds Velmor's layout with no processor around
 * it. The tests check that it keeps the tree's own value pointers, reads them into a per-block
 * snapshot and builds EQ band lists that leave out bands with no effect. They also check that it
 * fills the impulse response's shaping settings and writes values back so the tree's listeners
 * hear them. Each test sets plain values through the host first, then reads through
 * EngineParameters, so what it sees is the tree's state at the moment of the call.
 */
#include "velmor/engine/processor/EngineParameters.h"

#include "support/ParameterTreeHost.h"
#include "velmor/engine/VelmorAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace
{

using testsupport::ParameterTreeHost;

// Velmor's own layout in a tree without a processor around it.
struct Velmor
{
    // The host is declared first because members are built in declaration order: parameters is
    // built from host.tree, so swapping the two lines would hand it a tree not yet constructed.
    ParameterTreeHost host { VelmorAudioProcessor::createParameterLayout() };
    EngineParameters parameters { host.tree };
};

// Equal pointers show that EngineParameters holds the tree's atomic values themselves rather than
// copies. The indices show the layout: the first index 0 is the post EQ and 1 the decay EQ, and
// the band index is zero-based, so [1][3] is decayeq band 4.
TEST (EngineParameters, PointsAtTheTreesValues)
{
    Velmor v;
    EXPECT_EQ (v.parameters.pSense, v.host.tree.getRawParameterValue ("sense"));
    EXPECT_EQ (v.parameters.pRevEnvAmount, v.host.tree.getRawParameterValue ("revenvamt"));
    EXPECT_EQ (v.parameters.eqBandParameters[1][3].bypass, v.host.tree.getRawParameterValue ("decayeq_band4_bypass"));
    EXPECT_EQ (v.parameters.eqBandParameters[0][0].mode, v.host.tree.getRawParameterValue ("posteq_band1_mode"));
    EXPECT_EQ (v.parameters.reverbFollowerParameters.release, v.host.tree.getRawParameterValue ("revenvrel"));
    EXPECT_EQ (v.parameters.sendFollowerParameters.highCut, v.host.tree.getRawParameterValue ("sendenvhighcut"));
    // Reverb and send are held as parameter objects rather than raw values, since they are written
    // back through setParameterNotifyingHost.
    EXPECT_EQ (v.parameters.reverbParameter, v.host.tree.getParameter ("reverb"));
    EXPECT_EQ (v.parameters.sendParameter, v.host.tree.getParameter ("send"));
}

// An untouched tree gives the layout's defaults, and Monitor::none leaves every monitor flag
// false.
TEST (EngineParameters, ABlockOfDefaults)
{
    Velmor v;
    const auto block = v.parameters.read (Monitor::none);
    EXPECT_TRUE (block.trueStereo);
    EXPECT_EQ (block.trigger, 0);
    EXPECT_EQ (block.sync, 9); // "1/1"
    EXPECT_FLOAT_EQ (block.dryWet, 0.25f);
    EXPECT_FLOAT_EQ (block.irLowCut, 240.0f);
    EXPECT_FLOAT_EQ (block.threshold, 0.5f);
    // "sense" 0.5: (1 - 0.5)^2.
    EXPECT_FLOAT_EQ (block.sensitivity, 0.25f);
    EXPECT_FALSE (block.predelayUseSync);
    EXPECT_FALSE (block.monitoring());
}

// Each value here differs from its default, so a field read from the wrong id would fail. For
// example, "tsenabled" 0 must come out as trueStereo false.
TEST (EngineParameters, ABlockReadsEveryValue)
{
    Velmor v;
    const std::pair<const char*, float> settings[] = {
        { "tsenabled", 0.0f }, { "trigger", 2.0f },      { "sync", 13.0f },      { "min", 0.25f },
        { "max", 0.75f },      { "rate", 2.0f },         { "phase", 0.5f },      { "lowcut", 100.0f },
        { "highcut", 8000.0f }, { "algo", 1.0f },        { "threshold", 0.75f }, { "revoffset", -0.5f },
        { "sendoffset", 0.25f }, { "revenvon", 1.0f },   { "sendenvon", 1.0f },  { "revenvamt", 2.5f },
        { "sendenvamt", -1.0f }, { "drywet", 0.5f },     { "width", 1.5f },      { "irlowcut", 500.0f },
        { "irhighcut", 9000.0f }, { "predelay", 120.0f }, { "predelayusesync", 1.0f }, { "predelaysync", 5.0f },
        { "split_slope", 2.0f },
    };
    for (const auto& [id, value] : settings)
        v.host.set (id, value);

    const auto block = v.parameters.read (Monitor::none);
    EXPECT_FALSE (block.trueStereo);
    EXPECT_EQ (block.trigger, 2);
    EXPECT_EQ (block.sync, 13);
    EXPECT_FLOAT_EQ (block.min, 0.25f);
    EXPECT_FLOAT_EQ (block.max, 0.75f);
    EXPECT_NEAR (block.rate, 2.0f, 1e-4f); // skewed range in steps of 1e-5
    EXPECT_FLOAT_EQ (block.phase, 0.5f);
    EXPECT_FLOAT_EQ (block.lowCut, 100.0f);
    EXPECT_FLOAT_EQ (block.highCut, 8000.0f);
    EXPECT_EQ (block.algo, 1);
    EXPECT_FLOAT_EQ (block.threshold, 0.75f);
    EXPECT_FLOAT_EQ (block.revOffset, -0.5f);
    EXPECT_FLOAT_EQ (block.sendOffset, 0.25f);
    EXPECT_TRUE (block.revEnvOn);
    EXPECT_TRUE (block.sendEnvOn);
    EXPECT_NEAR (block.revEnvAmount, 2.5f, 1e-5f);
    EXPECT_NEAR (block.sendEnvAmount, -1.0f, 1e-5f);
    EXPECT_FLOAT_EQ (block.dryWet, 0.5f);
    EXPECT_FLOAT_EQ (block.width, 1.5f);
    EXPECT_FLOAT_EQ (block.irLowCut, 500.0f);
    EXPECT_FLOAT_EQ (block.irHighCut, 9000.0f);
    EXPECT_FLOAT_EQ (block.predelay, 120.0f);
    EXPECT_TRUE (block.predelayUseSync);
    EXPECT_EQ (block.predelaySync, 5); // "1/8T"
    EXPECT_EQ (block.splitSlope, 2);
}

// A fresh Velmor for each case keeps an earlier "sense" from leaking into the next read.
TEST (EngineParameters, SensitivityIsTheSquareOfOneMinusSense)
{
    // (1 - s)^2: 0 -> 1, 0.2 -> 0.64, 0.5 -> 0.25, 0.9 -> 0.01, 1 -> 0.
    for (const auto [sense, expected] : { std::pair { 0.0f, 1.0f }, std::pair { 0.2f, 0.64f }, std::pair { 0.5f, 0.25f },
                                          std::pair { 0.9f, 0.01f }, std::pair { 1.0f, 0.0f } })
    {
        Velmor v;
        v.host.set ("sense", sense);
        EXPECT_NEAR (v.parameters.read (Monitor::none).sensitivity, expected, 1e-6f) << sense;
    }
}

// One Velmor serves every case because read takes the monitor as an argument. The flags depend
// only on that argument, not on earlier reads.
TEST (EngineParameters, TheMonitoredSignalSetsOneFlag)
{
    struct Case
    {
        Monitor monitor;
        bool audioTrigger, reverbFollower, sendFollower;
    };
    Velmor v;
    for (const auto& c : { Case { Monitor::none, false, false, false }, Case { Monitor::audioTrigger, true, false, false },
                           Case { Monitor::reverbFollower, false, true, false }, Case { Monitor::sendFollower, false, false, true } })
    {
        const auto block = v.parameters.read (c.monitor);
        EXPECT_EQ (block.audioTriggerMonitor, c.audioTrigger) << (int) c.monitor;
        EXPECT_EQ (block.reverbEnvMonitor, c.reverbFollower) << (int) c.monitor;
        EXPECT_EQ (block.sendEnvMonitor, c.sendFollower) << (int) c.monitor;
        EXPECT_EQ (block.monitoring(), c.monitor != Monitor::none) << (int) c.monitor;
    }
}

// The settings hold id suffixes that are joined to "posteq" or "decayeq", so one table checks both
// EQs. expectedTypes lists the kept bands in band order.
struct BandCase
{
    const char* description;
    std::vector<std::pair<const char*, float>> settings;
    std::vector<SVF::EQType> expectedTypes;
};

// From the cases: mode 0 makes band 1 HighPass, band 2 BandPass and band 4 LowPass. Mode 2 makes
// band 1 OnePoleHighPass and band 4 OnePoleLowPass, while band 2 in mode 2 is kept as Off only
// when its gain is not 0 dB. The default mode is a shelf or peak, and a bypassed band is always
// dropped.
TEST (EngineParameters, EQBandListsHoldOnlyTheBandsThatShape)
{
    // A shelf or peak shapes when its gain factor is more than 1e-6 away from 1: 1e-6 dB is a
    // factor of 1 + 1.2e-7 (left out), 5e-5 dB one of 1 + 5.8e-6 (kept). Filters always shape.
    const BandCase cases[] = {
        { "defaults: shelves and peaks at 0 dB", {}, {} },
        { "band 1 filter at 0 dB", { { "_band1_mode", 0.0f } }, { SVF::HighPass } },
        { "band 1 filter, bypassed", { { "_band1_mode", 0.0f }, { "_band1_bypass", 1.0f } }, {} },
        { "band 3 peak at +6 dB, bypassed", { { "_band3_gain", 6.0f }, { "_band3_bypass", 1.0f } }, {} },
        { "band 1 shelf at 1e-6 dB", { { "_band1_gain", 1e-6f } }, {} },
        { "band 1 shelf at 5e-5 dB", { { "_band1_gain", 5e-5f } }, { SVF::LowShelf } },
        { "band 2 Filter2 at 0 dB", { { "_band2_mode", 2.0f } }, {} },
        { "band 2 Filter2 at +3 dB", { { "_band2_mode", 2.0f }, { "_band2_gain", 3.0f } }, { SVF::Off } },
        { "bands 1 and 4 Filter2", { { "_band1_mode", 2.0f }, { "_band4_mode", 2.0f } }, { SVF::OnePoleHighPass, SVF::OnePoleLowPass } },
        { "band 4 filter, band 3 peak", { { "_band4_mode", 0.0f }, { "_band3_gain", -6.0f } }, { SVF::Peak, SVF::LowPass } },
        { "band 2 filter, band 4 shelf", { { "_band2_mode", 0.0f }, { "_band4_gain", 2.0f } }, { SVF::BandPass, SVF::HighShelf } },
    };

    // The same table runs against the post EQ and then the decay EQ.
    for (const auto decay : { false, true })
        for (const auto& c : cases)
        {
            Velmor v;
            const juce::String prefix = decay ? "decayeq" : "posteq";
            for (const auto& [suffix, value] : c.settings)
                v.host.set ((prefix + suffix).toRawUTF8(), value);

            const auto bands = v.parameters.buildEQBands (decay);
            ASSERT_EQ (bands.size(), c.expectedTypes.size()) << prefix << ": " << c.description;
            for (size_t i = 0; i < bands.size(); ++i)
                EXPECT_EQ (bands[i].type, c.expectedTypes[i]) << prefix << ": " << c.description;
            // The other EQ's list stays empty, showing that settings under one prefix never reach
            // the other list.
            EXPECT_TRUE (v.parameters.buildEQBands (! decay).empty()) << prefix << ": " << c.description;
        }
}

// Frequency and Q pass through unchanged, while gain goes from decibels to a linear factor.
TEST (EngineParameters, ABandCarriesItsFrequencyQAndLinearGain)
{
    Velmor v;
    v.host.set ("posteq_band3_freq", 1000.0f);
    v.host.set ("posteq_band3_q", 2.0f);
    v.host.set ("posteq_band3_gain", 6.0f);
    const auto bands = v.parameters.buildEQBands (false);
    ASSERT_EQ (bands.size(), 1u);
    EXPECT_EQ (bands[0].type, SVF::Peak);
    EXPECT_FLOAT_EQ (bands[0].frequency, 1000.0f);
    EXPECT_NEAR (bands[0].q, 2.0f, 1e-6f);
    // exp(6 x 0.115129255) = 10^(6 / 20) = 1.9952623.
    EXPECT_NEAR (bands[0].gain, 1.9952623f, 1e-6f);
}

TEST (EngineParameters, RefillingABandListKeepsItsStorage)
{
    // The audio side refills lists reserved for four bands: no allocation, the same storage.
    Velmor v;
    for (const auto* id : { "decayeq_band1_mode", "decayeq_band2_mode", "decayeq_band4_mode" })
        v.host.set (id, 0.0f);
    v.host.set ("decayeq_band3_gain", 3.0f);
    std::vector<EQBand> bands;
    bands.reserve (4);
    const auto* storage = bands.data();
    // Three bands in filter mode plus band 3 peaking at +3 dB give four bands. Bypassing band 3
    // then leaves three.
    v.parameters.fillEQBands (true, bands);
    EXPECT_EQ (bands.size(), 4u);
    v.host.set ("decayeq_band3_bypass", 1.0f);
    v.parameters.fillEQBands (true, bands);
    EXPECT_EQ (bands.size(), 3u);
    // Same data pointer and capacity: fillEQBands clears and refills the caller's vector rather
    // than building a new one.
    EXPECT_EQ (bands.data(), storage);
    EXPECT_EQ (bands.capacity(), 4u);
}

// readShaping fills a Shaping that the caller owns. Both EQ lists follow the same keep-or-drop
// rules as buildEQBands, so the decay EQ's band 1 filter and the post EQ's band 4 shelf are the
// only bands.
TEST (EngineParameters, ShapingTakesTheResponseValuesAndBothEQs)
{
    Velmor v;
    const std::pair<const char*, float> settings[] = {
        { "irattack", 0.25f }, { "irdecay", 0.5f },     { "irtrimleft", 0.125f }, { "irtrimright", 0.375f },
        { "irstretch", -0.5f }, { "irdecayrate", 1.5f }, { "irgain", -12.0f },    { "irreverse", 1.0f },
        { "decayeq_band1_mode", 0.0f }, { "posteq_band4_gain", 6.0f },
    };
    for (const auto& [id, value] : settings)
        v.host.set (id, value);

    ImpulseResponse::Shaping shaping;
    v.parameters.readShaping (shaping);
    EXPECT_FLOAT_EQ (shaping.attack, 0.25f);
    EXPECT_FLOAT_EQ (shaping.decay, 0.5f);
    EXPECT_FLOAT_EQ (shaping.trimLeft, 0.125f);
    EXPECT_FLOAT_EQ (shaping.trimRight, 0.375f);
    EXPECT_FLOAT_EQ (shaping.stretch, -0.5f);
    EXPECT_FLOAT_EQ (shaping.decayRate, 1.5f);
    // exp(-12 x 0.115129255) = 10^(-12 / 20) = 0.25118864.
    EXPECT_NEAR (shaping.gain, 0.25118864f, 1e-6f);
    EXPECT_TRUE (shaping.reverse);
    ASSERT_EQ (shaping.decayEqBands.size(), 1u);
    EXPECT_EQ (shaping.decayEqBands[0].type, SVF::HighPass);
    ASSERT_EQ (shaping.postEqBands.size(), 1u);
    EXPECT_EQ (shaping.postEqBands[0].type, SVF::HighShelf);
    EXPECT_NEAR (shaping.postEqBands[0].gain, 1.9952623f, 1e-6f);
}

TEST (EngineParameters, ShapingGainIsTheDecibelsAsAFactor)
{
    // exp(dB x 0.115129255) = 10^(dB / 20).
    for (const auto [decibels, factor] : { std::pair { 0.0f, 1.0f }, std::pair { 6.0f, 1.9952623f }, std::pair { -6.0f, 0.50118723f },
                                           std::pair { 24.0f, 15.848932f }, std::pair { -24.0f, 0.063095734f } })
    {
        Velmor v;
        v.host.set ("irgain", decibels);
        ImpulseResponse::Shaping shaping;
        v.parameters.readShaping (shaping);
        EXPECT_NEAR (shaping.gain, factor, factor * 1e-6f) << decibels;
    }
}

// The three tensions come back as doubles, and dual is whatever the caller passes, not a tree
// value.
TEST (EngineParameters, GlobalTensionTakesTheThreeTensionsAndTheDualChoice)
{
    Velmor v;
    v.host.set ("tension", 0.5f);
    v.host.set ("tensionatk", -0.25f);
    v.host.set ("tensionrel", 1.0f);
    for (const auto dual : { false, true })
    {
        const auto tension = v.parameters.globalTension (dual);
        EXPECT_DOUBLE_EQ (tension.tension, 0.5);
        EXPECT_DOUBLE_EQ (tension.attack, -0.25);
        EXPECT_DOUBLE_EQ (tension.release, 1.0);
        EXPECT_EQ (tension.dual, dual);
    }
}

TEST (EngineParameters, AWriteBackReachesTheTreeAndItsListeners)
{
    // Counts parameterValueChanged calls so the test can show that one write sends exactly one
    // notification.
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool) override {}
        int changes = 0;
    };

    Velmor v;
    Counter counter;
    // The listener is added just before the write and removed right after, so only this write is
    // counted and the counter never outlives its registration.
    v.parameters.reverbParameter->addListener (&counter);
    EngineParameters::setParameterNotifyingHost (*v.parameters.reverbParameter, 0.375f);
    v.parameters.reverbParameter->removeListener (&counter);
    EXPECT_FLOAT_EQ (v.host.get ("reverb"), 0.375f);
    EXPECT_EQ (counter.changes, 1);

    // A plain value, not a normalised one: "irtrimleft" runs 0..1, "send" too, "irgain" -24..24.
    EngineParameters::setParameterNotifyingHost (*v.host.tree.getParameter ("irgain"), -6.0f);
    // -6 reads back as -6 rather than a clamped or scaled value, which confirms the plain-value
    // form.
    EXPECT_FLOAT_EQ (v.host.get ("irgain"), -6.0f);
}

// pullBackOverlappingTrim returns whether it moved the left trim, and it only ever changes
// "irtrimleft". With left 0.75 and right 0.5, the right trim starts at 0.5, so left becomes 0.5.
// With both at 1, the start is 0, so left becomes 0.
TEST (EngineParameters, AnOverlappingLeftTrimIsPulledBackToTheRightOnesStart)
{
    struct Case
    {
        float left, right;
        bool pulledBack;
        float leftAfter;
    };
    // The right trim's start is at 1 - right: 0.25 + 0.75 = 1 touches it and stays.
    for (const auto& c : { Case { 0.25f, 0.5f, false, 0.25f }, Case { 0.25f, 0.75f, false, 0.25f },
                           Case { 0.75f, 0.5f, true, 0.5f }, Case { 1.0f, 1.0f, true, 0.0f } })
    {
        Velmor v;
        v.host.set ("irtrimleft", c.left);
        v.host.set ("irtrimright", c.right);
        // The left trim is checked after the call, so the return value and the stored value must
        // agree.
        EXPECT_EQ (v.parameters.pullBackOverlappingTrim(), c.pulledBack) << c.left << " " << c.right;
        EXPECT_FLOAT_EQ (v.host.get ("irtrimleft"), c.leftAfter) << c.left << " " << c.right;
        EXPECT_FLOAT_EQ (v.host.get ("irtrimright"), c.right) << c.left << " " << c.right;
    }
}

// eqBandsEqual needs the same count and the same type in each position, with frequency, Q and gain
// each within 1e-6. That is why one float step at 1000 Hz, about 6.1e-5, already counts as
// different.
TEST (EngineParameters, EQBandListsCompareWithinOneMillionth)
{
    const std::vector<EQBand> a { { SVF::Peak, 1000.0f, 1.0f, 2.0f }, { SVF::HighPass, 40.0f, 0.707f, 1.0f } };
    struct Case
    {
        const char* description;
        std::vector<EQBand> other;
        bool equal;
    };
    // Copies a and changes a single band through the given lambda, so each case differs from a in
    // one field only.
    auto with = [&a] (size_t band, auto change)
    {
        auto b = a;
        change (b[band]);
        return b;
    };
    // Frequencies near 1000 step by 6.1e-5 in single precision, so 1e-6 apart cannot be
    // written there; Q and gain near 1 and 2 can.
    const Case cases[] = {
        { "the same", a, true },
        { "Q 5e-7 apart", with (0, [] (EQBand& b) { b.q += 5e-7f; }), true },
        { "Q 1e-5 apart", with (0, [] (EQBand& b) { b.q += 1e-5f; }), false },
        { "gain 1e-3 apart", with (1, [] (EQBand& b) { b.gain += 1e-3f; }), false },
        { "frequency one step apart", with (0, [] (EQBand& b) { b.frequency = std::nextafter (1000.0f, 2000.0f); }), false },
        { "another type", with (1, [] (EQBand& b) { b.type = SVF::OnePoleHighPass; }), false },
        { "one band fewer", { a[0] }, false },
        { "none", {}, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (eqBandsEqual (a, c.other), c.equal) << c.description;
    // Two empty lists count as equal, whereas an empty list against a has different sizes.
    EXPECT_TRUE (eqBandsEqual ({}, {}));
}

} // namespace
