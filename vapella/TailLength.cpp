#include "vapella/TailLength.h"

#include "vapella/AllpassDiffuser.h"
#include "vapella/Biquad.h"
#include "vapella/DelayLine.h"
#include "vapella/MultitapDelay.h"
#include "vapella/OnePoleLowPass.h"
#include "vapella/RandomSequence.h"
#include "vapella/ReverbController.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>

// Each part of the network is followed as the energy per sample it leaves after an impulse,
// a sum of decaying exponentials c e^(-rate t):
// - an allpass stage, (z^-D - g) / (1 - g z^-D), leaves g^2 at once and (1 - g^2)^2 g^(2(k-1))
//   k delays later; a chain of them decays as its longest stage, from the residue of the
//   chain's energy moments M(theta) = sum of h^2 e^(theta n) at that rate;
// - a line loses its feedback squared (and its filters' loss) per loop. Its modes at a
//   frequency take the loop's group delay there to go round: the line delay, the network
//   block and the late stages' group delay, which at a stage's peaks is (1 + g) / (1 - g)
//   times its delay. Over frequency the stages' phases spread independently, so the modes'
//   loop times follow the distribution of the summed group delays; each share of them
//   decays at its own rate;
// - a weak loop rings on in its late stages instead: the loop's energy moments give that
//   rate.
// A sample holds the energy of the samples its arrival stands for: the mean of a dense
// tail times its crest, or a whole sparse arrival, spread over fs / 2B samples when the
// tail is left in a band B wide.
//
// What a long input of power P leaves at t after it stops has power P times the energy of
// the impulse response still to come, sum over n >= t of h(n)^2: each part's c e^(-rate n)
// summed from t on, so a slow mode, quiet under an impulse, counts by its decay time. Near
// 0 Hz the stages of a chain are at their peaks together, which the spread of independent
// phases leaves out: slices there follow the group delays themselves, and a loop's rounds
// there add in phase.
namespace vapella
{

namespace
{

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double audibleLevel = 1.0e-4;   // -80 dB
constexpr int maxLines = 12;
constexpr int bandCount = 12;
constexpr double lowestBandHz = 20.0;
constexpr int delayBins = 24;
constexpr int maxComponents = maxLines * (delayBins + 1) * bandCount + 1;
// Near 0 Hz every stage of a chain is at its peak group delay at once; these slices,
// log-spaced up to where the longest stage's phase turns, follow it there.
constexpr int lowSlices = 16;
constexpr double lowSliceRatio = 1.41421356237;
constexpr int maxLoudParts = maxComponents + 3 * maxLines + (maxLines + 1) * lowSlices;

// The peak over the mean energy of a dense tail: noise peaks at about 4.5 sigma in a block.
constexpr double denseCrestSquared = 20.0;
// A few hertz wide, what is left near 0 Hz swells and fades slowly: its peaks stay near
// 2.8 sigma.
constexpr double narrowCrestSquared = 8.0;
// The power a loud input is counted at: a full-scale sine's, between full-scale uniform
// noise (1/3) and a full-scale square wave (1).
constexpr double fullScalePower = 0.5;
// A residue is taken this share below its decay rate, so that decays as close count too.
constexpr double nearRateShare = 0.05;
// What is told over what the envelopes reach: room for the modulation and the model's
// approximations.
constexpr double marginFactor = 1.2;
constexpr double marginSeconds = 0.1;
// The loud input's envelope already counts its crest and each band at its slowest: less
// room in proportion, a little more for the slow swell near 0 Hz.
constexpr double loudMarginFactor = 1.15;
constexpr double loudMarginSeconds = 0.5;

double msToSamples (double sampleRate, double ms)
{
    return (double) (int) (sampleRate * (ms / 1000.0));
}

double logSumExp (double a, double b)
{
    if (a == -infinity)
        return b;
    if (b == -infinity)
        return a;
    return std::max (a, b) + std::log1p (std::exp (-std::abs (a - b)));
}

struct Chain
{
    int count = 0;
    double gain = 0.0;
    std::array<double, AllpassDiffuser::maxStages> delays {};

    double longest() const { return count > 0 ? *std::max_element (delays.begin(), delays.begin() + count) : 0.0; }

    // Sum over the chain's impulse response of h^2 e^(theta n), a product of its stages'; it
    // diverges past a stage's own decay, where withoutSlowRings keeps that stage's direct
    // path alone (its ring is a slow tail the caller follows apart).
    double energyMgf (double theta, bool withoutSlowRings = false) const
    {
        const auto g2 = gain * gain;
        auto product = 1.0;

        for (int i = 0; i < count; ++i)
        {
            const auto step = std::exp (theta * delays[(size_t) i]);
            const auto ring = g2 * step;

            if (ring < 1.0)
                product *= g2 + (1.0 - g2) * (1.0 - g2) * step / (1.0 - ring);
            else if (withoutSlowRings)
                product *= g2;
            else
                return infinity;
        }

        return product;
    }

    // Where energyMgf stops converging: the longest stage's own decay per sample.
    double decayRate() const
    {
        return count > 0 && gain > 0.0 ? -2.0 * std::log (gain) / longest() : infinity;
    }

    // The group delay at w radians per sample: at a stage's peaks (1 + g) / (1 - g) times its
    // delay.
    double groupDelay (double w) const
    {
        const auto g2 = gain * gain;
        auto sum = 0.0;
        for (int i = 0; i < count; ++i)
            sum += delays[(size_t) i] * (1.0 - g2) / (1.0 + g2 - 2.0 * gain * std::cos (w * delays[(size_t) i]));
        return sum;
    }

