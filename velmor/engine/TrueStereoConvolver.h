#pragma once

#include "velmor/engine/Convolver.h"

#include <cstdint>
#include <memory>
#include <vector>

// The convolution engine: four convolvers, one per path of a true-stereo response, each
// with its own tail thread. The processor owns two, the one heard and a standby one that
// the reload job loads.
struct TrueStereoConvolver
{
    TrueStereoConvolver();

    // Sizes the output buffers and chooses the block sizes handed to the convolvers.
    // Allocates: not on the audio thread.
    void prepare (int newBlockSize);

    // Response: a published impulse response (ImpulseResponse::Processed), read through its
    // processed channels (processedL, processedR, processedLtoR, processedRtoL: float
    // vectors) and its trueStereo flag. The cross convolvers keep their previous response when the flag
    // is clear. Allocates: not on the audio thread.
    template <typename Response>
    void loadImpulseResponse (const Response& response)
    {
        loadChannels (response.processedL, response.processedR, response.processedLtoR,
                      response.processedRtoL, response.trueStereo);
    }

    // Audio thread. numSamples: 1 ... blockSize; each output receives numSamples samples
    // from its start. The cross outputs are written only when trueStereo is set.
    void process (const float* inL, const float* inR, int numSamples);

    // Audio thread: input histories and pending output of all four paths become silence.
    void reset();

    std::vector<float> outputL, outputR, outputLtoR, outputRtoL;
    int blockSize = 0;
    bool trueStereo = false;
    uint64_t headBlockSize = 0;
    uint64_t tailBlockSize = 0;
    std::unique_ptr<Convolver> convolverL, convolverR, convolverLtoR, convolverRtoL;

private:
    void loadChannels (const std::vector<float>& left, const std::vector<float>& right,
                       const std::vector<float>& leftToRight, const std::vector<float>& rightToLeft,
                       bool hasCrossPaths);
};
