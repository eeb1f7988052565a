/*
 * Tests the plugin processor as a host would drive it: buses and program names, how parameter
 * values reach the reverb network, level slides across host block sizes, bypass and its clearing
 * of the tail, the tail length it reports, saving and restoring state (including damaged
 * documents), and changes racing with processing. Each test builds its own processors, and the
 * helpers here work together: `prepare` sets rate and block before any processing, `setPlain`
 * moves a parameter by its plain value as a host would, and `testsupport::process` runs blocks.
 * Outputs are then checked exactly, by `memcmp` or by float equality, or by finiteness and bounds.
 */
#include "common/dsp/Random15.h"
#include "support/ProcessorSignals.h"
#include "vapella/AudioPluginAudioProcessor.h"
#include "vapella/ParameterLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace
{

// Defaults for `prepare` and for most buffers; tests that need another rate or block length
// prepare their processors themselves.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// The id must name a parameter of the layout, because the looked-up pointer is dereferenced
// without a check.
juce::RangedAudioParameter& parameter (AudioPluginAudioProcessor& processor, const char* id)
{
    return *processor.getValueTreeState().getParameter (id);
}

// Reads the plain value from the state's atomic, not the 0..1 value the parameter object reports.
float plainValue (AudioPluginAudioProcessor& processor, const char* id)
{
    return processor.getValueTreeState().getRawParameterValue (id)->load();
}

// Converts through the parameter's own range and notifies the host, so the value takes the same
// route as a host or editor change. Tests then read back `plainValue` rather than trusting
// `plain`, since the stored value can differ from what was asked.
void setPlain (AudioPluginAudioProcessor& processor, const char* id, float plain)
{
    auto& p = parameter (processor, id);
    p.setValueNotifyingHost (p.convertTo0to1 (plain));
}

// Only the dry signal reaches the output, so the result is input x DryOut whatever the network does.
void dryOnly (AudioPluginAudioProcessor& processor, float dryGain)
{
    setPlain (processor, "InputMix", 0.0f);
    setPlain (processor, "DryOut", dryGain);
    for (const auto* id : { "PredelayOut", "EarlyOut", "MainOut" })
        setPlain (processor, id, 0.0f);
}

// The rate and block size are set before `prepareToPlay`, so the processor's own `getSampleRate`
// and `getBlockSize` agree with the values it is prepared with.
void prepare (AudioPluginAudioProcessor& processor, int block = blockSize)
{
    processor.setRateAndBufferSizeDetails (sampleRate, block);
    processor.prepareToPlay (sampleRate, block);
}

using testsupport::noise;
using testsupport::process;

// The MIDI buffer stays empty; the processor neither accepts nor produces MIDI.
void processBypassed (AudioPluginAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlockBypassed (buffer, midi);
}

// Every network value must equal, exactly as a double, the normalised form of the parameter's
// current plain value. After a processed block this shows that no parameter was skipped or left
// stale.
void expectNetworkOnParameterValues (AudioPluginAudioProcessor& processor)
{
    for (int index = 0; index < vapella::parameterCount; ++index)
    {
        auto& p = parameter (processor, vapella::parameterIds[(size_t) index]);
        const auto plain = plainValue (processor, vapella::parameterIds[(size_t) index]);
        EXPECT_EQ (processor.getReverb().normalisedValues[(size_t) index], (double) p.convertTo0to1 (plain))
            << p.getParameterID();
    }
}

// Each output sample must equal the input times `gain` computed in double and rounded to float, so
// a gain of 1.0 demands a bit-for-bit pass-through. The first mismatch stops the check.
void expectScaledCopy (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input, double gain)
{
    ASSERT_EQ (output.getNumChannels(), input.getNumChannels());
    for (int c = 0; c < input.getNumChannels(); ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (c, i), (float) ((double) input.getSample (c, i) * gain))
                << "channel " << c << " sample " << i;
}

// Feeds both processors the same noise, call by call; every output sample must be the
// same in both, bit for bit.
void expectSameSound (AudioPluginAudioProcessor& a, AudioPluginAudioProcessor& b, int calls, const std::string& what,
                      int callLength = blockSize)
{
    // Each call gets fresh noise (seed 100 + call), and both processors get identical copies of
    // it. `memcmp` then demands equal bits, so even +0 against -0 counts as a difference.
    for (int call = 0; call < calls; ++call)
    {
        auto first = noise (2, callLength, 100 + call);
        auto second = first;
        process (a, first);
        process (b, second);
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (std::memcmp (first.getReadPointer (c), second.getReadPointer (c), sizeof (float) * (size_t) callLength), 0)
                << what << ", call " << call << " channel " << c;
    }
}

// Only exact zeros count as silence; any tiny leftover value fails.
bool isSilent (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample (c, i) != 0.0f)
                return false;
    return true;
}

TEST (AudioPluginAudioProcessor, IdentityAndBuses)
{
    AudioPluginAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Vapella");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);

    using Set = juce::AudioChannelSet;
    // Only matching mono or stereo pairs may be accepted; mixed layouts and three-channel layouts
    // must be refused.
    testsupport::expectMainLayouts (processor, {
                                                   { Set::stereo(), Set::stereo(), true },
                                                   { Set::mono(), Set::mono(), true },
                                                   { Set::mono(), Set::stereo(), false },
                                                   { Set::stereo(), Set::mono(), false },
                                                   { Set::createLCR(), Set::createLCR(), false },
                                               });
}