    // The arrivals one stage makes of one, weighted by their energies.
    double arrivalsPerStage() const
    {
        const auto g2 = gain * gain;
        return 1.0 / (g2 * g2 + (1.0 - g2) * (1.0 - g2) * (1.0 - g2) / (1.0 + g2));
    }
};

// As AllpassDiffuser lays its stages out, each delay lengthened by its modulation depth.
Chain chainOf (int stages, double gain, double baseDelay, int seed, double cross, double depth)
{
    std::array<double, AllpassDiffuser::sequenceLength> sequence {};
    mixedRandomSequence (seed, (int) sequence.size(), cross, sequence.data());

    Chain chain;
    chain.count = std::clamp (stages, 1, AllpassDiffuser::maxStages);
    chain.gain = gain;

    for (int i = 0; i < chain.count; ++i)
    {
        const auto delay = (double) std::max (1, AllpassDiffuser::stageDelay (sequence.data(), i, (int) baseDelay));
        chain.delays[(size_t) i] = delay + std::min (AllpassDiffuser::depthFactor (sequence.data(), i) * depth, delay - 1.0);
    }

    return chain;
}

// The summed group delay of a chain over frequency: shares of the band (mass) at each
// delay (value).
struct DelaySpread
{
    int count = 0;
    std::array<double, delayBins> mass {}, value {};
};

DelaySpread spreadOf (const Chain& chain)
{
    DelaySpread spread;
    spread.count = 1;
    spread.mass[0] = 1.0;

    const auto g = chain.gain;
    auto lo = infinity, hi = 0.0;

    for (int i = 0; i < chain.count; ++i)
    {
        lo = std::min (lo, chain.delays[(size_t) i] * (1.0 - g) / (1.0 + g));
        hi += chain.delays[(size_t) i] * (1.0 + g) / (1.0 - g);
    }

    if (chain.count == 0 || g <= 0.0 || g >= 1.0)
    {
        spread.value[0] = g <= 0.0 ? hi : 0.0;
        return spread;
    }

    // Log-spaced bins over every sum the stages can reach; each keeps its mass and mean.
    const auto step = std::log (hi / lo) / delayBins * (1.0 + 1.0e-9);
    auto binOf = [&] (double x) { return std::clamp ((int) (std::log (x / lo) / step), 0, delayBins - 1); };

    std::array<double, delayBins + 1> edges {};
    for (int k = 0; k <= delayBins; ++k)
        edges[(size_t) k] = lo * std::exp (k * step);

    std::array<double, delayBins> mass {}, value {};

    for (int i = 0; i < chain.count; ++i)
    {
        // One stage: X(phi) = D (1 - g^2) / (1 + g^2 - 2 g cos phi), phi uniform over 0..pi.
        const auto d = chain.delays[(size_t) i];
        const auto xMin = d * (1.0 - g) / (1.0 + g), xMax = d * (1.0 + g) / (1.0 - g);
        auto phaseOf = [&] (double x) { return std::acos (std::clamp ((1.0 + g * g - d * (1.0 - g * g) / x) / (2.0 * g), -1.0, 1.0)); };
        std::array<double, delayBins> stageMass {}, stageValue {};

        for (int k = binOf (xMin); k <= binOf (xMax); ++k)
        {
            const auto a = std::max (edges[(size_t) k], xMin), b = std::min (edges[(size_t) (k + 1)], xMax);
            if (b <= a)
                continue;

            const auto phaseA = phaseOf (a), phaseB = phaseOf (b);
            stageMass[(size_t) k] = (phaseA - phaseB) / M_PI;
            stageValue[(size_t) k] = d * (1.0 - g * g) / (1.0 + g * g - 2.0 * g * std::cos (0.5 * (phaseA + phaseB)));
        }

        if (i == 0)
        {
            mass = stageMass;
            value = stageValue;
            continue;
        }

        std::array<double, delayBins> sumMass {}, sumMoment {};

        for (int a = 0; a < delayBins; ++a)
        {
            // The sums rise with b, so their bin is found by walking up the edges.
            auto k = 0;

            for (int b = 0; b < delayBins && mass[(size_t) a] > 0.0; ++b)
            {
                if (stageMass[(size_t) b] <= 0.0)
                    continue;

                const auto sum = value[(size_t) a] + stageValue[(size_t) b];
                while (k < delayBins - 1 && sum >= edges[(size_t) (k + 1)])
                    ++k;

                const auto share = mass[(size_t) a] * stageMass[(size_t) b];
                sumMass[(size_t) k] += share;
                sumMoment[(size_t) k] += share * sum;
            }
        }

        for (size_t k = 0; k < (size_t) delayBins; ++k)
        {
            mass[k] = sumMass[k];
            value[k] = sumMass[k] > 0.0 ? sumMoment[k] / sumMass[k] : 0.0;
        }
    }

    spread.count = 0;

    for (size_t k = 0; k < (size_t) delayBins; ++k)
    {
        if (mass[k] <= 0.0)
            continue;

        spread.mass[(size_t) spread.count] = mass[k];
        spread.value[(size_t) spread.count] = value[k];
        ++spread.count;
    }

    return spread;
}

double onePoleLowPassGain (double a, double w)
{
    return (1.0 - a) / std::abs (1.0 - a * std::polar (1.0, -w));
}

double onePoleHighPassGain (double a, double w)
{
    const auto z1 = std::polar (1.0, -w);
    return a * std::abs (1.0 - z1) / std::abs (1.0 - a * z1);
}

struct Line
{
    double delay = 0.0;    // to its tap with LateStageTap off
    double period = 0.0;   // round the loop without the late stages
    double feedback = 0.0;
    Chain late;   // no stages without late diffusion
    double loopRate = infinity;   // where its moments diverge (Network::lineLoopRate)
};

struct Component
{
    float logAmplitude, rate;
    std::int16_t band;   // -1: spread over the bands as the input is
    std::int16_t line;   // -1: all the lines
};

struct Network
{
    Network (double fs) : sampleRate (fs), lowShelf (Biquad::Type::lowShelf, fs), highShelf (Biquad::Type::highShelf, fs) {}

