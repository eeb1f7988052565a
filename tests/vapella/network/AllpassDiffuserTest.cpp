#include "vapella/AllpassDiffuser.h"
#include "vapella/RandomSequence.h"

#include "PlainAllpassStage.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

using vapella::AllpassDiffuser;
using vapella::StartPhaseGenerator;
using vapella::testing::PlainAllpassStage;

std::vector<double> run (AllpassDiffuser& diffuser, const std::vector<double>& input, int blockSize)
{
    std::vector<double> output;

    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        const auto n = (int) std::min ((size_t) blockSize, input.size() - start);
        const auto* result = diffuser.process (input.data() + start, n);
        output.insert (output.end(), result, result + n);
    }

    return output;
}

TEST (AllpassDiffuser, StageDelaysSpreadLogarithmicallyFromTheSeed)
{
    struct Case { int seed; double cross; int baseDelay; };

    for (const auto& c : { Case { 777, 0.0, 480 }, Case { 188, 0.4, 4800 }, Case { 1, 1.0, 1000 } })
    {
        StartPhaseGenerator phases;
        AllpassDiffuser diffuser (phases);
        diffuser.prepare (4800, 64);
        diffuser.setBaseDelay (c.baseDelay);
        diffuser.setSeed (c.seed);
        diffuser.setCross (c.cross);
        diffuser.reseed();

        std::array<double, 24> r {};
        vapella::mixedRandomSequence (c.seed, 24, c.cross, r.data());

        for (int i = 0; i < AllpassDiffuser::maxStages; ++i)
        {
            const auto expected = (int) (std::pow (10.0, r[(size_t) i]) * 0.1 * c.baseDelay);
            EXPECT_EQ (diffuser.getStage (i).getDelay(), expected) << "seed " << c.seed << ", stage " << i;
            EXPECT_GE (expected, c.baseDelay / 10);
            EXPECT_LE (expected, c.baseDelay);
        }
    }
}

TEST (AllpassDiffuser, PureDelayStagesAddUp)
{
    StartPhaseGenerator phases;
    AllpassDiffuser diffuser (phases);
    diffuser.prepare (480, 128);
    diffuser.setBaseDelay (480);
    diffuser.updateDelays();
    diffuser.setGain (0.0);
    diffuser.setStageCount (3);

    const auto total = diffuser.getStage (0).getDelay() + diffuser.getStage (1).getDelay() + diffuser.getStage (2).getDelay();

    std::vector<double> input (2048, 0.0);
    input[0] = 1.0;
    const auto output = run (diffuser, input, 128);

    for (size_t i = 0; i < output.size(); ++i)
        ASSERT_EQ (output[i], i == (size_t) total ? 1.0 : 0.0) << i;
}

TEST (AllpassDiffuser, ChainKeepsTheEnergyOfAnImpulse)
{
    StartPhaseGenerator phases;
    AllpassDiffuser diffuser (phases);
    diffuser.prepare (100, 256);
    diffuser.setBaseDelay (100);
    diffuser.setSeed (31);
    diffuser.reseed();
    diffuser.setGain (0.6);
    diffuser.setStageCount (8);

    std::vector<double> input (1 << 15, 0.0);
    input[0] = 1.0;

    double energy = 0.0;
    for (auto y : run (diffuser, input, 256))
        energy += y * y;

    EXPECT_NEAR (energy, 1.0, 1e-9);
}