TEST (AudioPluginAudioProcessor, TheOneProgramIsNamedAfterThePresetShown)
{
    struct Case { int presetId; const char* name; };
    // Ids with a preset give its name; 12 and -3 both fall back to "Default". A fresh instance
    // shows preset 1's name.
    const Case cases[] = { { 1, "Chorus Delay" }, { 7, "Small Room" }, { 9, "Through the Looking Glass" },
                           { 12, "Default" }, { -3, "Default" } };
    AudioPluginAudioProcessor processor;
    EXPECT_EQ (processor.getProgramName (0), "Chorus Delay");
    for (const auto& c : cases)
    {
        processor.setUiPresetId (c.presetId);
        EXPECT_EQ (processor.getProgramName (0), c.name) << c.presetId;
    }
    // There is a single program, so any other index has an empty name.
    EXPECT_EQ (processor.getProgramName (1), "");
}

TEST (AudioPluginAudioProcessor, TheFirstBlockConfiguresTheWholeNetwork)
{
    AudioPluginAudioProcessor processor;
    prepare (processor);
    // Prepared but not yet played, the network holds all zeros: nothing is pushed to it before the
    // first block.
    for (const auto value : processor.getReverb().normalisedValues)
        EXPECT_EQ (value, 0.0);

    auto buffer = noise (2, blockSize, 1);
    process (processor, buffer);
    expectNetworkOnParameterValues (processor);
}

TEST (AudioPluginAudioProcessor, HostAutomationTakesEffectFromItsBlock)
{
    AudioPluginAudioProcessor processor;
    prepare (processor);

    dryOnly (processor, 1.0f);
    const auto input = noise (2, blockSize, 2);
    auto buffer = input;
    process (processor, buffer);
    expectScaledCopy (buffer, input, 1.0);

    // The new level slides in across the block's first call (its first sample still near the
    // old level) and holds from the next one.
    setPlain (processor, "DryOut", 0.5f);
    // The stored value is read back so that the expected gain is exactly the one the processor
    // uses.
    const auto dry = (double) plainValue (processor, "DryOut");
    buffer = input;
    process (processor, buffer);
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto x = std::abs ((double) input.getSample (c, i));
            const auto y = std::abs ((double) buffer.getSample (c, i));
            // Every sample lies between the new level and the old one (1.0), with a relative
            // margin of 1e-6 for rounding.
            ASSERT_TRUE (y >= x * dry * (1.0 - 1e-6) && y <= x * (1.0 + 1e-6)) << "channel " << c << " sample " << i;
        }
        // The first sample is still above 0.9 of the input, so the level did not step at the
        // block's start.
        EXPECT_GT (std::abs (buffer.getSample (c, 0)), std::abs (input.getSample (c, 0)) * 0.9f) << "channel " << c;
        // The block's last sample is exactly at the new level, so the slide finishes within these
        // 256 samples.
        EXPECT_EQ (buffer.getSample (c, blockSize - 1), (float) (input.getSample (c, blockSize - 1) * dry));
    }

    // The next call holds the new level throughout, bit for bit.
    buffer = input;
    process (processor, buffer);
    expectScaledCopy (buffer, input, dry);
}

TEST (AudioPluginAudioProcessor, LoadingAPresetWhilePlayingSlidesTheLevelsItMoves)
{
    // A 100 Hz sine of 0.5 in the left input only (so that InputMix moves what each side
    // hears) through preset 4's network. Each load brings the levels of another factory
    // preset (InputMix and the four outputs) and keeps the network, so what changes at the
    // load is the levels alone: as steps they jump by 0.04 to 0.34. Sliding across a call of
    // 128, each level adds at most its move x the signal / 128 to a sample's change, well
    // under the sine's own 0.0065: the largest change across the load stays within half
    // again of the largest in steady playing before or after it.
    constexpr int block = 128;
    // 24000 / 128 = 187 blocks (about half a second) of warm-up before the load; `steadyBlocks` is
    // 4800 / 128 = 37 blocks, about 0.1 s.
    constexpr int warmUpBlocks = (int) sampleRate / 2 / block;
    constexpr int steadyBlocks = (int) sampleRate / 10 / block;
    // These five are the only indices copied from another preset; every other value stays preset
    // 4's.
    const int levels[] = { vapella::InputMix, vapella::DryOut, vapella::PredelayOut, vapella::EarlyOut, vapella::MainOut };

    auto withLevelsOf = [&] (int preset)
    {
        // Preset 4's row is taken whole, and only the five levels are overwritten from the chosen
        // preset.
        auto row = vapella::factoryPresets[3];
        for (auto index : levels)
            row[(size_t) index] = vapella::factoryPresets[(size_t) (preset - 1)][(size_t) index];
        return row;
    };

    for (int from = 1; from <= vapella::factoryPresetCount; ++from)
    {
        // Each source preset loads the next preset in cyclic order and the one eight further on,
        // both wrapping past the last preset to 1.
        for (int to : { from % vapella::factoryPresetCount + 1, (from + 7) % vapella::factoryPresetCount + 1 })
        {
            AudioPluginAudioProcessor processor;
            prepare (processor, block);
            processor.loadPreset (withLevelsOf (from));

            double before = 0.0, across = 0.0, after = 0.0;
            float last[2] = {};
            long n = 0;
            for (int b = 0; b < warmUpBlocks + 3 * steadyBlocks; ++b)
            {
                if (b == warmUpBlocks)
                    processor.loadPreset (withLevelsOf (to));

                juce::AudioBuffer<float> buffer (2, block);
                buffer.clear();
                // `n` runs on across blocks, so the sine stays continuous over block boundaries
                // and over the load.
                for (int i = 0; i < block; ++i, ++n)
                    buffer.setSample (0, i, (float) (0.5 * std::sin (2.0 * M_PI * 100.0 * (double) n / sampleRate)));
                process (processor, buffer);

                for (int i = 0; i < block; ++i)
                {
                    // The change of a sample is the larger of the two channels' steps from the
                    // previous sample; `last` starts at zero, but that first step falls in the
                    // warm-up, which is not measured.
                    auto change = 0.0;
                    for (int c = 0; c < 2; ++c)
                    {
                        change = std::max (change, (double) std::abs (buffer.getSample (c, i) - last[c]));
                        last[c] = buffer.getSample (c, i);
                    }

                    // The three windows are: the 37 blocks before the load; the load block and the
                    // next one (256 samples, covering the 128-sample slide); and the last 37
                    // blocks, after a gap of 35 blocks in which the network settles.
                    if (b >= warmUpBlocks - steadyBlocks && b < warmUpBlocks)
                        before = std::max (before, change);
                    else if (b >= warmUpBlocks && b < warmUpBlocks + 2)
                        across = std::max (across, change);
                    else if (b >= warmUpBlocks + 2 * steadyBlocks)
                        after = std::max (after, change);
                }
            }

            // The largest step across the load may be at most 1.5 times the larger steady step.
            EXPECT_LE (across, 1.5 * std::max (before, after)) << "levels of preset " << from << " to " << to
                                                               << ", steady " << before << " and " << after;
        }
    }
}