    double sampleRate;
    double preDelay = 0.0;
    MultitapDelay::Layout taps;
    std::array<double, 2> inputFilters { -1.0, -1.0 };   // one-pole coefficients, < 0 when off
    double inputShare = 1.0;                               // the input filters' energy gain
    bool earlyDiffusion = false;
    Chain early;
    int lineCount = 1;
    std::array<Line, maxLines> lines {};
    bool lateStageTap = false;
    double predelayLevel = 0.0, earlyLevel = 0.0, lateLevel = 0.0;
    std::array<double, bandCount> bandWeight {}, bandLoopGain {}, bandWidth {};
    Biquad lowShelf, highShelf;
    double cutoff = -1.0;   // one-pole coefficient, < 0 when off
    bool lowShelfOn = false, highShelfOn = false;

    // The energy gains at a frequency of the input filters and of the late filters on one
    // round of a loop.
    double inputGain (double hz) const
    {
        const auto w = 2.0 * M_PI * hz / sampleRate;
        auto in = 1.0;
        if (inputFilters[0] > 0.0)
            in *= onePoleHighPassGain (inputFilters[0], w);
        if (inputFilters[1] > 0.0)
            in *= onePoleLowPassGain (inputFilters[1], w);
        return in * in;
    }

    double loopGain (double hz) const
    {
        auto round = 1.0;
        if (lowShelfOn)
            round *= lowShelf.magnitude (hz);
        if (highShelfOn)
            round *= highShelf.magnitude (hz);
        if (cutoff > 0.0)
            round *= onePoleLowPassGain (cutoff, 2.0 * M_PI * hz / sampleRate);
        return round * round;
    }

    double tapSpan() const { return taps.positions[(size_t) (taps.count - 1)]; }

    // A residue is read from differences of the energy moments just below its rate
    // (logResidue), which take the growth of every factor there for a decay. Only a factor
    // that diverges at the rate has a residue there; any other only scales it by its value at
    // the rate, above all a pure delay T, whose e^(theta T) never decays. So the moments below
    // read the pure delays (pre-delay, taps, a line ahead of its tap) at delayTheta, which a
    // residue holds at its rate: the residue stays as it is, and their growth, which would
    // drown the tiny residue of late stages heard through a weak loop, is left out.
    double logFrontMgf (double theta) const { return logFrontMgf (theta, theta); }

    // The input filters' ring, normalised to their energy (inputShare and the band weights
    // carry that), after the pre-delay.
    double logFrontMgf (double theta, double delayTheta) const
    {
        auto log = delayTheta * preDelay;

        for (const auto a : inputFilters)
        {
            if (a <= 0.0)
                continue;

            const auto ring = a * a * std::exp (theta);
            if (ring >= 1.0)
                return infinity;

            log += std::log ((1.0 - a * a) / (1.0 - ring));
        }

        return log;
    }

    double frontRate() const
    {
        auto rate = infinity;
        for (const auto a : inputFilters)
            if (a > 0.0)
                rate = std::min (rate, -2.0 * std::log (a));
        return rate;
    }

    double logEarlyMgf (double theta) const { return logEarlyMgf (theta, theta); }

    // The early signal: front, taps and early diffuser (see Chain::energyMgf).
    double logEarlyMgf (double theta, double delayTheta, bool withoutSlowRings = false) const
    {
        auto tapSum = -infinity;
        for (int k = 0; k < taps.count; ++k)
            if (taps.gains[(size_t) k] != 0.0)
                tapSum = logSumExp (tapSum, 2.0 * std::log (std::abs (taps.gains[(size_t) k])) + delayTheta * taps.positions[(size_t) k]);

        const auto diffused = earlyDiffusion ? std::log (early.energyMgf (theta, withoutSlowRings)) : 0.0;
        return logFrontMgf (theta, delayTheta) + std::log (inputShare) + tapSum + diffused;
    }

    double earlyRate() const
    {
        return std::min (frontRate(), earlyDiffusion ? early.decayRate() : infinity);
    }

    double logLateLoopMgf (double theta) const { return logLateLoopMgf (theta, theta, infinity); }

    // The energy moments of the late sum with the loops taken as energies alone, in logs.
    // The early signal and each line count at theta where they diverge below nearEnd; the
    // others, and the pure delays, at delayTheta.
    double logLateLoopMgf (double theta, double delayTheta, double nearEnd) const
    {
        auto late = 0.0;

        for (int i = 0; i < lineCount; ++i)
        {
            const auto& line = lines[(size_t) i];
            const auto lineTheta = line.loopRate < nearEnd ? theta : delayTheta;
            const auto stages = line.late.energyMgf (lineTheta);
            const auto round = line.feedback * line.feedback * std::exp (lineTheta * line.period) * stages;
            auto sum = 0.0;

            for (int b = 0; b < bandCount; ++b)
            {
                const auto loop = bandLoopGain[(size_t) b] * round;
                if (! (loop < 1.0))
                    return infinity;

                sum += bandWeight[(size_t) b] / (1.0 - loop);
            }

            late += (lateStageTap ? stages : std::exp (delayTheta * line.delay)) * sum;
        }

        const auto earlyTheta = earlyRate() < nearEnd ? theta : delayTheta;
        return logEarlyMgf (earlyTheta, delayTheta) + std::log (late / lineCount);
    }

    // Where a line's moments diverge: its loop's energy gain per round at the loudest band
    // reaching 1, or its late stages' own decay.
    double lineLoopRate (const Line& line) const
    {
        auto loudest = 0.0;
        for (int b = 0; b < bandCount; ++b)
            if (bandWeight[(size_t) b] > 0.0)
                loudest = std::max (loudest, bandLoopGain[(size_t) b]);

        const auto stages = line.late.decayRate();
        const auto gain = line.feedback * line.feedback * loudest;
        if (gain <= 0.0)
            return stages;

        auto lo = 0.0, hi = std::min (stages, -std::log (gain) / line.period);

        for (int k = 0; k < 60; ++k)
        {
            const auto mid = 0.5 * (lo + hi);
            (gain * std::exp (mid * line.period) * line.late.energyMgf (mid) < 1.0 ? lo : hi) = mid;
        }

        return lo;
    }