TEST (AllpassDiffuser, AtUnitGainTheChainHandsTheInputOnWithoutLoss)
{
    // With g = 1 a stage is (z^-D - 1) / (1 - z^-D) = -1, so eight stages give the input
    // back. Each stage's state meanwhile sums its input every D samples and grows without
    // bound on a DC offset, and the output is what is left when that state cancels: after
    // 10 s of noise on an offset the states reach about 1e3, so the output keeps 1e-9 only
    // if the states keep about 12 more digits than the output needs (single precision
    // keeps 7).
    StartPhaseGenerator phases;
    AllpassDiffuser diffuser (phases);
    diffuser.prepare (480, 512);
    diffuser.setBaseDelay (480);
    diffuser.updateDelays();
    diffuser.setGain (1.0);
    diffuser.setStageCount (8);

    std::vector<double> input (480000);
    std::uint32_t seed = 1;
    for (auto& x : input)
    {
        seed = seed * 1664525u + 1013904223u;
        x = (double) (seed >> 8) / 16777216.0 - 0.4;
    }

    const auto output = run (diffuser, input, 512);
    double worst = 0.0;
    for (size_t i = 0; i < input.size(); ++i)
        worst = std::max (worst, std::abs (output[i] - input[i]));

    EXPECT_LT (worst, 1e-9);
}

TEST (AllpassDiffuser, StagesBeyondTheCountKeepTheirMemoryUntouched)
{
    StartPhaseGenerator phases;
    AllpassDiffuser diffuser (phases);
    diffuser.prepare (480, 64);
    diffuser.setBaseDelay (480);
    diffuser.updateDelays();
    diffuser.setGain (0.0);
    diffuser.setStageCount (1);

    const auto first = diffuser.getStage (0).getDelay();

    std::vector<double> input ((size_t) first + 1, 0.0);
    input[0] = 1.0;
    const auto single = run (diffuser, input, 64);
    EXPECT_EQ (single.back(), 1.0);

    // Stage 1 never ran, so it holds nothing of the impulse.
    diffuser.setStageCount (2);
    const auto pair = run (diffuser, std::vector<double> (2048, 0.0), 64);

    for (auto y : pair)
        ASSERT_EQ (y, 0.0);
}

TEST (AllpassDiffuser, ModulationFollowsTheCurrentSeedWhateverTheOrder)
{
    // A depth set before a reseed takes the new sequence's factors, so the order in which
    // the seed and the depth arrive does not change the sound.
    StartPhaseGenerator phasesA, phasesB;
    AllpassDiffuser depthFirst (phasesA), seedFirst (phasesB);

    for (auto* diffuser : { &depthFirst, &seedFirst })
    {
        diffuser->prepare (1000, 128);
        diffuser->setBaseDelay (700);
        diffuser->setGain (0.5);
        diffuser->setStageCount (4);
        diffuser->setModulated (true);
        diffuser->setSampleRate (48000);
    }

    depthFirst.setModAmount (40.0);
    depthFirst.setModRate (2.0);
    depthFirst.setSeed (4242);
    depthFirst.reseed();

    seedFirst.setSeed (4242);
    seedFirst.reseed();
    seedFirst.setModAmount (40.0);
    seedFirst.setModRate (2.0);

    std::vector<double> input (8192);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = std::sin (0.01 * (double) i * (double) i / 100.0);

    EXPECT_EQ (run (depthFirst, input, 128), run (seedFirst, input, 128));
}

TEST (AllpassDiffuser, ClearSilencesEveryStage)
{
    StartPhaseGenerator phases;
    AllpassDiffuser diffuser (phases);
    diffuser.prepare (200, 64);
    diffuser.setBaseDelay (200);
    diffuser.updateDelays();
    diffuser.setGain (0.7);
    diffuser.setStageCount (8);

    run (diffuser, std::vector<double> (640, 0.5), 64);
    diffuser.clear();

    for (auto y : run (diffuser, std::vector<double> (4096, 0.0), 64))
        ASSERT_EQ (y, 0.0);
}

// The stages of a diffuser built alone, with the start phases and the layout of seed that
// the diffuser gives its own, run one after the other: stage k's delay is 10^r[k] x 0.1 x
// base, its depth (r[8 + k] x 0.3 + 0.85) x amount and its rate (r[16 + k] x 0.3 + 0.85) x
// Hz / fs, r the seed's sequence. A stage sweeps through processModulated and is otherwise
// played through process, as the diffuser chooses. Stage is the unit itself or the plain
// loops it is held against.
template <typename Stage>
struct LoneStages
{
    static constexpr int count = AllpassDiffuser::maxStages;