TEST (AudioPluginAudioProcessor, MonoLayoutProcessesChannelZero)
{
    AudioPluginAudioProcessor processor;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // Setting the layout must succeed before `prepare`, so that the processor is prepared for one
    // channel.
    ASSERT_TRUE (processor.setBusesLayout (mono));
    prepare (processor);

    dryOnly (processor, 0.25f);
    const auto input = noise (1, blockSize, 3);
    auto buffer = input;
    process (processor, buffer);
    expectScaledCopy (buffer, input, (double) plainValue (processor, "DryOut"));
}

TEST (AudioPluginAudioProcessor, BlocksLongerThanPreparedAreProcessedWhole)
{
    AudioPluginAudioProcessor processor;
    // A 1000-sample call after preparing for 64 must still come out as an exact copy of the input.
    prepare (processor, 64);
    dryOnly (processor, 1.0f);
    const auto input = noise (2, 1000, 4);
    auto buffer = input;
    process (processor, buffer);
    expectScaledCopy (buffer, input, 1.0);
}

// With all three modulation depths at zero, the LFOs' phases cannot change the output.
void modulationOff (AudioPluginAudioProcessor& processor)
{
    for (const auto* id : { "EarlyDiffusionModAmount", "LineModAmount", "LateDiffusionModAmount" })
        setPlain (processor, id, 0.0f);
}

// Plays input through a fresh processor prepared for and called with blocks of hostBlock
// samples; returns the output. change, if any, runs before the block that starts at sample
// changeAt.
juce::AudioBuffer<float> renderAtHostBlock (const juce::AudioBuffer<float>& input, int hostBlock,
                                            const std::function<void (AudioPluginAudioProcessor&)>& setUp,
                                            const std::function<void (AudioPluginAudioProcessor&)>& change = {},
                                            int changeAt = 0)
{
    AudioPluginAudioProcessor processor;
    prepare (processor, hostBlock);
    setUp (processor);

    auto output = input;
    // Blocks are carved from one output buffer that starts as a copy of the input, so the
    // processor works in place.
    for (int start = 0; start < input.getNumSamples(); start += hostBlock)
    {
        // The change runs only when a block starts exactly at `changeAt`, so `changeAt` must be a
        // multiple of `hostBlock`; otherwise the change is silently skipped.
        if (change && start == changeAt)
            change (processor);

        // The last block may be shorter, for example 72000 in blocks of 4096 leaves 2368 samples.
        const auto n = juce::jmin (hostBlock, input.getNumSamples() - start);
        // This buffer refers into `output`'s two channels from `start` for `n` samples, without
        // copying; two channels are assumed.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, n);
        process (processor, block);
    }
    return output;
}

TEST (AudioPluginAudioProcessor, EveryHostBufferSizeGivesTheSameOutput)
{
    // Preset 3 runs every part of the network (input filters, diffusers, shelves, low-pass,
    // cross-seeded layouts); its modulation is off, so the LFOs' start phases do not matter.
    // Half a second of noise, then a second of its tail. With each level moved at sample 4096
    // (a block boundary at every size played) the slide spans the same 128 samples however
    // the host cuts them.
    auto input = noise (2, 72000, 12);
    // Samples 24000 to 71999 are zeroed: 0.5 s of noise, then 1 s of tail at 48 kHz.
    for (int c = 0; c < 2; ++c)
        input.clear (c, 24000, 48000);

    struct LevelChange
    {
        const char* id;
        float plain;   // far from preset 3's
    };
    // The first entry has no id, so no change function is built and the render plays the preset
    // unchanged.
    const LevelChange changes[] = {
        { nullptr, 0.0f }, { "InputMix", 0.9f }, { "DryOut", 0.2f }, { "PredelayOut", 0.8f },
        { "EarlyOut", 0.1f }, { "MainOut", 1.0f },
    };
    // 4096 divides evenly by 1, 16, 64, 128, 512 and 4096, so the change lands on a block start at
    // every size played.
    constexpr int changeAt = 4096;

    auto setUp = [] (AudioPluginAudioProcessor& processor)
    {
        processor.loadPreset (vapella::factoryPresets[2]);
        modulationOff (processor);
    };

    for (const auto& c : changes)
    {
        std::function<void (AudioPluginAudioProcessor&)> change;
        if (c.id != nullptr)
            change = [c] (AudioPluginAudioProcessor& processor) { setPlain (processor, c.id, c.plain); };

        const std::string what = c.id != nullptr ? c.id : "no change";
        // Blocks of 128 give the reference; every other size must match it bit for bit over all
        // 72000 samples.
        const auto reference = renderAtHostBlock (input, 128, setUp, change, changeAt);
        for (int hostBlock : { 1, 16, 64, 512, 4096 })
        {
            const auto output = renderAtHostBlock (input, hostBlock, setUp, change, changeAt);
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (std::memcmp (output.getReadPointer (ch), reference.getReadPointer (ch), sizeof (float) * 72000), 0)
                    << what << ", blocks of " << hostBlock << ", channel " << ch;
        }
    }
}

