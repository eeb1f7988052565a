#include "vapella/OnePoleLowPass.h"

#include "vapella/SimdLevel.h"

#include <algorithm>
#include <cmath>

namespace vapella
{

namespace
{

constexpr double highestCutoffRatio = 0.499;

#pragma GCC diagnostic ignored "-Wpsabi"

// width doubles at any alignment: width samples of one filter, or one sample of width
// filters. The vectors never cross a call (everything that takes them is inlined).
template <int width>
struct Lanes
{
    typedef double type __attribute__ ((vector_size (width * sizeof (double)), aligned (sizeof (double)), may_alias));
};

#define VAPELLA_INLINE inline __attribute__ ((always_inline))

// The filters one kernel call takes: three groups of four lanes.
constexpr int filtersAtOnce = 12;

// Rows become columns: sample j of filter f moves to lane f of vector j. Its own inverse.
VAPELLA_INLINE void transpose (Lanes<4>::type (&m)[4])
{
    const auto t0 = __builtin_shufflevector (m[0], m[1], 0, 4, 2, 6);
    const auto t1 = __builtin_shufflevector (m[0], m[1], 1, 5, 3, 7);
    const auto t2 = __builtin_shufflevector (m[2], m[3], 0, 4, 2, 6);
    const auto t3 = __builtin_shufflevector (m[2], m[3], 1, 5, 3, 7);
    m[0] = __builtin_shufflevector (t0, t2, 0, 1, 4, 5);
    m[1] = __builtin_shufflevector (t1, t3, 0, 1, 4, 5);
    m[2] = __builtin_shufflevector (t0, t2, 2, 3, 6, 7);
    m[3] = __builtin_shufflevector (t1, t3, 2, 3, 6, 7);
}

// One recursion step of every lane, as process computes it (|y| < threshold compares the
// magnitude, the sign bit cleared).
template <typename Vector>
VAPELLA_INLINE Vector step (Vector x, Vector y, Vector a, Vector g, Vector threshold, Vector magnitude)
{
    typedef long long Bits __attribute__ ((vector_size (sizeof (Vector))));
    const auto next = x * g + a * y;
    const auto size = (Vector) ((Bits) y & (Bits) magnitude);
    return (x == 0.0) & (size < threshold) ? Vector {} : next;
}

// Up to groups x width filters (count) with states, coefficients a and gain factors g, each
// group of width in the lanes of one vector, the groups' recursions interleaved so that they
// overlap. Lanes beyond count read the first filter's input and are not stored.
template <std::size_t width, std::size_t groups>
VAPELLA_INLINE void lanesOf (double* states, const double* coefficients, const double* gainFactors,
                             const double* const* inputs, double* const* outputs, int count, int numSamples,
                             double threshold)
{
    using Vector = typename Lanes<width>::type;
    typedef long long Bits __attribute__ ((vector_size (sizeof (Vector))));
    constexpr auto filters = width * groups;
    const auto used = (std::size_t) std::clamp (count, 0, (int) filters);
    const auto length = (std::size_t) std::max (0, numSamples);
    Vector y[groups] {}, a[groups] {}, g[groups] {};
    const double* in[filters];
    const Vector limit = Vector {} + threshold;
    const auto magnitude = (Vector) (Bits {} + 0x7fffffffffffffffLL);

    for (std::size_t f = 0; f < filters; ++f)
        in[f] = inputs[f < used ? f : 0];

    for (std::size_t f = 0; f < used; ++f)
    {
        y[f / width][f % width] = states[f];
        a[f / width][f % width] = coefficients[f];
        g[f / width][f % width] = gainFactors[f];
    }

    std::size_t i = 0;

    for (; i + width <= length; i += width)
    {
        Vector m[groups][width];

        for (std::size_t k = 0; k < groups; ++k)
        {
            for (std::size_t f = 0; f < width; ++f)
                m[k][f] = *reinterpret_cast<const Vector*> (in[k * width + f] + i);

            transpose (m[k]);
        }

        for (std::size_t j = 0; j < width; ++j)
            for (std::size_t k = 0; k < groups; ++k)
                m[k][j] = y[k] = step (m[k][j], y[k], a[k], g[k], limit, magnitude);

        for (std::size_t k = 0; k < groups; ++k)
        {
            transpose (m[k]);

            for (std::size_t f = 0; f < width && k * width + f < used; ++f)
                *reinterpret_cast<Vector*> (outputs[k * width + f] + i) = m[k][f];
        }
    }

    for (; i < length; ++i)
    {
        for (std::size_t k = 0; k < groups; ++k)
        {
            Vector x;

            for (std::size_t f = 0; f < width; ++f)
                x[f] = in[k * width + f][i];

            y[k] = step (x, y[k], a[k], g[k], limit, magnitude);

            for (std::size_t f = 0; f < width && k * width + f < used; ++f)
                outputs[k * width + f][i] = y[k][f];
        }
    }

    for (std::size_t f = 0; f < used; ++f)
        states[f] = y[f / width][f % width];
}

using LanesKernel = void (*) (double*, const double*, const double*, const double* const*, double* const*, int, int,
                              double);

void lanesBaseline (double* states, const double* coefficients, const double* gainFactors,
                    const double* const* inputs, double* const* outputs, int count, int numSamples, double threshold)
{
    lanesOf<4, (std::size_t) filtersAtOnce / 4> (states, coefficients, gainFactors, inputs, outputs, count, numSamples, threshold);
}

#if defined(__GNUC__) && defined(__x86_64__)
__attribute__ ((target ("avx2"))) void lanesAvx2 (double* states, const double* coefficients,
                                                  const double* gainFactors, const double* const* inputs,
                                                  double* const* outputs, int count, int numSamples, double threshold)
{
    lanesOf<4, (std::size_t) filtersAtOnce / 4> (states, coefficients, gainFactors, inputs, outputs, count, numSamples, threshold);
}

#endif

// The kernel of level. Four lanes also where eight would fit: comparisons of eight lanes need
// more than the AVX-512 level promises, and three interleaved groups already overlap their
// recursions.
LanesKernel lanesAt (SimdLevel level)
{
#if defined(__GNUC__) && defined(__x86_64__)
    if (level != SimdLevel::baseline)
        return lanesAvx2;
#else
    (void) level;
#endif
    return lanesBaseline;
}

} // namespace

double onePoleCoefficient (double cutoffHz, double sampleRate)
{
    // Held on a local: the stored cut-off must survive a later, higher sample rate.
    const auto frequency = cutoffHz >= 0.5 * sampleRate ? highestCutoffRatio * sampleRate : cutoffHz;
    const auto b = 2.0 - std::cos (2.0 * M_PI * frequency / sampleRate);
    return b - std::sqrt (b * b - 1.0);
}

void OnePoleLowPass::setCutoff (double hz)
{
    cutoff = hz;
    update();
}

void OnePoleLowPass::setSampleRate (double hz)
{
    sampleRate = hz;
    update();
}

void OnePoleLowPass::update()
{
    coefficient = onePoleCoefficient (cutoff, sampleRate);
    gainFactor = 1.0 - coefficient;
}

void OnePoleLowPass::process (const double* input, double* output, int numSamples)
{
    OnePoleLowPass* const self[] = { this };
    processGroup<1> (self, &input, &output, numSamples);
}

void OnePoleLowPass::processLanes (SimdLevel level, OnePoleLowPass* const* filters, const double* const* inputs,
                                   double* const* outputs, int count, int numSamples)
{
    const auto kernel = lanesAt (runnableSimdLevel (level));

    for (int first = 0; first < count; first += filtersAtOnce)
    {
        const auto n = std::min (filtersAtOnce, count - first);
        double states[filtersAtOnce], coefficients[filtersAtOnce], gainFactors[filtersAtOnce];

        for (int f = 0; f < n; ++f)
        {
            states[f] = filters[first + f]->state;
            coefficients[f] = filters[first + f]->coefficient;
            gainFactors[f] = filters[first + f]->gainFactor;
        }

        kernel (states, coefficients, gainFactors, inputs + first, outputs + first, n, numSamples, silenceThreshold);

        for (int f = 0; f < n; ++f)
            filters[first + f]->state = states[f];
    }
}

} // namespace vapella