    StartPhaseGenerator phases;
    std::vector<Stage> stages;
    std::array<double, 3 * count> r {};
    int running = count;

    LoneStages (int seed, int maxBaseDelay)
    {
        for (int k = 0; k < count; ++k)
            stages.emplace_back (phases);

        for (auto& stage : stages)
            stage.prepare (maxBaseDelay);

        vapella::mixedRandomSequence (seed, 3 * count, 0.0, r.data());
    }

    void setBaseDelay (int base)
    {
        for (int k = 0; k < count; ++k)
            stages[(size_t) k].setDelay ((int) (std::pow (10.0, r[(size_t) k]) * 0.1 * base));
    }

    void setModAmount (double samples)
    {
        for (int k = 0; k < count; ++k)
            stages[(size_t) k].setModDepth ((r[(size_t) (count + k)] * 0.3 + 0.85) * samples);
    }

    void setModRate (double hz, double sampleRate)
    {
        for (int k = 0; k < count; ++k)
            stages[(size_t) k].setModRate ((r[(size_t) (2 * count + k)] * 0.3 + 0.85) * hz / sampleRate);
    }

    void setGain (double g)
    {
        for (auto& stage : stages)
            stage.setGain (g);
    }

    void setInterpolate (bool blend)
    {
        for (auto& stage : stages)
            stage.setInterpolate (blend);
    }

    void setModulated (bool sweep)
    {
        for (auto& stage : stages)
            stage.setModulated (sweep);
    }

    void setScalesSweptReads (bool scale)
    {
        for (auto& stage : stages)
            stage.setScalesSweptReads (scale);
    }

    void clear()
    {
        for (auto& stage : stages)
            stage.clear();
    }

    std::vector<double> process (const std::vector<double>& input, int blockSize)
    {
        auto output = input;

        for (size_t start = 0; start < output.size(); start += (size_t) blockSize)
        {
            const auto n = (int) std::min ((size_t) blockSize, output.size() - start);
            auto* signal = output.data() + start;

            for (int k = 0; k < running; ++k)
            {
                auto& stage = stages[(size_t) k];

                if (stage.isModulated())
                    stage.processModulated (signal, signal, n);
                else
                    stage.process (signal, signal, n);
            }
        }

        return output;
    }
};

// A diffuser of seed swept at a sample rate beside its stages alone and beside the plain loops
// laid out alike, all set alike through the setters, and the noise they are fed.
struct DiffuserBesideLoneStages
{
    StartPhaseGenerator phases;
    AllpassDiffuser diffuser { phases };
    LoneStages<vapella::AllpassStage> lone;
    LoneStages<PlainAllpassStage> plain;
    double sampleRate;
    std::uint32_t noiseState;

    DiffuserBesideLoneStages (int seed, int maxBase, int blockSize, std::uint32_t noiseSeed, double rate = 48000.0)
        : lone (seed, maxBase),
          plain (seed, maxBase),
          sampleRate (rate),
          noiseState (noiseSeed)
    {
        diffuser.prepare (maxBase, blockSize);
        diffuser.setSampleRate ((int) sampleRate);
        diffuser.setSeed (seed);
        diffuser.reseed();
        setModulated (true);
    }

    void setBaseDelay (int base)
    {
        diffuser.setBaseDelay (base);
        diffuser.updateDelays();
        lone.setBaseDelay (base);
        plain.setBaseDelay (base);
    }

    void setModAmount (double samples)
    {
        diffuser.setModAmount (samples);
        lone.setModAmount (samples);
        plain.setModAmount (samples);
    }

    void setModRate (double hz)
    {
        diffuser.setModRate (hz);
        lone.setModRate (hz, sampleRate);
        plain.setModRate (hz, sampleRate);
    }

    void setGain (double g)
    {
        diffuser.setGain (g);
        lone.setGain (g);
        plain.setGain (g);
    }

    void setInterpolate (bool blend)
    {
        diffuser.setInterpolate (blend);
        lone.setInterpolate (blend);
        plain.setInterpolate (blend);
    }