TEST (AudioPluginAudioProcessor, ALevelMovedAtBlocksOfOneSlidesInsteadOfStepping)
{
    // A 100 Hz sine of 0.5 at 48 kHz, dry only, changes by at most 2 x 0.5 x sin(pi x 100 /
    // 48000) = 0.0065 a sample. DryOut 0 dB -> -12.4 dB (x 0.2399) at sample 12800, where the
    // sine is -0.43: as a step that jumps 0.33. Sliding over 128 samples adds at most 0.5 x
    // (1 - 0.2399) / 128 = 0.003 to a sample's change, even when the host's blocks are of one
    // sample.
    constexpr int length = 16000;
    // 12800 / 48000 x 100 = 26.667 cycles, so the phase is 240 degrees and the sine is 0.5 x
    // -0.866 = -0.433 there.
    constexpr int changeAt = 12800;
    juce::AudioBuffer<float> input (2, length);
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < 2; ++c)
            input.setSample (c, i, (float) (0.5 * std::sin (2.0 * M_PI * 100.0 * (double) i / sampleRate)));

    const auto output = renderAtHostBlock (
        input, 1, [] (AudioPluginAudioProcessor& processor) { dryOnly (processor, 1.0f); },
        [] (AudioPluginAudioProcessor& processor) { setPlain (processor, "DryOut", 0.2399f); }, changeAt);

    auto steady = 0.0, across = 0.0;
    for (int i = 1; i < length; ++i)
    {
        const auto change = std::abs ((double) output.getSample (0, i) - (double) output.getSample (0, i - 1));
        // Steps inside the 128 samples after the change count as `across`; all others count as
        // `steady`.
        auto& largest = i >= changeAt && i < changeAt + 128 ? across : steady;
        largest = std::max (largest, change);
    }

    // The steady step is 2 x 0.5 x sin(pi x 100 / 48000), about 0.006545.
    EXPECT_NEAR (steady, 0.0065, 0.0001);
    EXPECT_LE (across, steady + 0.5 * (1.0 - 0.2399) / 128.0 + 1e-6);
    // By the last sample, 3200 samples after the change, the output sits at the new level to
    // within 1e-6.
    EXPECT_NEAR (output.getSample (0, length - 1), input.getSample (0, length - 1) * 0.2399f, 1e-6f);
}

TEST (AudioPluginAudioProcessor, ALineEchoesEveryLineDelayPlusTheNetworkBlock)
{
    // One line alone, heard through its tap before the delay: the impulse, then one echo a
    // loop later, each one feedback gain below the last. DelaySeed 1 draws 0.213404 first,
    // so the line delay is int((0.213404 + 0.5) x 960) = 684 samples of 20 ms; the loop adds
    // the 128-sample network block: 812. The feedback of a 60 dB decay in 2 s over the
    // untruncated 684.868 samples is 10^(-3 x 684.868 / 96000) = 0.951914.
    constexpr int period = 812;
    constexpr double feedback = 0.951914;

    auto setUp = [] (AudioPluginAudioProcessor& processor)
    {
        // Every path but one line heard through MainOut is switched off, and the seeds are fixed,
        // so the only sound is the single loop traced above.
        const std::pair<const char*, float> settings[] = {
            { "InputMix", 0.0f }, { "PreDelay", 0.0f }, { "TapCount", 1.0f }, { "TapGain", 0.0f },
            { "DiffusionEnabled", 0.0f }, { "LineCount", 1.0f }, { "LineDelay", 20.0f }, { "LineDecay", 2.0f },
            { "LateDiffusionEnabled", 0.0f }, { "DelaySeed", 1.0f }, { "CrossSeed", 0.0f }, { "DryOut", 0.0f },
            { "PredelayOut", 0.0f }, { "EarlyOut", 0.0f }, { "MainOut", 1.0f }, { "HiPassEnabled", 0.0f },
            { "LowPassEnabled", 0.0f }, { "LowShelfEnabled", 0.0f }, { "HighShelfEnabled", 0.0f },
            { "CutoffEnabled", 0.0f }, { "LateStageTap", 1.0f },
        };
        for (const auto& [id, plain] : settings)
            setPlain (processor, id, plain);
        modulationOff (processor);
    };

    // 6 x 812 + 1 = 4873 samples holds the impulse and six echoes, the last at sample 4872.
    juce::AudioBuffer<float> impulse (2, 6 * period + 1);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);

    for (int hostBlock : { 1, 64, 1024, 4096 })
    {
        const auto output = renderAtHostBlock (impulse, hostBlock, setUp);
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            // At each multiple of 812 the expected value is feedback to the power of the echo
            // count; for example sample 2436 expects 0.951914^3 = 0.862567. All other samples must
            // be zero. Only channel 0 is checked.
            const auto expected = i % period == 0 ? std::pow (feedback, i / period) : 0.0;
            // The gain carries six decimals, so its powers are good to a few parts in 10^6.
            ASSERT_NEAR (output.getSample (0, i), expected, 1e-5) << "blocks of " << hostBlock << ", sample " << i;
        }
    }
}

