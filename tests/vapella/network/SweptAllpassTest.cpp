#include "vapella/SweptAllpass.h"

#include "vapella/SineTable.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <vector>

// The swept allpass kernels against the allpass written out sample by sample, in both its
// forms and at every vector width this processor runs: straight stretches, stretches across
// the end of the ring, reads of the stretch's own writes (offsets below 8, offset 0 reading
// the oldest sample), and stretches cut short by the block.
namespace
{

using vapella::AllpassForm;
using vapella::LfoState;
using vapella::LfoTap;
using vapella::SimdLevel;
using vapella::SweptAllpassRun;

constexpr int period = SweptAllpassRun::period;

const SimdLevel everyLevel[] = { SimdLevel::baseline, SimdLevel::avx2, SimdLevel::avx512 };
const AllpassForm bothForms[] = { AllpassForm::schroeder, AllpassForm::normalised };

// Fractions and samples with many significant bits, so that any change of operation order
// shows in the last bits.
struct Numbers
{
    std::uint32_t state = 12345;

    double next()
    {
        state = state * 1664525u + 1013904223u;
        return (double) (state >> 8) / 16777216.0 * 2.0 - 1.0;
    }

    int below (int limit) { return (int) ((next() + 1.0) * 0.5 * limit) % limit; }
};

// One sample of the allpass as the unit is defined: y from the taps, each weight times the
// tap's scale; v = y g + x into the ring and y - v g out, or normalised, x k + y g into the
// ring and y k - x g out with k = sqrt (1 - g^2).
double allpassSample (std::vector<double>& memory, int& w, LfoTap tap, double g, bool blend, double x,
                      AllpassForm form = AllpassForm::schroeder)
{
    const auto length = (int) memory.size();
    const auto a = ((w - tap.offset) % length + length) % length;
    const auto b = (a - 1 + length) % length;
    const auto y = blend ? memory[(size_t) b] * (tap.fraction * tap.scale) + memory[(size_t) a] * ((1.0 - tap.fraction) * tap.scale)
                         : memory[(size_t) a] * tap.scale;
    const auto k = std::sqrt (1.0 - g * g);
    const auto v = form == AllpassForm::schroeder ? y * g + x : x * k + y * g;
    memory[(size_t) w] = v;
    w = (w + 1) % length;
    return form == AllpassForm::schroeder ? y - v * g : y * k - x * g;
}

struct RunCase
{
    int length;
    int samples;
};

TEST (SweptAllpass, EveryWidthGivesTheSampleBySampleBits)
{
    Numbers numbers;

    for (const auto c : { RunCase { 37, 64 }, RunCase { 100, 61 }, RunCase { 523, 256 }, RunCase { 19, 8 } })
    {
        for (const auto blend : { true, false })
        {
            for (int trial = 0; trial < 40; ++trial)
            {
                const auto form = bothForms[trial % 2];

                std::vector<double> ring ((size_t) c.length), input ((size_t) c.samples);
                for (auto& v : ring)
                    v = numbers.next();
                for (auto& v : input)
                    v = numbers.next();

                const auto stretches = (c.samples + period - 1) / period;
                std::vector<LfoTap> taps ((size_t) stretches);

                // Offsets over the whole ring, 0 and the short ones included; scales about 1,
                // half of them exactly 1.
                for (auto& tap : taps)
                    tap = { numbers.below (c.length - 1), (numbers.next() + 1.0) * 0.5,
                            trial % 4 < 2 ? 1.0 : 1.0 + 0.1 * numbers.next() };

                const auto start = numbers.below (c.length);
                const auto g = numbers.next();

                auto expectedRing = ring;
                std::vector<double> expected ((size_t) c.samples);
                auto w = start;

                for (int i = 0; i < c.samples; ++i)
                    expected[(size_t) i] = allpassSample (expectedRing, w, taps[(size_t) (i / period)], g, blend,
                                                          input[(size_t) i], form);

                for (const auto level : everyLevel)
                {
                    if (! vapella::runsSimdLevel (level))
                        continue;

                    auto levelRing = ring;
                    auto output = input;
                    const SweptAllpassRun run { output.data(), output.data(), levelRing.data(), c.length, start, g, form,
                                                std::sqrt (1.0 - g * g) };
                    vapella::runSweptAllpass (level, blend, run, taps.data(), stretches, c.samples);

                    for (int i = 0; i < c.samples; ++i)
                        ASSERT_EQ (output[(size_t) i], expected[(size_t) i])
                            << "level " << (int) level << ", form " << (int) form << ", length " << c.length << ", sample " << i;

                    ASSERT_EQ (levelRing, expectedRing)
                        << "level " << (int) level << ", form " << (int) form << ", length " << c.length;
                }
            }
        }
    }
}

// One stage as the sample-by-sample reference runs it.
struct Stage
{
    std::vector<double> ring;
    int position;
    double gain;
    LfoState lfo;
    double increment, depth, delay, longest;
};

TEST (SweptAllpass, StagesRunTogetherGiveTheBitsOfOneAfterTheOther)
{
    // Three, five and eight stages sharing their refresh counter, at rates that wrap their
    // phases past 1, run over calls that start and end anywhere inside a refresh period.
    // Short rings swept deep: offsets cross below 8 and past the end of the ring. Long rings
    // swept shallow: every stretch reads only samples older than the four stretches before
    // it, so that whole runs of stretches go through the stages side by side.
    struct Layout
    {
        std::vector<int> lengths;
        bool deep;
    };

    const Layout layouts[] = {
        { { 41, 97, 300 }, true },
        { { 41, 97, 300, 23, 160 }, true },
        { { 41, 97, 300, 23, 160, 64, 333, 19 }, true },
        { { 300, 457, 512 }, false },
        { { 300, 457, 512, 389, 620, 333, 401, 700 }, false },
    };

    Numbers numbers;
    const auto* sine = vapella::sineTable();

    // Blending or not, in either form.
    for (const auto way : { 0, 1, 2, 3 })
    {
        const auto blend = way < 2;
        const auto form = bothForms[way % 2];

        for (const auto& layout : layouts)
        {
            const auto count = (int) layout.lengths.size();

            for (const auto counter : { 0, 3, 8 })
            {
                for (const auto samples : { 1, 5, 8, 13, 64, 200 })
                {
                    std::vector<Stage> stages;

                    for (int k = 0; k < count; ++k)
                    {
                        const auto length = layout.lengths[(size_t) k];
                        Stage stage;
                        stage.ring.resize ((size_t) length);
                        for (auto& v : stage.ring)
                            v = numbers.next();

                        const auto delay = length / 3.0;
                        const auto depth = layout.deep ? delay - 1.0 : delay / 4.0;
                        const LfoState lfo { counter, 0.3 + 0.2 * numbers.next(), { (int) delay, 0.25 } };
                        stage.position = numbers.below (length);
                        stage.gain = 0.4 + 0.5 * numbers.next();
                        stage.lfo = lfo;
                        stage.increment = 0.01 * (k + 1);
                        stage.depth = depth;
                        stage.delay = delay;
                        stage.longest = length - 2.0;
                        stages.push_back (stage);
                    }

                    std::vector<double> input ((size_t) samples);
                    for (auto& v : input)
                        v = numbers.next();

                    // One after the other, sample by sample, each drawing its tap at its refreshes.
                    auto expectedStages = stages;
                    auto expected = input;

                    for (auto& s : expectedStages)
                    {
                        auto w = s.position;

                        for (auto& x : expected)
                        {
                            if (s.lfo.counter >= period)
                            {
                                s.lfo.phase = vapella::drawLfoTaps (sine, s.lfo.phase, s.increment, 1, s.depth, s.delay, 1.0,
                                                                    s.longest, &s.lfo.current);
                                s.lfo.counter = 0;
                            }

                            x = allpassSample (s.ring, w, s.lfo.current, s.gain, blend, x, form);
                            ++s.lfo.counter;
                        }

                        s.position = w;
                    }

                    for (const auto level : everyLevel)
                    {
                        if (! vapella::runsSimdLevel (level))
                            continue;

                        // Each ring with the spare samples past its end that the run keeps the
                        // mirror of its start in.
                        std::vector<std::vector<double>> memories;
                        vapella::SweptAllpassStages run;
                        run.count = count;
                        run.counter = counter;
                        run.sine = sine;
                        run.form = form;

                        for (int k = 0; k < count; ++k)
                        {
                            const auto& stage = stages[(size_t) k];
                            auto memory = stage.ring;
                            memory.resize (stage.ring.size() + (size_t) vapella::SweptAllpassStages::spare);
                            vapella::mirrorRingStart (memory.data(), (int) stage.ring.size());
                            memories.push_back (std::move (memory));
                        }

                        for (int k = 0; k < count; ++k)
                        {
                            const auto& stage = stages[(size_t) k];
                            run.memory[k] = memories[(size_t) k].data();
                            run.length[k] = (int) stage.ring.size();
                            run.position[k] = stage.position;
                            run.gain[k] = stage.gain;
                            run.through[k] = std::sqrt (1.0 - stage.gain * stage.gain);
                            run.phase[k] = stage.lfo.phase;
                            run.increment[k] = stage.increment;
                            run.depth[k] = stage.depth;
                            run.delay[k] = stage.delay;
                            run.longest[k] = stage.longest;
                            run.offset[k] = stage.lfo.current.offset;
                            run.fraction[k] = stage.lfo.current.fraction;
                        }

                        auto signal = input;

                        if (! vapella::runSweptAllpassTogether (level, blend, run, signal.data(), samples))
                            GTEST_SKIP() << "no kernel for stages together in this build";

                        ASSERT_EQ (signal, expected) << "level " << (int) level << ", form " << (int) form << ", " << count
                                                     << " stages, counter " << counter << ", " << samples;

                        EXPECT_EQ (run.counter, expectedStages[0].lfo.counter);

                        for (int k = 0; k < count; ++k)
                        {
                            const auto& want = expectedStages[(size_t) k];
                            const auto& memory = memories[(size_t) k];
                            const auto length = want.ring.size();
                            EXPECT_EQ (std::vector<double> (memory.begin(), memory.begin() + (long) length), want.ring);

                            // The mirror followed the writes, so the next run reads across the end right.
                            for (size_t j = 0; j < (size_t) period && j < length; ++j)
                                EXPECT_EQ (memory[length + j], want.ring[j]) << "stage " << k << ", mirror " << j;

                            EXPECT_EQ (run.position[k], want.position);
                            EXPECT_EQ (run.phase[k], want.lfo.phase);
                            EXPECT_EQ (run.offset[k], want.lfo.current.offset);
                            EXPECT_EQ (run.fraction[k], want.lfo.current.fraction);
                        }
                    }
                }
            }
        }
    }
}

} // namespace