    void setModulated (bool sweep)
    {
        diffuser.setModulated (sweep);
        lone.setModulated (sweep);
        plain.setModulated (sweep);
    }

    void setScalesSweptReads (bool scale)
    {
        diffuser.setScalesSweptReads (scale);
        lone.setScalesSweptReads (scale);
        plain.setScalesSweptReads (scale);
    }

    void setStageCount (int count)
    {
        diffuser.setStageCount (count);
        lone.running = count;
        plain.running = count;
    }

    void clear()
    {
        diffuser.clear();
        lone.clear();
        plain.clear();
    }

    std::vector<double> noise (int length)
    {
        std::vector<double> values ((size_t) length);
        for (auto& v : values)
        {
            noiseState = noiseState * 1664525u + 1013904223u;
            v = (double) (noiseState >> 8) / 8388608.0 - 1.0;
        }
        return values;
    }
};

TEST (AllpassDiffuser, SweptStagesPlayingTogetherTakeEverySettingBetweenCalls)
{
    // Eight swept stages play on together from call to call; between calls the gain, depth,
    // rate, delays and stage count change and the stages are cleared, and each change must
    // reach them at once, as it reaches stages that run alone one after the other: with their
    // reads scaled too, where a new depth or delay must not read as a sweep in one of them.
    for (const auto scaled : { false, true })
    {
        SCOPED_TRACE (scaled ? "scaled reads" : "unscaled reads");
        DiffuserBesideLoneStages pair (77, 480, 256, 99);
        pair.setScalesSweptReads (scaled);
        auto& diffuser = pair.diffuser;
        auto& lone = pair.lone;

        pair.setBaseDelay (400);
        pair.setModAmount (30.0);
        pair.setModRate (3.0);
        pair.setGain (0.6);
        pair.setStageCount (8);

        auto play = [&] (int length, int blockSize, const char* after)
        {
            const auto input = pair.noise (length);
            ASSERT_EQ (run (diffuser, input, blockSize), lone.process (input, blockSize)) << "after " << after;
        };

        play (2000, 64, "the start");
        play (300, 37, "calls of 37");
        play (50, 1, "calls of 1");

        pair.setGain (0.3);
        play (700, 64, "a new gain");

        pair.setModAmount (12.5);
        play (700, 64, "a new depth");

        pair.setModRate (0.7);
        play (700, 100, "a new rate");

        pair.setBaseDelay (250);
        play (1500, 64, "new delays");

        pair.setStageCount (5);
        play (700, 64, "fewer stages");

        pair.setStageCount (8);
        play (700, 64, "the stages back");

        diffuser.clear();
        lone.clear();
        play (4000, 64, "a clear");

        // A stage read from outside shows where the run left it: the next call of the stage alone
        // continues from there.
        EXPECT_EQ (diffuser.getStage (3).getDelay(), lone.stages[3].getDelay());
        play (640, 64, "reading a stage");
    }
}

TEST (AllpassDiffuser, SweptStagesOnShortRingsReadAcrossTheEndAsStagesAlone)
{
    // Short delays swept deep keep short rings, whose reads cross the end of the ring every
    // few stretches, at every offset from it; the stages play together from call to call, in
    // calls of one sample and of odd sizes too, and must give what they give one after the
    // other alone. New delays refit the rings between calls. Their reads are scaled, as in a
    // loop's late diffuser, so that each refresh's scale reaches every path alike.
    DiffuserBesideLoneStages pair (4242, 120, 64, 5);
    pair.setScalesSweptReads (true);
    pair.setGain (0.7);
    pair.setStageCount (8);

    for (const auto base : { 40, 90, 25 })
    {
        pair.setBaseDelay (base);

        // Deep enough to sweep the taps over most of each ring, fast enough to move them
        // every refresh.
        pair.setModAmount (0.6 * base);
        pair.setModRate (900.0);

        for (const auto blockSize : { 64, 1, 13, 37, 64, 5 })
        {
            const auto input = pair.noise (1500);
            ASSERT_EQ (run (pair.diffuser, input, blockSize), pair.lone.process (input, blockSize))
                << "base " << base << ", calls of " << blockSize;
        }
    }
}