TEST (AudioPluginAudioProcessor, BypassPassesTheInputThroughAndEndsTheTail)
{
    AudioPluginAudioProcessor processor;
    prepare (processor);

    juce::AudioBuffer<float> impulse (2, blockSize);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    auto buffer = impulse;
    // The impulse is played unbypassed first, so the network holds a tail when the bypass comes.
    process (processor, buffer);

    // Preset 1 delays by 70 ms before anything rings: 0.25 s of silence after the impulse
    // holds its first reflections.
    constexpr int silentBlocks = 48;
    // A second processor, played the same way but never bypassed, shows that the next 48 blocks
    // (12288 samples, 0.256 s) really would ring.
    AudioPluginAudioProcessor reference;
    prepare (reference);
    auto referenceBuffer = impulse;
    process (reference, referenceBuffer);
    bool rings = false;
    for (int block = 0; block < silentBlocks; ++block)
    {
        referenceBuffer.clear();
        process (reference, referenceBuffer);
        rings = rings || ! isSilent (referenceBuffer);
    }
    EXPECT_TRUE (rings);

    const auto input = noise (2, blockSize, 5);
    buffer = input;
    // The bypassed block returns its input unchanged.
    processBypassed (processor, buffer);
    expectScaledCopy (buffer, input, 1.0);

    // Every block after the bypass must be exact silence: the tail and the bypassed noise are both
    // gone.
    for (int block = 0; block < silentBlocks; ++block)
    {
        buffer.clear();
        process (processor, buffer);
        ASSERT_TRUE (isSilent (buffer)) << "block " << block;
    }
}

TEST (AudioPluginAudioProcessor, BypassClearsInSlicesAndResumesLikeAFreshInstance)
{
    // Preset 5 has no modulation, so a fresh instance and one whose tail was cleared sound
    // alike whatever their LFOs did before. Each bypassed block zeroes at most its slice of
    // the delay memories; a resumed block hears what is left as silence.
    constexpr int slice = vapella::ReverbController::clearingSamplesPerSample * blockSize;

    for (int bypassedBlocks : { 1, 2, 200 })
    {
        AudioPluginAudioProcessor used, fresh;
        for (auto* processor : { &used, &fresh })
        {
            prepare (*processor);
            processor->loadPreset (vapella::factoryPresets[4]);
        }

        for (int block = 0; block < 40; ++block)
        {
            auto buffer = noise (2, blockSize, 10 + block);
            process (used, buffer);
        }
        // After 40 played blocks nothing is stale; staleness only appears once a bypass starts.
        ASSERT_EQ (used.getReverb().staleSamples(), 0);

        auto buffer = noise (2, blockSize, 60);
        processBypassed (used, buffer);
        const auto stale = used.getReverb().staleSamples();
        EXPECT_GT (stale, 4 * slice);

        for (int block = 1; block < bypassedBlocks; ++block)
        {
            const auto before = used.getReverb().staleSamples();
            processBypassed (used, buffer);
            // Each further bypassed block lowers the stale count by at most one slice.
            EXPECT_GE (used.getReverb().staleSamples(), before - slice) << "block " << block;
        }

        // Zero is required only when the bypassed blocks could have cleared everything with a
        // slice to spare; with 200 blocks that holds, while with 1 or 2 it may not.
        if (bypassedBlocks * slice > stale + slice)
            EXPECT_EQ (used.getReverb().staleSamples(), 0);

        // Whether fully cleared or not, the resumed processor must match a fresh one for 48
        // blocks, so what is still stale must read as silence.
        expectSameSound (used, fresh, 48, std::to_string (bypassedBlocks) + " bypassed");
    }
}

TEST (AudioPluginAudioProcessor, ModulatedPresetsResumeFromABypassLikeAFreshInstance)
{
    // The fresh instance plays silence while the other plays noise, so the LFOs of both have
    // run as far when the bypass ends, and the two sound alike only if every memory the
    // bypass cleared reads as silence, whatever path each stretch of the network takes.
    struct Case { int preset; double rate; int callLength; int presetAfter; };

    const Case cases[] = {
        { 9, 48000.0, blockSize, 0 },
        { 1, 48000.0, 1, 0 },              // single samples
        { 8, 48000.0, 3 * blockSize + 5, 0 }, // calls longer than prepared, split inside
        { 9, 48000.0, blockSize, 3 },      // a preset switch after the reset
        { 1, 48000.0, blockSize, 9 },
        { 9, 192000.0, blockSize, 0 },
    };

    for (const auto& c : cases)
    {
        const auto what = "preset " + std::to_string (c.preset) + " then " + std::to_string (c.presetAfter) + " at "
                        + std::to_string ((int) c.rate) + " Hz in calls of " + std::to_string (c.callLength);
        AudioPluginAudioProcessor used, fresh;

        for (auto* processor : { &used, &fresh })
        {
            processor->setRateAndBufferSizeDetails (c.rate, blockSize);
            processor->prepareToPlay (c.rate, blockSize);
            processor->loadPreset (vapella::factoryPresets[(size_t) (c.preset - 1)]);
        }

        // A second of playing fills every memory the next half second reads.
        const auto blocks = (int) c.rate / blockSize;
        for (int block = 0; block < blocks; ++block)
        {
            auto buffer = noise (2, blockSize, 10 + block);
            process (used, buffer);
            // The fresh processor plays the same number of silent samples, so both LFOs stand at
            // the same phase.
            buffer.clear();
            process (fresh, buffer);
        }

        auto buffer = noise (2, blockSize, 9);
        processBypassed (used, buffer);

        // The later preset is loaded into both after the bypass, so a load that comes after the
        // reset must not bring back cleared memory.
        if (c.presetAfter > 0)
            for (auto* processor : { &used, &fresh })
                processor->loadPreset (vapella::factoryPresets[(size_t) (c.presetAfter - 1)]);

        const auto halfSecond = (int) c.rate / 2;
        // The half second is rounded up to whole calls, for example (24000 + 772) / 773 = 32 calls
        // of 773 samples.
        expectSameSound (used, fresh, (halfSecond + c.callLength - 1) / c.callLength, what, c.callLength);
    }
}