    double lateLoopRate() const
    {
        auto rate = earlyRate();
        for (int i = 0; i < lineCount; ++i)
            rate = std::min (rate, lines[(size_t) i].loopRate);
        return rate;
    }
};

Network networkOf (const std::array<double, parameterCount>& v, double fs, int channelIndex)
{
    Network n (fs);
    auto on = [&v] (ParameterIndex index) { return v[(size_t) index] >= 0.5; };
    const auto cross = v[CrossSeed];
    n.preDelay = msToSamples (fs, v[PreDelay]);

    std::array<double, maxSequenceLength> tapSequence {};
    mixedRandomSequence ((int) v[TapSeed], maxSequenceLength, cross, tapSequence.data());
    const auto tapLength = msToSamples (fs, v[TapLength]);
    n.taps = MultitapDelay::layOut (tapSequence.data(), (int) v[TapCount], tapLength,
                                    std::max ((int) tapLength, MultitapDelay::maxTaps), v[TapGain], v[TapDecay]);

    if (on (HiPassEnabled))
        n.inputFilters[0] = onePoleCoefficient (v[HighPass], fs);
    if (on (LowPassEnabled))
        n.inputFilters[1] = onePoleCoefficient (v[LowPass], fs);

    // White input over the bands: one below lowestBandHz, the others log-spaced to Nyquist,
    // each through the input filters and, per loop, the late filters at its worst point.
    n.lowShelf.setGain (v[PostLowShelfGain]);
    n.lowShelf.setFrequency (v[PostLowShelfFrequency]);
    n.highShelf.setGain (v[PostHighShelfGain]);
    n.highShelf.setFrequency (v[PostHighShelfFrequency]);
    n.lowShelfOn = on (LowShelfEnabled);
    n.highShelfOn = on (HighShelfEnabled);
    if (on (CutoffEnabled))
        n.cutoff = onePoleCoefficient (v[PostCutoffFrequency], fs);
    const auto nyquist = 0.5 * fs;
    const auto bandRatio = std::pow (nyquist / lowestBandHz, 1.0 / (bandCount - 1));
    auto inputShare = 0.0;

    for (int b = 0; b < bandCount; ++b)
    {
        const auto lo = b == 0 ? 0.0 : lowestBandHz * std::pow (bandRatio, b - 1);
        const auto hi = b == bandCount - 1 ? nyquist : lowestBandHz * std::pow (bandRatio, b);
        auto input = 0.0, loop = 0.0;

        for (const auto hz : { lo, std::sqrt (std::max (lo, 1.0) * hi), hi })
        {
            input = std::max (input, n.inputGain (hz));
            loop = std::max (loop, n.loopGain (hz));
        }

        n.bandWidth[(size_t) b] = hi - lo;
        n.bandWeight[(size_t) b] = (hi - lo) / nyquist * input;
        n.bandLoopGain[(size_t) b] = std::min (loop, 1.0);
        inputShare += n.bandWeight[(size_t) b];
    }

    n.inputShare = std::max (inputShare, std::numeric_limits<double>::min());
    for (auto& weight : n.bandWeight)
        weight /= n.inputShare;

    n.earlyDiffusion = on (DiffusionEnabled);
    n.early = chainOf ((int) v[DiffusionStages], v[DiffusionFeedback], msToSamples (fs, v[DiffusionDelay]),
                       (int) v[DiffusionSeed], cross, fs * (v[EarlyDiffusionModAmount] / 1000.0));

    // As ReverbChannel::updateLines lays the lines out; channel 1 alone takes CrossSeed.
    const auto lineCross = channelIndex == 1 ? cross : 0.0;
    std::array<double, 3 * maxLines> r {};
    mixedRandomSequence ((int) v[DelaySeed], (int) r.size(), lineCross, r.data());
    const auto delaySamples = (double) (int) (v[LineDelay] / 1000.0 * fs);
    const auto lateDepth = v[LateDiffusionModAmount] / 1000.0 * fs;
    n.lineCount = std::clamp ((int) v[LineCount], 1, maxLines);
    n.lateStageTap = on (LateStageTap);

    for (int i = 0; i < n.lineCount; ++i)
    {
        auto& line = n.lines[(size_t) i];
        const auto layout = DelayLine::layOut (r[(size_t) i], r[(size_t) (maxLines + i)], r[(size_t) (2 * maxLines + i)],
                                               delaySamples, v[LineDecay] * fs, v[LineModAmount] / 1000.0 * fs,
                                               v[LineModRate], fs);
        line.delay = (int) layout.delay + layout.modDepth;
        line.period = line.delay + ReverbController::networkBlockSize;
        line.feedback = layout.feedback;

        if (on (LateDiffusionEnabled))
            line.late = chainOf ((int) v[LateDiffusionStages], v[LateDiffusionFeedback], msToSamples (fs, v[LateDiffusionDelay]),
                                 (i + 1) * (int) v[PostDiffusionSeed], lineCross, lateDepth);
    }

    for (int i = 0; i < n.lineCount; ++i)
        n.lines[(size_t) i].loopRate = n.lineLoopRate (n.lines[(size_t) i]);

    n.predelayLevel = v[PredelayOut];
    n.earlyLevel = v[EarlyOut];
    n.lateLevel = v[MainOut];
    return n;
}

// logEarlyMgf on a grid up to a rate, log-spaced, read between its points along the chord:
// the logarithm of energy moments is convex, so the chord never reads low.
class EarlyMgfTable
{
public:
    EarlyMgfTable (const Network& n, double top) : highest (std::max (top, std::numeric_limits<double>::min()))
    {
        at0 = n.logEarlyMgf (0.0);
        for (int j = 0; j < points; ++j)
            values[(size_t) j] = n.logEarlyMgf (rateAt (j));
    }

