// Writes Velmor's default impulse response as a four-channel, 24-bit FLAC file and
// prints what it wrote: level, peak, reverberation times and where the trim of
// trailing silence would cut.
//
//   irgen <out.flac>
#include "HallGenerator.h"

#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{

// A fixed seed, so generateHall returns the same response on every run and the written file
// repeats too.
constexpr uint64_t seed = 0x56656c6d6f72ull;
constexpr unsigned bitsPerSample = 24;
constexpr double trimThreshold = 0.001;

// Scales by 2^23 - 1 and clamps to the signed 24-bit range; 0.89, the generator's peak, becomes
// 7465860.
int32_t toInt24 (float x)
{
    constexpr double fullScale = 8388607.0;
    const auto v = std::lround ((double) x * fullScale);
    return (int32_t) std::max (-8388608L, std::min (8388607L, v));
}

bool writeFlac (const irgen::HallResponse& response, const char* path)
{
    const auto numSamples = response.channels[0].size();
    // Frame-major order: sample i of channel c goes to i x 4 + c, the layout that
    // process_interleaved reads.
    std::vector<FLAC__int32> interleaved (numSamples * irgen::HallResponse::numChannels);
    for (size_t i = 0; i < numSamples; ++i)
        for (size_t c = 0; c < irgen::HallResponse::numChannels; ++c)
            interleaved[i * irgen::HallResponse::numChannels + c] = toInt24 (response.channels[c][i]);

    auto* encoder = FLAC__stream_encoder_new();
    if (encoder == nullptr)
        return false;
    // libFLAC takes these settings only before init, and the && chain stops at the first one it
    // refuses. Level 8 is its strongest preset.
    bool ok = FLAC__stream_encoder_set_channels (encoder, irgen::HallResponse::numChannels)
           && FLAC__stream_encoder_set_bits_per_sample (encoder, bitsPerSample)
           && FLAC__stream_encoder_set_sample_rate (encoder, (unsigned) irgen::HallResponse::sampleRateHz)
           && FLAC__stream_encoder_set_compression_level (encoder, 8)
           && FLAC__stream_encoder_set_total_samples_estimate (encoder, numSamples)
           && FLAC__stream_encoder_init_file (encoder, path, nullptr, nullptr) == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    // The count is samples per channel, not the number of interleaved values.
    ok = ok && FLAC__stream_encoder_process_interleaved (encoder, interleaved.data(), (unsigned) numSamples);
    // finish runs whatever happened before it and writes out the stream; its failure also fails
    // the result. The encoder is deleted only after it.
    ok = FLAC__stream_encoder_finish (encoder) && ok;
    FLAC__stream_encoder_delete (encoder);
    return ok;
}

void printStats (const irgen::HallResponse& response)
{
    const char* names[] = { "L->L", "L->R", "R->L", "R->R" };
    const auto fs = irgen::HallResponse::sampleRateHz;
    std::printf ("%.0f Hz, %d channels, %zu samples (%.3f s)\n", fs, irgen::HallResponse::numChannels,
                 response.channels[0].size(), (double) response.channels[0].size() / fs);
    std::printf ("path   peak    rms dB  RT60 s  last >= 0.001 s\n");
    for (size_t c = 0; c < irgen::HallResponse::numChannels; ++c)
    {
        const auto& ch = response.channels[c];
        std::printf ("%-5s  %.3f  %7.2f  %6.2f  %.3f\n", names[c], irgen::peakOf (ch), irgen::rmsDecibels (ch),
                     irgen::reverbTimeSeconds (ch, fs, 0.0), (double) irgen::lastIndexAtLeast (ch, trimThreshold) / fs);
    }
    // Samples 105840 to 110250. The window ends before the 882-sample fade that starts at 110691,
    // so it measures the late tail untouched by the fade.
    const auto from = (size_t) (2.40 * fs), to = (size_t) (2.50 * fs);
    const std::vector<float> late (response.channels[0].begin() + (long) from, response.channels[0].begin() + (long) to);
    std::printf ("L->L from 2.40 to 2.50 s: peak %.4f, rms %.1f dBFS\n", irgen::peakOf (late), irgen::rmsDecibels (late));
    std::printf ("RT60 per octave (L->L):");
    for (auto centre : irgen::octaveCentresHz())
        std::printf (" %g Hz %.2f s;", centre, irgen::reverbTimeSeconds (response.channels[0], fs, centre));
    std::printf ("\n");
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: irgen <out.flac>\n");
        return 2;
    }
    // The stats are printed before the file is written, so they appear even when writing fails.
    // The exit code is 2 for wrong usage and 1 for a failed write.
    const auto response = irgen::generateHall (seed);
    printStats (response);
    if (! writeFlac (response, argv[1]))
    {
        std::fprintf (stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