TEST (AudioPluginAudioProcessor, ChangesWhileBypassedWaitForTheNextProcessedBlock)
{
    AudioPluginAudioProcessor processor;
    prepare (processor);
    auto buffer = noise (2, blockSize, 6);
    process (processor, buffer);
    // The values the network holds after its first processed block, kept to check that bypassed
    // blocks leave them alone.
    const auto before = processor.getReverb().normalisedValues;

    auto& lineDecay = parameter (processor, "LineDecay");
    // 5000 changes with a bypassed block every 50, so 100 bypassed blocks see pending changes.
    for (int i = 0; i < 5000; ++i)
    {
        lineDecay.setValueNotifyingHost ((float) (i % 100) / 100.0f);
        if (i % 50 == 0)
            processBypassed (processor, buffer);
    }
    lineDecay.setValueNotifyingHost (0.125f);
    processBypassed (processor, buffer);
    EXPECT_EQ (processor.getReverb().normalisedValues, before);

    // The first processed block applies the last value, 0.125, together with everything else.
    process (processor, buffer);
    expectNetworkOnParameterValues (processor);
}

// Plays preset 5 at the host's rate in blocks of 512: an impulse, or loudSeconds of full-scale
// noise (each channel its own); returns the told tail and the time from the end of the input
// to the last sample above -80 dB.
std::pair<double, double> toldAndHeard (double rate, double loudSeconds)
{
    AudioPluginAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, 512);
    processor.prepareToPlay (rate, 512);
    processor.loadPreset (vapella::factoryPresets[4]);
    auto buffer = noise (2, 512, 1);
    buffer.clear();
    // A silent block is processed first, so the preset's values have reached the network when the
    // tail is read.
    process (processor, buffer);

    const auto told = processor.getTailLengthSeconds();
    // An impulse is one sample long; 3 s of noise at 48 kHz is 144000 samples.
    const auto inputLength = loudSeconds > 0.0 ? (int) (loudSeconds * rate) : 1;
    // Enough blocks to cover the input plus the reported tail, with 10 more (5120 samples) to
    // catch anything heard past it.
    const auto blocks = (int) ((told * rate + inputLength) / 512) + 10;
    Random15 random;
    auto last = 0;

    for (int block = 0; block < blocks; ++block)
    {
        buffer.clear();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                if (block * 512 + i < inputLength)
                    buffer.setSample (c, i, loudSeconds > 0.0 ? (float) (2.0 * random.nextUnit() - 1.0) : 1.0f);
        process (processor, buffer);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                if (std::abs (buffer.getSample (c, i)) > 1.0e-4f)
                    last = block * 512 + i - inputLength + 1;
    }

    // If nothing is heard after the input, `last` is negative or zero and the heard time is 0.
    return { told, std::max (0, last) / rate };
}

TEST (AudioPluginAudioProcessor, TheTailToldCoversWhatIsHeardAtThePreparedRate)
{
    // The last sample above -80 dB after an impulse and after 3 s of full-scale noise comes
    // no later than the tail told, nor long before it.
    for (double rate : { 48000.0, 96000.0 })
    {
        const auto [told, afterImpulse] = toldAndHeard (rate, 0.0);
        const auto afterNoise = toldAndHeard (rate, 3.0).second;
        const auto heard = std::max (afterImpulse, afterNoise);
        EXPECT_LE (heard, told) << rate << " Hz: heard " << afterImpulse << " s after an impulse, " << afterNoise << " s after noise";
        // The reported tail may exceed what is heard by at most twice that time plus two seconds.
        EXPECT_LE (told, 2.0 * heard + 2.0) << rate << " Hz: heard " << heard << " s";
    }
}

//==============================================================================
juce::MemoryBlock stateOf (AudioPluginAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

std::unique_ptr<juce::XmlElement> documentOf (AudioPluginAudioProcessor& processor)
{
    const auto state = stateOf (processor);
    // Returns null when the block is not a valid frame around parseable XML.
    return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
}

juce::MemoryBlock blobOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    return blob;
}

// The framework's binary XML frame around arbitrary text with a given length field.
juce::MemoryBlock framed (const char* magic, int length, const juce::String& text)
{
    // Writes four magic bytes, a length field that may disagree with the text, then the text, so
    // each piece of the frame can be damaged on its own.
    juce::MemoryOutputStream out;
    out.write (magic, 4);
    out.writeInt (length);
    out << text;
    return out.getMemoryBlock();
}

std::vector<float> allValues (AudioPluginAudioProcessor& processor)
{
    std::vector<float> values;
    // Plain values in the order of `parameterIds`, so two vectors compare parameter by parameter.
    for (const auto* id : vapella::parameterIds)
        values.push_back (plainValue (processor, id));
    return values;
}

bool operator== (const AudioPluginAudioProcessor::UiState& a, const AudioPluginAudioProcessor::UiState& b)
{
    // Compares the three fields the tests check; `UiState` is compared only through this.
    return a.width == b.width && a.height == b.height && a.presetId == b.presetId;
}

TEST (AudioPluginAudioProcessorState, AFreshStateCarriesTheEditorDefaults)
{
    AudioPluginAudioProcessor processor;
    const auto xml = documentOf (processor);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Vapella"));

    const auto* ui = xml->getChildByName ("UIState");
    ASSERT_NE (ui, nullptr);
    // Exactly three attributes, in the order presetID, width, height, with preset 1 and a size of
    // 0 x 0 meaning none chosen yet.
    ASSERT_EQ (ui->getNumAttributes(), 3);
    EXPECT_EQ (ui->getAttributeName (0), "presetID");
    EXPECT_EQ (ui->getAttributeName (1), "width");
    EXPECT_EQ (ui->getAttributeName (2), "height");
    EXPECT_EQ (ui->getStringAttribute ("presetID"), "1");
    EXPECT_EQ (ui->getStringAttribute ("width"), "0");
    EXPECT_EQ (ui->getStringAttribute ("height"), "0");
}