    double operator() (double rate) const
    {
        if (rate <= rateAt (0))
            return at0 + (values[0] - at0) * rate / rateAt (0);

        const auto position = std::min ((double) points - 1.0, (points - 1) + std::log2 (rate / highest) * stepsPerOctave);
        const auto j = std::min ((int) position, points - 2);
        const auto a = rateAt (j), b = rateAt (j + 1);
        return values[(size_t) j] + (values[(size_t) (j + 1)] - values[(size_t) j]) * (rate - a) / (b - a);
    }

private:
    static constexpr int points = 96;
    static constexpr double stepsPerOctave = 6.0;

    double rateAt (int j) const { return highest * std::exp2 ((j - (points - 1)) / stepsPerOctave); }

    double highest, at0 = 0.0;
    std::array<double, points> values {};
};

// The residue of exp (logMgf) at rate: c in an energy of c e^(-rate t) per sample.
// Read at two distances d below the rate, M = c / d + r: the difference leaves out the
// part r that decays faster.
template <typename LogMgf>
double logResidue (LogMgf&& logMgf, double rate)
{
    const auto nearer = nearRateShare * rate, near = 2.0 * nearer;
    const auto logNearer = logMgf (rate - nearer), logNear = logMgf (rate - near);
    if (! (logNearer > logNear))
        return -infinity;

    // c = (M(rate - nearer) - M(rate - near)) nearer near / (near - nearer), in logs.
    return logNearer + std::log1p (-std::exp (logNear - logNearer)) + std::log (near);
}

// The same read at three distances d, 2d and 3d below the rate, M = c / d + r0 + r1 d: the
// second difference leaves out a part that grows smoothly towards the rate as well, c =
// 3d (M(rate - d) - 2 M(rate - 2d) + M(rate - 3d)).
template <typename LogMgf>
double logCurvedResidue (LogMgf&& logMgf, double rate)
{
    const auto d = nearRateShare * rate;
    const auto m1 = logMgf (rate - d), m2 = logMgf (rate - 2.0 * d), m3 = logMgf (rate - 3.0 * d);
    if (! std::isfinite (m1))
        return -infinity;

    const auto difference = 1.0 - 2.0 * std::exp (m2 - m1) + std::exp (m3 - m1);
    return difference > 0.0 ? m1 + std::log (difference) + std::log (3.0 * d) : -infinity;
}

// The modes of one loop time: trip, and the energy (log) the early signal brings them.
struct Rounds
{
    double trip = 0.0, logEnergy = 0.0;
    bool heardFirstRound = true;
};

// The energies per sample, over time, that an impulse leaves in the three outputs heard.
class Envelopes
{
public:
    explicit Envelopes (const Network& network) : n (network)
    {
        if (n.predelayLevel > 0.0 && n.frontRate() < infinity)
        {
            predelayRate = n.frontRate();
            predelayLog = 2.0 * std::log (n.predelayLevel) + std::log (n.inputShare)
                        + logResidue ([this] (double t) { return n.logFrontMgf (t, predelayRate); }, predelayRate);
            addLoud (toComeOfDecay (predelayLog, predelayRate), predelayRate, 0.0,
                     2.0 * std::log (n.predelayLevel) + std::log (n.inputShare) + n.logFrontMgf (0.0));
        }

        if (n.earlyLevel > 0.0 && n.earlyRate() < infinity)
        {
            earlyRate = n.earlyRate();
            earlyLogGrain = std::log (n.earlyDiffusion ? std::min (std::max (1.0, n.early.longest()), 1.0 / earlyRate) : 1.0);
            earlyLog = 2.0 * std::log (n.earlyLevel) + logResidue ([this] (double t) { return n.logEarlyMgf (t, earlyRate); }, earlyRate);
            addLoud (toComeOfDecay (earlyLog, earlyRate), earlyRate, 0.0, 2.0 * std::log (n.earlyLevel) + n.logEarlyMgf (0.0));
            addLowEarlySlices();
        }

        if (n.lateLevel > 0.0)
            addLateComponents();
    }

    // An allpass or a loop that never decays.
    bool endless() const { return endlessRing; }

    // The largest sample an impulse leaves at sample t after it, at most.
    double level (double t) const
    {
        auto sum = 0.0;
        if (predelayRate < infinity)
            sum += std::sqrt (std::exp (predelayLog - predelayRate * t));
        if (earlyRate < infinity)
            sum += std::sqrt (std::exp (earlyLog + earlyLogGrain - earlyRate * t));
        return sum + std::sqrt (lateEnergy (t));
    }