struct DiffuserKind
{
    const char* name;
    bool interpolate;
    bool scaled;
    int seed;
};

TEST (AllpassDiffuser, StagesKeepWhatTheirTapsReadWhenTheDelayDrops)
{
    // A lower base delay shortens the stages' rings to what the new delays reach, while the
    // tap a swept stage drew for the old delay stays in force until its next refresh: a call
    // that ends inside a refresh period of 8 samples leaves one in force. The diffuser (its
    // stages together where they can be), its stages alone and the plain loops over the whole
    // memory must give the same samples through a drop from 100 to 10 ms, calls of every
    // length ending inside a refresh period at the drop. The early diffuser always
    // interpolates, the late one here does not and scales its reads; times in ms become int (fs x ms / 1000)
    // samples. The LFOs run at the fastest rate (5 Hz) and 0.5 ms deep: at most 0.58 ms with
    // its factor, below every stage's delay (at least a tenth of 10 ms) by more than a sample,
    // so that no tap comes near offset 0 (which reads the oldest sample of the ring in use,
    // not of the whole memory). Each run plays 8 stages down to 1 in turn, cleared between
    // (so that the stages still running refresh together).
    constexpr int fromMs = 100, toMs = 10;
    const DiffuserKind kinds[] = { { "early", true, false, 188 }, { "late", false, true, 500 } };

    for (const auto fs : { 8000, 48000, 192000 })
    {
        auto samplesOf = [fs] (double ms) { return (int) (fs * (ms / 1000.0)); };

        for (const auto& kind : kinds)
        {
            for (const auto sweep : { true, false })
            {
                for (const auto call : { 1, 37, 101, 4096 })
                {
                    DiffuserBesideLoneStages three (kind.seed, samplesOf (fromMs), call, (std::uint32_t) call, fs);
                    three.setInterpolate (kind.interpolate);
                    three.setScalesSweptReads (kind.scaled);
                    three.setModulated (sweep);
                    three.setModAmount (sweep ? fs * 0.0005 : 0.0);
                    three.setModRate (5.0);
                    three.setGain (0.7);
                    long played = 0;

                    for (int stageCount = AllpassDiffuser::maxStages; stageCount >= 1; --stageCount)
                    {
                        three.clear();
                        three.setStageCount (stageCount);
                        three.setBaseDelay (samplesOf (fromMs));
                        std::vector<double> fromDiffuser, alone, plain;

                        auto play = [&] (int length)
                        {
                            const auto input = three.noise (length);
                            const auto a = run (three.diffuser, input, call);
                            const auto b = three.lone.process (input, call);
                            const auto c = three.plain.process (input, call);
                            fromDiffuser.insert (fromDiffuser.end(), a.begin(), a.end());
                            alone.insert (alone.end(), b.begin(), b.end());
                            plain.insert (plain.end(), c.begin(), c.end());
                            played += length;
                        };

                        // A prelude that puts the drop 3 samples into a refresh period.
                        const auto before = (1000 + call - 1) / call * call;
                        play ((int) (((3 - played - before) % 8 + 8) % 8));
                        play (before);
                        three.setBaseDelay (samplesOf (toMs));
                        play (std::max (2, 500 / call) * call);

                        const auto what = std::string (kind.name) + " at " + std::to_string (fs) + " Hz, "
                                        + std::to_string (stageCount) + " stages" + (sweep ? " swept" : "")
                                        + ", calls of " + std::to_string (call);
                        // Bounded swept reads are not the plain loops': there the diffuser
                        // answers to its stages alone.
                        if (! (kind.scaled && sweep))
                            ASSERT_EQ (alone, plain) << what << ", stages alone";
                        ASSERT_EQ (fromDiffuser, alone) << what << ", the diffuser beside its stages";
                    }
                }
            }
        }
    }
}

} // namespace