TEST (AudioPluginAudioProcessorState, SavingAfterARestoreUpdatesTheOneUiState)
{
    AudioPluginAudioProcessor processor;
    const auto first = stateOf (processor);
    // Restoring a state that already has a UIState child, then saving again, must update that
    // child rather than add a second one.
    processor.setStateInformation (first.getData(), (int) first.getSize());
    processor.setUiSize (900, 496);
    processor.setUiPresetId (3);

    const auto xml = documentOf (processor);
    ASSERT_NE (xml, nullptr);
    int count = 0;
    for (auto* child : xml->getChildWithTagNameIterator ("UIState"))
    {
        ++count;
        EXPECT_EQ (child->getIntAttribute ("presetID"), 3);
        EXPECT_EQ (child->getIntAttribute ("width"), 900);
        EXPECT_EQ (child->getIntAttribute ("height"), 496);
    }
    // Exactly one UIState child must exist, carrying the latest values.
    EXPECT_EQ (count, 1);
}

TEST (AudioPluginAudioProcessorState, AFreshInstanceRestoresTheSameParametersAndSound)
{
    AudioPluginAudioProcessor original;
    original.loadPreset (vapella::factoryPresets[2]);
    setPlain (original, "LineDecay", 3.5f);
    setPlain (original, "TapSeed", 4242.0f);
    original.setUiSize (1000, 551);
    original.setUiPresetId (3);
    const auto state = stateOf (original);

    AudioPluginAudioProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    // Plain values compare exactly as floats, including a seed of 4242 and a decay of 3.5.
    EXPECT_EQ (allValues (restored), allValues (original));
    EXPECT_TRUE (restored.getUiState() == original.getUiState());

    prepare (original);
    prepare (restored);
    // Both are prepared after the restore, and the restored one must sound the same as the
    // original, bit for bit, for 8 calls.
    expectSameSound (original, restored, 8, "restored");
}

TEST (AudioPluginAudioProcessorState, DamagedStatesChangeNothing)
{
    AudioPluginAudioProcessor processor;
    processor.loadPreset (vapella::factoryPresets[5]);
    processor.setUiSize (800, 441);
    const auto goodState = stateOf (processor);
    const auto goodXml = juce::AudioProcessor::getXmlFromBinary (goodState.getData(), (int) goodState.getSize());
    const auto goodText = goodXml->toString();

    auto withValue = [&goodXml] (const juce::String& value)
    {
        // A deep copy of the good document with only LineDecay's value replaced, so the one bad
        // value is the only damage.
        auto copy = std::make_unique<juce::XmlElement> (*goodXml);
        for (auto* child : copy->getChildIterator())
            if (child->getStringAttribute ("id") == "LineDecay")
                child->setAttribute ("value", value);
        return blobOf (*copy);
    };
    auto nested = []
    {
        // A document deeper than any we write; the parser would recurse once per level.
        juce::String text ("<Vapella>");
        text << juce::String::repeatedString ("<a>", 60000) << juce::String::repeatedString ("</a>", 60000) << "</Vapella>";
        // The length field is the text's UTF-8 byte count, so only the nesting depth is wrong.
        return framed ("VC2!", text.getNumBytesAsUTF8(), text);
    };
    auto retagged = [&goodXml]
    {
        auto copy = std::make_unique<juce::XmlElement> (*goodXml);
        copy->setTagName ("Velmor");
        // The UIState child is removed too, so this document carries neither values nor editor
        // state to take.
        copy->deleteAllChildElementsWithTagName ("UIState");
        return blobOf (*copy);
    };

    struct Case { const char* what; juce::MemoryBlock blob; };
    const Case cases[] = {
        { "empty", {} },
        { "shorter than the frame", juce::MemoryBlock ("VC2!", 4) },
        { "wrong magic", framed ("VC3!", goodText.getNumBytesAsUTF8(), goodText) },
        { "zero length", framed ("VC2!", 0, goodText) },
        { "negative length", framed ("VC2!", -5, goodText) },
        { "truncated text", framed ("VC2!", goodText.getNumBytesAsUTF8(), goodText.substring (0, goodText.length() / 2)) },
        { "not XML", framed ("VC2!", 40, "this is not a document at all, sorry!!!") },
        { "another product's document", retagged() },
        { "a value that is not a number", withValue ("nan") },
        { "an infinite value", withValue ("inf") },
        { "nested 60,000 levels deep", nested() },
    };

    const auto valuesBefore = allValues (processor);
    const auto uiBefore = processor.getUiState();
    // The values are captured before `prepare`, and each damaged restore must leave both
    // parameters and editor state as they were.
    prepare (processor);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor.setStateInformation (c.blob.getData(), (int) c.blob.getSize());
        EXPECT_EQ (allValues (processor), valuesBefore);
        EXPECT_TRUE (processor.getUiState() == uiBefore);

        // After each attempt the processor still plays, with finite samples, and the network stays
        // on the unchanged values.
        auto buffer = noise (2, blockSize, 7);
        process (processor, buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
        expectNetworkOnParameterValues (processor);
    }
}

struct UiCase
{
    const char* what;
    const char* attributes;
    AudioPluginAudioProcessor::UiState expected;
};