    // The largest sample that what a full-scale input leaves in the network reaches at t after
    // the input ends: the energy still to come of every part, from a white input of full-scale
    // power (each part already weighs its band as the input and loop filters pass it).
    double loudLevel (double t) const
    {
        auto sum = 0.0;
        for (int k = 0; k < loudCount; ++k)
        {
            const auto& part = loudParts[(size_t) k];
            sum += std::exp (std::min (part.logMost, part.logEnergy - part.rate * std::max (0.0, t - part.start)));
        }
        return std::sqrt (denseCrestSquared * fullScalePower * sum);
    }

private:
    void addLateComponents()
    {
        const auto inputRate = n.earlyRate();
        const auto loopRate = n.lateLoopRate();

        if (inputRate <= 0.0 || loopRate <= 0.0)
        {
            endlessRing = true;
            return;
        }

        const auto levelLog = 2.0 * std::log (n.lateLevel) - std::log ((double) n.lineCount);

        // The fastest mode decays as the loudest band through the shortest loop.
        auto fastest = 0.0;
        for (int i = 0; i < n.lineCount; ++i)
            for (int b = 0; b < bandCount; ++b)
                if (n.lines[(size_t) i].feedback > 0.0 && n.bandLoopGain[(size_t) b] > 0.0)
                    fastest = std::max (fastest, -std::log (n.lines[(size_t) i].feedback * n.lines[(size_t) i].feedback
                                                            * n.bandLoopGain[(size_t) b]) / n.lines[(size_t) i].period);
        const EarlyMgfTable earlyMgf (n, std::min (fastest, inputRate * (1.0 - nearRateShare)));
        const auto inputLog = inputRate < infinity ? logResidue ([this, inputRate] (double t) { return n.logEarlyMgf (t, inputRate); }, inputRate) : -infinity;

        const auto earlyEnergy = n.logEarlyMgf (0.0);

        // The modes a slower early signal keeps feeding follow its decay: one component a band.
        std::array<std::array<double, bandCount>, maxLines> slowInput;
        for (auto& line : slowInput)
            line.fill (-infinity);

        for (int i = 0; i < n.lineCount; ++i)
        {
            const auto& line = n.lines[(size_t) i];
            if (line.feedback <= 0.0)
                continue;

            const auto spread = spreadOf (line.late);

            for (int k = 0; k < spread.count; ++k)
            {
                const auto trip = line.period + spread.value[(size_t) k];

                for (int b = 0; b < bandCount; ++b)
                {
                    const auto share = n.bandWeight[(size_t) b] * spread.mass[(size_t) k];
                    const auto rate = -std::log (line.feedback * line.feedback * n.bandLoopGain[(size_t) b]) / trip;
                    if (share <= 0.0 || ! std::isfinite (rate))
                        continue;

                    // The modes of this loop time and band through the line's tap, fed the
                    // early signal; where that decays slower, they follow its tail instead.
                    auto tapMgf = [&line, this] (double theta)
                    {
                        return n.lateStageTap ? std::log (line.late.energyMgf (theta)) : theta * line.delay;
                    };
                    const auto log = levelLog + std::log (share / trip);
                    const Rounds rounds { trip, levelLog + std::log (share) + earlyEnergy, n.lateStageTap };

                    if (rate < inputRate * (1.0 - nearRateShare))
                    {
                        add ({ (float) (log + tapMgf (rate) + earlyMgf (rate)), (float) rate, (std::int16_t) b, (std::int16_t) i }, rounds);
                        continue;
                    }

                    add ({ (float) (log + tapMgf (rate) + n.logEarlyMgf (rate, rate, true)), (float) rate, (std::int16_t) b, (std::int16_t) i }, rounds);
                    auto& slow = slowInput[(size_t) i][(size_t) b];
                    slow = logSumExp (slow, log + tapMgf (inputRate) + inputLog - std::log (std::max (rate - inputRate, nearRateShare * inputRate)));
                }
            }
        }

        for (int i = 0; i < n.lineCount; ++i)
            for (int b = 0; b < bandCount; ++b)
                add ({ (float) slowInput[(size_t) i][(size_t) b], (float) inputRate, (std::int16_t) b, (std::int16_t) i });

        if (loopRate < infinity)
        {
            // Read with what diverges only beyond the reach of the differences (twice
            // nearRateShare) held at the rate; for what is still to come, a residue that also
            // leaves out a part growing smoothly towards the rate.
            const auto nearEnd = loopRate * (1.0 + 2.0 * nearRateShare);
            const auto loopMgf = [this, loopRate, nearEnd] (double t) { return n.logLateLoopMgf (t, loopRate, nearEnd); };
            const auto level = 2.0 * std::log (n.lateLevel);
            keep ({ (float) (level + logResidue (loopMgf, loopRate)), (float) loopRate, -1, -1 });
            addLoud (toComeOfDecay (level + logCurvedResidue (loopMgf, loopRate), loopRate), loopRate, 0.0, level + n.logLateLoopMgf (0.0));
        }

        // Each line's late stages ring on in what the tap hears, as the early diffuser does:
        // at once before the delay, a loop later behind it.
        for (int i = 0; i < n.lineCount; ++i)
        {
            const auto& line = n.lines[(size_t) i];
            const auto rate = line.late.decayRate();
            if (rate >= inputRate * (1.0 - nearRateShare))
                continue;

            // The stages alone diverge at their rate: the early signal and the round ahead of
            // the tap are held there.
            auto ringMgf = [&line, this] (double theta, double heldTheta)
            {
                const auto behind = n.lateStageTap ? 0.0
                                                   : 2.0 * std::log (line.feedback) + heldTheta * (line.delay + line.period);
                return n.logEarlyMgf (heldTheta) + std::log (line.late.energyMgf (theta)) + behind;
            };

            const auto logEnergy = levelLog + logResidue ([&ringMgf, rate] (double t) { return ringMgf (t, rate); }, rate);
            rings[(size_t) ringCount++] = { logEnergy, std::log (std::min (line.late.longest(), 1.0 / rate)), rate };
            addLoud (toComeOfDecay (logEnergy, rate), rate, 0.0, levelLog + ringMgf (0.0, 0.0));
        }

        addLowLineSlices (levelLog);

        // How many arrivals the late sum crowds into a loop: every round brings each arrival
        // of the early signal back, spread further by the late stages. The taps count by
        // their energies as the slowest decay has left them (an earlier tap has decayed
        // longer), the lines by theirs at the time (see lateEnergy).
        auto slowest = infinity;
        for (int k = 0; k < count; ++k)
            slowest = std::min (slowest, (double) components[(size_t) k].rate);

        auto tapEnergy = 0.0, tapSquares = 0.0;
        for (int k = 0; k < n.taps.count; ++k)
        {
            const auto e = n.taps.gains[(size_t) k] * n.taps.gains[(size_t) k]
                         * std::exp (std::min (slowest, 1.0) * (n.taps.positions[(size_t) k] - n.tapSpan()));
            tapEnergy += e;
            tapSquares += e * e;
        }

        arrivals = tapSquares > 0.0 ? tapEnergy * tapEnergy / tapSquares : 1.0;
        if (n.earlyDiffusion)
            arrivals *= std::pow (n.early.arrivalsPerStage(), n.early.count);

        meanLoop = 0.0;
        for (int i = 0; i < n.lineCount; ++i)
        {
            auto stages = 0.0;
            for (int j = 0; j < n.lines[(size_t) i].late.count; ++j)
                stages += n.lines[(size_t) i].late.delays[(size_t) j];

            meanLoop += (n.lines[(size_t) i].period + stages) / n.lineCount;
            longestLoop = std::max (longestLoop, n.lines[(size_t) i].period + stages);
        }
    }

