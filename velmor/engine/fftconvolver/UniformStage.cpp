/*
 * Runs one stage of uniformly partitioned convolution on FFTW. init stores the scaled spectra of
 * the response's partitions split into real and imaginary arrays. transformCurrentBlock writes the
 * input block's spectrum into its ring slot, convolveCurrentBlock adds that slot times partition 0
 * to the precomputed history and transforms back, and advance moves on and rebuilds the history.
 * The products run through one kernel built for AVX2 with FMA and portably, chosen by a flag set
 * at load time.
 */
#include "velmor/engine/fftconvolver/UniformStage.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace fftconvolver
{

namespace
{
// Bins per spectrum rounded up so that every partition starts aligned and the
// multiply-accumulate loop runs in whole SIMD vectors over zero padding.
constexpr size_t binAlignment = 8;

// complexScratch holds binCount interleaved real and imaginary pairs, the layout of fftwf_complex.
fftwf_complex* asComplex (AlignedFloats& floats)
{
    return reinterpret_cast<fftwf_complex*> (floats.get());
}

// acc += x * h over split complex arrays. Nearly all of the head's time goes here.
inline __attribute__ ((always_inline)) void accumulateProducts (const float* __restrict xRe, const float* __restrict xIm,
                                                                const float* __restrict hRe, const float* __restrict hIm,
                                                                float* __restrict accRe, float* __restrict accIm, size_t count)
{
    for (size_t b = 0; b < count; ++b)
    {
        // (a + bi)(c + di) = (ac - bd) + (ad + bc)i, split across the two arrays.
        accRe[b] += xRe[b] * hRe[b] - xIm[b] * hIm[b];
        accIm[b] += xRe[b] * hIm[b] + xIm[b] * hRe[b];
    }
}

// Forced inlining compiles the same loop body under each wrapper's target, here for the build's
// baseline processor.
void accumulateProductsPortable (const float* xRe, const float* xIm, const float* hRe, const float* hIm,
                                 float* accRe, float* accIm, size_t count)
{
    accumulateProducts (xRe, xIm, hRe, hIm, accRe, accIm, count);
}

// Fused multiply-adds are what this kernel is for: it fuses them although the build keeps
// multiply and add apart everywhere else (its results already depend on the processor).
__attribute__ ((target ("avx2,fma"), optimize ("fp-contract=fast"))) void accumulateProductsAvx2 (const float* xRe, const float* xIm, const float* hRe,
                                                                   const float* hIm, float* accRe, float* accIm, size_t count)
{
    accumulateProducts (xRe, xIm, hRe, hIm, accRe, accIm, count);
}

// Decided once at load time. An ifunc would decide it during relocation, before a
// sanitizer's runtime is up, and crash sanitized builds.
const bool cpuHasAvx2AndFma = []
{
    // Called before the queries because this runs during static initialisation, where the CPU data
    // may not be set up yet.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}();

} // namespace

UniformStage::~UniformStage()
{
    release();
}

void UniformStage::release()
{
    {
        // FFTW's planner is not thread-safe; every stage takes this mutex to make or destroy
        // plans.
        std::lock_guard<std::mutex> lock (fftwPlannerMutex());
        if (forwardPlan != nullptr)
            fftwf_destroy_plan (forwardPlan);
        if (inversePlan != nullptr)
            fftwf_destroy_plan (inversePlan);
        forwardPlan = inversePlan = nullptr;
    }

    for (auto* buffer : { &partitionsRe, &partitionsIm, &ringRe, &ringIm, &historyRe, &historyIm,
                          &sumRe, &sumIm, &complexScratch, &timeScratch })
        buffer->resize (0);

    blockSize = fftSize = binCount = binStride = partitionCount = 0;
    currentSlot = filledSlots = 0;
}

void UniformStage::init (size_t newBlockSize, const float* ir, size_t irLen)
{
    // Releasing first means an empty response leaves the stage empty rather than holding the old
    // one.
    release();
    if (newBlockSize == 0 || ir == nullptr || irLen == 0)
        return;

    blockSize = newBlockSize;
    fftSize = 2 * blockSize;
    // A real transform of fftSize samples gives fftSize / 2 + 1 bins: blockSize 64 gives 65 bins,
    // rounded to a stride of 72.
    binCount = blockSize + 1;
    binStride = (binCount + binAlignment - 1) / binAlignment * binAlignment;
    // Rounded up: a 1000-sample response in 256-sample blocks takes 4 partitions, the last holding
    // 232 samples.
    partitionCount = (irLen + blockSize - 1) / blockSize;

    partitionsRe.resize (partitionCount * binStride);
    partitionsIm.resize (partitionCount * binStride);
    ringRe.resize (partitionCount * binStride);
    ringIm.resize (partitionCount * binStride);
    historyRe.resize (binStride);
    historyIm.resize (binStride);
    sumRe.resize (binStride);
    sumIm.resize (binStride);
    complexScratch.resize (2 * binCount);
    timeScratch.resize (fftSize);

    {
        std::lock_guard<std::mutex> lock (fftwPlannerMutex());
        forwardPlan = fftwf_plan_dft_r2c_1d ((int) fftSize, timeScratch.get(), asComplex (complexScratch), FFTW_ESTIMATE);
        inversePlan = fftwf_plan_dft_c2r_1d ((int) fftSize, asComplex (complexScratch), timeScratch.get(), FFTW_ESTIMATE);
    }
    if (forwardPlan == nullptr || inversePlan == nullptr)
        throw std::bad_alloc();

    // The inverse transform is unnormalised: the partitions carry its 1 / fftSize.
    const float scale = 1.0f / (float) fftSize;
    for (size_t p = 0; p < partitionCount; ++p)
    {
        // Zeroes the second half and the rest of a short last partition, which keeps the linear
        // convolution free of wrap-around.
        timeScratch.clear();
        const size_t start = p * blockSize;
        const size_t count = std::min (blockSize, irLen - start);
        for (size_t i = 0; i < count; ++i)
            timeScratch[i] = ir[start + i] * scale;

        fftwf_execute_dft_r2c (forwardPlan, timeScratch.get(), asComplex (complexScratch));
        float* re = partitionsRe.get() + p * binStride;
        float* im = partitionsIm.get() + p * binStride;
        for (size_t b = 0; b < binCount; ++b)
        {
            re[b] = complexScratch[2 * b];
            im[b] = complexScratch[2 * b + 1];
        }
    }
}

void UniformStage::transformCurrentBlock (const float* paddedBlock)
{
    // Out-of-place r2c leaves its input alone; FFTW's signature is not const.
    fftwf_execute_dft_r2c (forwardPlan, const_cast<float*> (paddedBlock), asComplex (complexScratch));
    // The spectrum lands in the current slot and is overwritten on each call until advance() moves
    // to the next slot.
    float* re = ringRe.get() + currentSlot * binStride;
    float* im = ringIm.get() + currentSlot * binStride;
    for (size_t b = 0; b < binCount; ++b)
    {
        re[b] = complexScratch[2 * b];
        im[b] = complexScratch[2 * b + 1];
    }
}

void UniformStage::convolveCurrentBlock (float* output)
{
    // History already holds the older blocks times partitions 1 and up, so only the current
    // block's product with partition 0 is added here.
    std::memcpy (sumRe.get(), historyRe.get(), binStride * sizeof (float));
    std::memcpy (sumIm.get(), historyIm.get(), binStride * sizeof (float));
    multiplyAccumulate (ringRe.get() + currentSlot * binStride, ringIm.get() + currentSlot * binStride,
                        0, sumRe.get(), sumIm.get());

    for (size_t b = 0; b < binCount; ++b)
    {
        complexScratch[2 * b] = sumRe[b];
        complexScratch[2 * b + 1] = sumIm[b];
    }
    fftwf_execute_dft_c2r (inversePlan, asComplex (complexScratch), output);
}

void UniformStage::advance()
{
    // Only partitionCount - 1 older blocks meet a partition, so the count stops there: with 3
    // partitions it goes 1, 2, 2. The stage must not be empty here, since the modulo divides by
    // partitionCount.
    filledSlots = std::min (filledSlots + 1, partitionCount - 1);
    currentSlot = (currentSlot + 1) % partitionCount;

    historyRe.clear();
    historyIm.clear();
    // The block of age a meets partition a. The new current slot still holds a block too old for
    // any partition until the next transformCurrentBlock overwrites it.
    for (size_t age = 1; age <= filledSlots; ++age)
    {
        const size_t slot = (currentSlot + partitionCount - age) % partitionCount;
        multiplyAccumulate (ringRe.get() + slot * binStride, ringIm.get() + slot * binStride,
                            age, historyRe.get(), historyIm.get());
    }
}

void UniformStage::clearHistory()
{
    // The ring keeps its old spectra: with filledSlots 0, each slot is rewritten by
    // transformCurrentBlock before advance lets it into the history.
    currentSlot = 0;
    filledSlots = 0;
    historyRe.clear();
    historyIm.clear();
}

void UniformStage::multiplyAccumulate (const float* xRe, const float* xIm, size_t partition,
                                       float* accRe, float* accIm) const
{
    const float* hRe = partitionsRe.get() + partition * binStride;
    const float* hIm = partitionsIm.get() + partition * binStride;
    // Runs over binStride, not binCount: the padding bins are zero in every array, so they add
    // nothing and the loop needs no remainder.
    if (cpuHasAvx2AndFma)
        accumulateProductsAvx2 (xRe, xIm, hRe, hIm, accRe, accIm, binStride);
    else
        accumulateProductsPortable (xRe, xIm, hRe, hIm, accRe, accIm, binStride);
}

} // namespace fftconvolver