TEST (AudioPluginAudioProcessorState, EditorStateFromADocument)
{
    // The instance holds 800 x 441 and preset 2 before each restore.
    const UiCase cases[] = {
        { "all three", "presetID=\"7\" width=\"1600\" height=\"882\"", { 1600, 882, 7 } },
        { "width 0 keeps the size", "presetID=\"7\" width=\"0\" height=\"882\"", { 800, 441, 7 } },
        { "height missing keeps the size", "presetID=\"7\" width=\"1600\"", { 800, 441, 7 } },
        { "preset 0 keeps the preset", "presetID=\"0\" width=\"1600\" height=\"882\"", { 1600, 882, 2 } },
        { "preset missing means 1", "width=\"1600\" height=\"882\"", { 1600, 882, 1 } },
        { "presets beyond 9 are kept", "presetID=\"12\" width=\"1600\" height=\"882\"", { 1600, 882, 12 } },
        { "too small is raised", "presetID=\"2\" width=\"-40\" height=\"5\"", { 510, 281, 2 } },
        { "too large is lowered", "presetID=\"2\" width=\"2000000000\" height=\"99999\"", { 16384, 16384, 2 } },
    };

    AudioPluginAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from 800 x 441 and preset 2, so the expectations can tell "kept" from
        // "set".
        processor.setUiSize (800, 441);
        processor.setUiPresetId (2);
        const auto values = allValues (processor);

        auto xml = documentOf (processor);
        xml->deleteAllChildElementsWithTagName ("UIState");
        // The document keeps its parameter values and only its UIState is swapped, so the
        // parameters must come back as they were.
        xml->addChildElement (juce::parseXML (juce::String ("<UIState ") + c.attributes + "/>").release());
        const auto blob = blobOf (*xml);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        // The size is clamped between 510 x 281 and 16384 x 16384; width or height of 0, or
        // missing, keeps the old size, and a preset of 0 keeps the old preset.
        EXPECT_TRUE (processor.getUiState() == c.expected);
        EXPECT_EQ (allValues (processor), values);
    }
}

TEST (AudioPluginAudioProcessorState, AnotherRootStillCarriesTheEditorState)
{
    AudioPluginAudioProcessor processor;
    const auto values = allValues (processor);
    const auto xml = juce::parseXML ("<Something><PARAM id=\"DryOut\" value=\"0.1\"/>"
                                     "<UIState presetID=\"5\" width=\"700\" height=\"386\"/></Something>");
    const auto blob = blobOf (*xml);
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    // Under an unknown root the UIState is taken, but the PARAM for DryOut is ignored, so all
    // values stay as they were.
    EXPECT_TRUE (processor.getUiState() == (AudioPluginAudioProcessor::UiState { 700, 386, 5 }));
    EXPECT_EQ (allValues (processor), values);
}

TEST (AudioPluginAudioProcessorState, EditorSizeNeedsBothDimensions)
{
    AudioPluginAudioProcessor processor;
    EXPECT_TRUE (processor.getUiState() == (AudioPluginAudioProcessor::UiState { 0, 0, 1 }));
    // A size with a zero dimension is ignored, so 1276 x 703 stands.
    processor.setUiSize (1276, 703);
    processor.setUiSize (0, 500);
    processor.setUiPresetId (9);
    EXPECT_TRUE (processor.getUiState() == (AudioPluginAudioProcessor::UiState { 1276, 703, 9 }));
}

//==============================================================================
// Editor-thread and host-thread changes race with processing; once they stop, one more
// block leaves the network on the parameters' values. The editor state read meanwhile is
// never torn.
TEST (AudioPluginAudioProcessorConcurrency, RacingChangesEndWithTheNetworkOnTheParameters)
{
    AudioPluginAudioProcessor processor;
    prepare (processor, 64);

    std::atomic<bool> stop { false };
    std::atomic<int> tornReads { 0 };

    // The audio thread keeps running until told to stop; every seventh block is bypassed, so
    // pending changes must survive bypassed blocks.
    std::thread audio ([&]
    {
        auto buffer = noise (2, 64, 8);
        int count = 0;
        while (! stop.load())
        {
            if (++count % 7 == 0)
                processBypassed (processor, buffer);
            else
                process (processor, buffer);
        }
    });

    auto changer = [&] (int seed, bool editor)
    {
        juce::Random random (seed);
        auto& all = processor.getParameters();
        for (int i = 0; i < 400; ++i)
        {
            // The seed parameters are left out: every one of them recomputes layouts.
            const auto index = random.nextInt (vapella::parameterCount);
            if (index >= vapella::TapSeed && index <= vapella::PostDiffusionSeed)
                continue;
            all[index]->setValueNotifyingHost (random.nextFloat());

            if (editor)
            {
                // Widths run from 600 to 1599, always with height equal to width / 2, so a reader
                // that sees any other pair has caught a write only half done.
                const auto width = 600 + random.nextInt (1000);
                processor.setUiSize (width, width / 2);
            }
            else
            {
                const auto ui = processor.getUiState();
                if (ui.height != ui.width / 2)
                    ++tornReads;
                // Every 50th change the host thread also saves the state while the others run.
                if (i % 50 == 0)
                    stateOf (processor);
            }
        }
    };

    // A consistent size is set before any thread starts, so the first reads already pair a width
    // with half of it.
    processor.setUiSize (1000, 500);
    std::thread editor (changer, 11, true);
    std::thread host (changer, 12, false);
    editor.join();
    host.join();
    // Processing stops only after both changing threads have finished, so that no change comes
    // after the final block.
    stop.store (true);
    audio.join();

    auto buffer = noise (2, 64, 9);
    // One quiet block after all the racing must bring the network onto the final parameter values.
    process (processor, buffer);
    expectNetworkOnParameterValues (processor);
    EXPECT_EQ (tornReads.load(), 0);
}

} // namespace