    // A loop's modes give their energy out in rounds, G of the last each: what is still to
    // come is never more than all the rounds the tap hears (with the tap before the late
    // stages, from the second on). logMost caps a part at what it holds.
    void add (Component component, Rounds rounds = {}, double logMost = infinity)
    {
        if (! keep (component))
            return;

        if (rounds.trip > 0.0)
        {
            const auto round = -component.rate * rounds.trip;
            logMost = rounds.logEnergy + (rounds.heardFirstRound ? 0.0 : round) - std::log (-std::expm1 (round));
        }

        addLoud (toComeOfDecay (component.logAmplitude, component.rate), component.rate, 0.0, logMost);
    }

    // For the impulse's envelope alone.
    bool keep (Component component)
    {
        if (! (std::isfinite (component.logAmplitude) && component.rate > 0.0 && count < maxComponents))
            return false;

        components[(size_t) count++] = component;
        return true;
    }

    // What an energy per sample of c e^(-rate t) has still to give from t = 0.
    static double toComeOfDecay (double logEnergy, double rate) { return logEnergy - std::log (-std::expm1 (-rate)); }

    void addLoud (double logToCome, double rate, double start, double logMost = infinity)
    {
        if (std::isfinite (logToCome) && rate > 0.0 && loudCount < maxLoudParts)
            loudParts[(size_t) loudCount++] = { logToCome, rate, start, logMost };
    }

    // The energy of the input in a slice of frequencies from lower to upper (radians per
    // sample), through the input filters at their more open edge and the taps.
    double logSliceEnergy (double lower, double upper) const
    {
        const auto hz = n.sampleRate / (2.0 * M_PI);
        auto taps = 0.0;
        for (int k = 0; k < n.taps.count; ++k)
            taps += n.taps.gains[(size_t) k] * n.taps.gains[(size_t) k];

        return std::log ((upper - lower) / M_PI * std::max (n.inputGain (lower * hz), n.inputGain (upper * hz)) * taps);
    }

    // loudLevel counts every part at the crest of a dense tail.
    static inline const double logNarrowCrest = std::log (narrowCrestSquared / denseCrestSquared);

    // The slices near 0 Hz, below where a chain's longest stage turns its phase by pi, each at
    // its lower edge, where the group delay is largest.
    template <typename Slice>
    static void forLowSlices (double longest, Slice&& slice)
    {
        const auto edge = M_PI / std::max (1.0, longest);
        auto lower = 0.0;

        for (int j = 0; j < lowSlices; ++j)
        {
            const auto upper = edge / std::pow (lowSliceRatio, lowSlices - 1 - j);
            slice (lower, upper);
            lower = upper;
        }
    }

    // Near 0 Hz the early diffuser is a long delay: the slice arrives whole at its group
    // delay and rings on as the chain does.
    void addLowEarlySlices()
    {
        if (! n.earlyDiffusion || n.early.count == 0 || n.early.gain <= 0.0)
            return;

        const auto rate = n.early.decayRate();
        forLowSlices (n.early.longest(), [&] (double lower, double upper)
        {
            addLoud (2.0 * std::log (n.earlyLevel) + logSliceEnergy (lower, upper) + logNarrowCrest, rate,
                     n.preDelay + n.tapSpan() + n.early.groupDelay (lower));
        });
    }

    // What a loop of energy gain G per round holds of a slice of phases p1..p2 per round,
    // its rounds adding in phase: the mean over the slice of 1 / (1 + G - 2 sqrt G cos p).
    // Over a whole period of 2 pi that is 1 / (1 - G), as rounds adding as energies hold;
    // a slice narrower than the comb's peak at 0 Hz holds up to 1 / (1 - sqrt G)^2.
    static double meanCombGain (double p1, double p2, double g2)
    {
        const auto g = std::sqrt (g2);
        auto integral = [g, g2] (double phase)
        {
            const auto periods = std::floor (phase / (2.0 * M_PI) + 0.5);
            const auto rest = phase - 2.0 * M_PI * periods;
            return (2.0 * M_PI * periods + 2.0 * std::atan ((1.0 + g) / (1.0 - g) * std::tan (0.5 * rest))) / (1.0 - g2);
        };

        return (integral (p2) - integral (p1)) / (p2 - p1);
    }

    // Near 0 Hz a line's modes go round through every late stage at its peak, fed the early
    // diffuser's slice as late as it arrives. Their energy leaves in rounds that add in phase
    // (meanCombGain): counted from the end of the first round heard (after the stages with the
    // tap behind them, a round later with the tap before them).
    void addLowLineSlices (double levelLog)
    {
        for (int i = 0; i < n.lineCount; ++i)
        {
            const auto& line = n.lines[(size_t) i];
            const auto longest = std::max (line.late.longest(), n.earlyDiffusion ? n.early.longest() : 0.0);
            if (line.feedback <= 0.0 || longest <= 0.0)
                continue;

            forLowSlices (longest, [&] (double lower, double upper)
            {
                const auto hz = n.sampleRate / (2.0 * M_PI);
                const auto trip = line.period + line.late.groupDelay (lower);
                const auto round = line.feedback * line.feedback
                                 * std::min (1.0, std::max (n.loopGain (lower * hz), n.loopGain (upper * hz)));
                const auto rate = -std::log (round) / trip;
                const auto arrival = n.preDelay + n.tapSpan() + (n.earlyDiffusion ? n.early.groupDelay (lower) : 0.0);
                const auto heardRounds = n.lateStageTap ? 0.0 : std::log (round);
                addLoud (levelLog + logSliceEnergy (lower, upper) + logNarrowCrest + heardRounds
                             + std::log (meanCombGain (lower * trip, upper * trip, round)), rate,
                         arrival + trip + (n.lateStageTap ? 0.0 : line.delay));
            });
        }
    }

    double lateEnergy (double t) const
    {
        std::array<double, bandCount> bands {};
        std::array<double, maxLines> lines {};
        auto ring = 0.0;

        for (int k = 0; k < count; ++k)
        {
            const auto& c = components[(size_t) k];
            const auto e = std::exp ((double) c.logAmplitude - (double) c.rate * t);

            if (c.line >= 0)
                lines[(size_t) c.line] += e;

            if (c.band >= 0)
                bands[(size_t) c.band] += e;
            else
                for (int b = 0; b < bandCount; ++b)
                    bands[(size_t) b] += e * n.bandWeight[(size_t) b];
        }

        // Sparse: a ring's arrivals come one longest stage apart (its grain is in it).
        for (int k = 0; k < ringCount; ++k)
            if (std::isfinite (rings[(size_t) k].logEnergy))
                ring += std::exp (rings[(size_t) k].logEnergy + rings[(size_t) k].logGrain - rings[(size_t) k].rate * t);

        auto lineSum = 0.0, lineSquares = 0.0;
        for (int i = 0; i < n.lineCount; ++i)
        {
            lineSum += lines[(size_t) i];
            lineSquares += lines[(size_t) i] * lines[(size_t) i];
        }
        const auto lineShare = lineSquares > 0.0 ? lineSum * lineSum / lineSquares : 1.0;

        auto sum = 0.0, narrowness = 0.0;
        for (int b = 0; b < bandCount; ++b)
        {
            sum += bands[(size_t) b];
            narrowness += bands[(size_t) b] * bands[(size_t) b] / n.bandWidth[(size_t) b];
        }

        if (sum <= 0.0)
            return ring;

        // An arrival left in a band B wide spreads over fs / 2B samples.
        const auto width = std::min (1.0, sum * sum / narrowness / (0.5 * n.sampleRate));
        const auto rounds = std::max (1.0, t / meanLoop);
        const auto& late = n.lines[0].late;
        const auto crowd = lineShare * arrivals * std::pow (1.0 + std::sqrt (rounds) * (late.arrivalsPerStage() - 1.0), late.count);
        return sum * (denseCrestSquared + longestLoop / crowd * width) + ring;
    }

    const Network& n;
    double predelayRate = infinity, predelayLog = 0.0;
    double earlyRate = infinity, earlyLog = 0.0, earlyLogGrain = 0.0;
    bool endlessRing = false;
    std::array<Component, maxComponents> components;
    int count = 0;
    double arrivals = 1.0, meanLoop = 1.0, longestLoop = 1.0;
    struct Ring
    {
        double logEnergy, logGrain, rate;
    };
    std::array<Ring, maxLines> rings {};
    int ringCount = 0;
    // What a loud input leaves: energy still to come from start on, then decaying at rate,
    // at most logMost.
    struct LoudPart
    {
        double logEnergy, rate, start, logMost;
    };
    std::array<LoudPart, maxLoudParts> loudParts {};
    int loudCount = 0;
};

// Where a falling level ends below audibleLevel: doubling to a time past the end, then
// halving the interval down to a millisecond or a five-hundredth of the time.
template <typename Level>
double endOf (Level&& level, double sampleRate)
{
    auto lo = 0.0, hi = sampleRate;
    while (level (hi) > audibleLevel)
    {
        lo = hi;
        hi *= 2.0;
        if (hi > maximumTailSeconds * sampleRate)
            return infinity;
    }

    while (hi - lo > std::max (0.001 * sampleRate, 0.002 * hi))
    {
        const auto mid = 0.5 * (lo + hi);
        (level (mid) > audibleLevel ? lo : hi) = mid;
    }

    return hi;
}

// In samples: where an impulse's ring ends and where what a loud input leaves ends.
struct Tail
{
    double afterImpulse = 0.0, afterLoudInput = 0.0;
};

Tail tailSamples (const Network& n)
{
    if (n.predelayLevel <= 0.0 && n.earlyLevel <= 0.0 && n.lateLevel <= 0.0)
        return {};

    if ((n.earlyLevel > 0.0 || n.lateLevel > 0.0) && n.earlyRate() <= 0.0)
        return { infinity, infinity };

    const Envelopes envelopes (n);
    if (envelopes.endless())
        return { infinity, infinity };

    // The impulse's own arrivals: through the pre-delay, the taps and, with the tap behind
    // the delay, the longest line.
    auto arrival = n.preDelay;
    if (n.earlyLevel > 0.0 || n.lateLevel > 0.0)
        arrival += n.tapSpan();
    if (n.lateLevel > 0.0 && ! n.lateStageTap)
        for (int i = 0; i < n.lineCount; ++i)
            arrival = std::max (arrival, n.preDelay + n.tapSpan() + n.lines[(size_t) i].delay);

    return { std::max (arrival, endOf ([&envelopes] (double t) { return envelopes.level (t); }, n.sampleRate)),
             endOf ([&envelopes] (double t) { return envelopes.loudLevel (t); }, n.sampleRate) };
}

} // namespace

double tailLengthSeconds (const std::array<double, parameterCount>& plainValues, double sampleRate)
{
    const auto fs = (double) std::max (1, (int) sampleRate);
    auto tail = tailSamples (networkOf (plainValues, fs, 0));

    // Only the right channel's lines and late stages take CrossSeed.
    if (plainValues[CrossSeed] != 0.0)
    {
        const auto right = tailSamples (networkOf (plainValues, fs, 1));
        tail.afterImpulse = std::max (tail.afterImpulse, right.afterImpulse);
        tail.afterLoudInput = std::max (tail.afterLoudInput, right.afterLoudInput);
    }

    if (tail.afterImpulse == 0.0 && tail.afterLoudInput == 0.0)
        return 0.0;

    const auto seconds = std::max (tail.afterImpulse / fs * marginFactor + marginSeconds,
                                   tail.afterLoudInput / fs * loudMarginFactor + loudMarginSeconds);
    return std::min (seconds, maximumTailSeconds);
}

} // namespace vapella
