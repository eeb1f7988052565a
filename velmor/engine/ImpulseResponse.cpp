/*
 * Loads an impulse response from a file, a left/right pair of stereo files or the embedded
 * default, and turns the raw channels into the processed ones the convolution engines read.
 * Loading reads the samples, cuts trailing silence and fills the raw channels. reshapeChannels
 * then copies them and applies, in order, normalisation, reverse, resampling to the host rate,
 * stretch, trim, gain, post EQ, decay EQ, clamping and fades. Shaping values arrive from other
 * threads under shapingLock and are copied into active once per reshape. Each result moves into a
 * new immutable Processed record published by an atomic shared_ptr store. A stop check, latched in
 * stopping, ends a load or reshape at its next step without publishing.
 */
#include "velmor/engine/ImpulseResponse.h"

#include "common/dsp/SVF.h"
#include "velmor/engine/VectorAudioSource.h"

#include <VelmorBinaryData.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace
{

constexpr auto defaultFailure = "Failed to load default IR";
// Message of the exceptions thrown for a rejected or unreadable file; loadFromFile catches them
// and reports false, so loadFile falls back to the default.
constexpr auto rejectedFile = "Load default impulse";

// Capacity reserved for each band list, so copying up to four bands into the reserved vectors
// stays within their storage.
constexpr size_t maxBandsPerEq = 4;
// A file is read through one chunk buffer of at most this many samples, and the stop check is
// asked between chunks.
constexpr int readChunkSamples = 65536;
// Block size announced to the resampler; the host-rate resample itself pulls the whole length in
// one call.
constexpr int resampleBlockSamples = 4096;
// The stretch pulls its output in blocks of this size and asks the stop check before each one.
constexpr int stretchBlockSamples = 8192;
// Rates closer than this count as equal: no resample, no stretch, and a paired file must match the
// chosen one's rate within it.
constexpr double rateTolerance = 1e-6;

// Decay EQ: per hop of 1024 samples a bin at +24 dB grows by 3^r and one at -24 dB shrinks
// by 0.1^r, with r = decayRate * 4096 / sample rate.
constexpr double decayRangeDb = 24.0;
constexpr double decayGrowthPerHop = 3.0;
constexpr double decayShrinkPerHop = 0.10000002384185791;
constexpr float decayEqMinFrequencyHz = 20.0f;
constexpr float decayEqMaxFrequencyHz = 20000.0f;
// Start of the response, in ms, that the decay EQ leaves untouched. At 48 kHz it is 1200 samples,
// counted in quarters of fftSize and rounded up: with fftSize 4096, as the decay constants assume,
// ceil(1.17) = 2 frames are skipped.
constexpr double decaySkipMs = 25.0;

// The per-bin gain compounds once per hop. Growing, it stops at the bin's own EQ gain: a
// long tail is lengthened towards the EQ's level, never raised above it. Shrinking, it stops
// far below anything audible, before it could underflow.
constexpr double decayGainFloor = 1e-30;

// Left/right name tokens tried in this order to find the other file of a true-stereo pair; the
// first match wins.
const char* const tokenPairs[][2] = {
    { "L", "R" }, { "l", "r" }, { "Left", "Right" }, { "LEFT", "RIGHT" }, { "left", "right" }
};

struct NameParts
{
    juce::String stem;
    juce::String extension;
};

// Splits at the last '/' and a dot after it: "/ir/HallL.wav" gives stem "HallL" and extension
// ".wav". A dot only in a folder name, as in "/a.b/Hall", leaves the extension empty.
NameParts splitName (const juce::String& path)
{
    const auto lastSeparator = path.lastIndexOfChar ('/');
    const auto lastDot = path.lastIndexOfChar ('.');
    if (lastDot > lastSeparator)
        return { path.substring (lastSeparator + 1, lastDot), path.substring (lastDot) };
    return { path.substring (lastSeparator + 1), {} };
}

struct ReadResult
{
    std::vector<std::vector<float>> channels;
    int audibleLength = 0; // last sample of any channel at or above the silence threshold, + 1
};

// Reads every channel of the file but keeps only the first keptChannels; the others count
// for the trailing-silence search alone. Non-finite samples read as silence. Asked before
// every chunk, stopAsked ends the reading there.
template <typename StopAsked>
ReadResult readChannels (juce::AudioFormatReader& reader, int numSamples, int keptChannels, StopAsked&& stopAsked)
{
    const auto numChannels = (int) reader.numChannels;
    ReadResult result;
    // Kept channels are allocated at full length up front; dropped channels live only in the chunk
    // buffer.
    result.channels.assign ((size_t) keptChannels, std::vector<float> ((size_t) numSamples));

    juce::AudioBuffer<float> chunk (numChannels, std::min (numSamples, readChunkSamples));
    for (int start = 0; start < numSamples; start += chunk.getNumSamples())
    {
        // A stop leaves the later samples at zero; the caller checks stopping and discards the
        // result.
        if (stopAsked())
            break;
        const auto count = std::min (chunk.getNumSamples(), numSamples - start);
        // A failed read throws, which rejects the whole file.
        if (! reader.read (chunk.getArrayOfWritePointers(), numChannels, start, count))
            throw std::runtime_error (rejectedFile);

        for (int c = 0; c < numChannels; ++c)
        {
            auto* samples = chunk.getWritePointer (c);
            for (int i = 0; i < count; ++i)
            {
                if (! std::isfinite (samples[i]))
                    samples[i] = 0.0f;
                // Every channel counts, dropped ones too, so audibleLength follows the longest
                // audible channel. If channel 0 ends at sample 1000 and channel 3 at 5000, all
                // kept channels are later cut to 5000.
                if (std::abs ((double) samples[i]) >= ImpulseResponse::silenceThreshold)
                    result.audibleLength = std::max (result.audibleLength, start + i + 1);
            }
            if (c < keptChannels)
                std::copy (samples, samples + count, result.channels[(size_t) c].begin() + start);
        }
    }
    return result;
}

// Cutting below the size drops the silent tail; a length of 0, for a fully silent file, leaves an
// empty channel, which reshapeChannels publishes as an empty response.
std::vector<float> cutTo (std::vector<float> channel, int length)
{
    channel.resize ((size_t) length);
    return channel;
}

} // namespace

ImpulseResponse::DefaultData ImpulseResponse::embeddedDefault()
{
    return { VelmorBinaryData::DefaultIR_flac, (size_t) VelmorBinaryData::DefaultIR_flacSize };
}

ImpulseResponse::ImpulseResponse (DefaultData defaultResponse)
    : defaultData (defaultResponse)
{
    fft.init (fftSize);
    constexpr auto pi = juce::MathConstants<double>::pi;
    for (int i = 0; i < fftSize / 2; ++i)
    {
        const auto w = 0.42 - 0.5 * std::cos (2.0 * pi * i / fftSize) + 0.08 * std::cos (4.0 * pi * i / fftSize);
        // Fills a symmetric Blackman window from both ends at once. applySpectralDecay weights
        // each frame with it and later divides by the summed weights.
        window[(size_t) i] = window[(size_t) (fftSize - 1 - i)] = (float) w;
    }
    // Both shaping copies reserve band storage here, so later copies into them stay within
    // capacity.
    for (auto* shapingValues : { &shaping, &active })
    {
        shapingValues->decayEqBands.reserve (maxBandsPerEq);
        shapingValues->postEqBands.reserve (maxBandsPerEq);
    }
    // Starts with an empty record, so getProcessed never returns null before the first load.
    published = std::make_shared<const Processed>();
}

void ImpulseResponse::setHostSampleRate (double newRate)
{
    // A non-finite or non-positive rate is ignored and the previous one stays; the next reshape
    // reads whichever rate is stored.
    if (std::isfinite (newRate) && newRate > 0.0)
        hostSampleRate.store (newRate);
}

ImpulseResponse::Shaping ImpulseResponse::getShaping() const
{
    // The band storage is made before the lock is taken: nothing allocates under it.
    Shaping copy;
    copy.decayEqBands.reserve (maxBandsPerEq);
    copy.postEqBands.reserve (maxBandsPerEq);
    readShaping ([&copy] (const Shaping& held) { copyShaping (copy, held); });
    return copy;
}

void ImpulseResponse::setShaping (const Shaping& values)
{
    // Takes the same lock as the copy in reshapeChannels, so a reshape sees either the old set or
    // the new one whole.
    const juce::SpinLock::ScopedLockType lock (shapingLock);
    copyShaping (shaping, values);
}

bool ImpulseResponse::sameScalars (const Shaping& a, const Shaping& b)
{
    // Compares every scalar field but not the band lists.
    return a.attack == b.attack && a.decay == b.decay && a.trimLeft == b.trimLeft && a.trimRight == b.trimRight
        && a.stretch == b.stretch && a.reverse == b.reverse && a.decayRate == b.decayRate && a.gain == b.gain;
}

void ImpulseResponse::copyShaping (Shaping& to, const Shaping& from)
{
    // Member-wise assignment keeps the reserved band storage.
    to.attack = from.attack;
    to.decay = from.decay;
    to.trimLeft = from.trimLeft;
    to.trimRight = from.trimRight;
    to.stretch = from.stretch;
    to.decayRate = from.decayRate;
    to.gain = from.gain;
    to.reverse = from.reverse;
    to.decayEqBands = from.decayEqBands;
    to.postEqBands = from.postEqBands;
}

std::shared_ptr<const ImpulseResponse::Processed> ImpulseResponse::getProcessed() const
{
    // Pairs with the atomic store in publish: a caller gets a whole record, and it stays alive for
    // as long as the caller holds the pointer.
    return std::atomic_load (&published);
}

bool ImpulseResponse::isUsableFile (const juce::String& filePath)
{
    // Only absolute paths to regular files no larger than maxFileBytes pass; a missing file or a
    // failing stat gives false.
    if (! filePath.startsWithChar ('/'))
        return false;
    struct stat info {};
    if (::stat (filePath.toRawUTF8(), &info) != 0)
        return false;
    return S_ISREG (info.st_mode) && (int64_t) info.st_size <= maxFileBytes;
}

bool ImpulseResponse::stopAsked()
{
    // Latched: once the check returns true, stopping stays true for the rest of the call and the
    // check is not asked again. With no check installed, or an empty function, nothing stops.
    if (! stopping && stopCheck != nullptr && *stopCheck)
        stopping = (*stopCheck)();
    return stopping;
}

bool ImpulseResponse::loadFile (const juce::String& newPath, const StopCheck& shouldStop)
{
    // Installs the caller's check for this call only; the setter restores the previous pointer on
    // return, also when an exception leaves.
    const juce::ScopedValueSetter<const StopCheck*> checking (stopCheck, &shouldStop);
    stopping = false;
    requestedPath = newPath;
    loadCompleted = false;
    // An empty path or a failed file load falls back to the default unless a stop caused the
    // failure; a failing default throws out of here.
    if ((newPath.isEmpty() || ! loadFromFile (newPath)) && ! stopping)
        loadDefault();
    loadCompleted = ! stopping;
    return loadCompleted;
}

bool ImpulseResponse::loadFileOrSilence (const juce::String& newPath, const StopCheck& shouldStop)
{
    try
    {
        // An exception, such as a failing default, is caught below: the response is emptied and
        // published, and completion is still reported, so the job goes on to load the engine.
        return loadFile (newPath, shouldStop);
    }
    catch (const std::exception&)
    {
        clear();
        return true;
    }
}

bool ImpulseResponse::loadFromFile (const juce::String& filePath)
{
    if (! isUsableFile (filePath))
        return false;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::InputStream> stream (juce::File (filePath).createInputStream());
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr)
        return false;

    try
    {
        // name and path are set before reading; a later fallback to the default overwrites them.
        name = splitName (filePath).stem;
        path = filePath;
        loadFromReader (*reader, formats, filePath);
        reshapeChannels();
        return true;
    }
    catch (const std::exception&)
    {
        // Any rejection is reported as false instead of leaving the exception to the caller.
        trueStereo = false;
        return false;
    }
}

void ImpulseResponse::loadDefault()
{
    name = "Default";
    path = {};

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (
        std::make_unique<juce::MemoryInputStream> (defaultData.data, defaultData.size, false)));
    if (reader == nullptr)
        throw std::runtime_error (defaultFailure);

    try
    {
        loadFromReader (*reader, formats, {});
        reshapeChannels();
    }
    catch (const std::exception&)
    {
        trueStereo = false;
        throw std::runtime_error (defaultFailure);
    }
}

void ImpulseResponse::loadFromReader (juce::AudioFormatReader& reader, juce::AudioFormatManager& formats,
                                      const juce::String& filePath)
{
    // Headers are not trusted: a rate, channel count or length out of range never reaches
    // an allocation or a division.
    const auto numChannels = reader.numChannels;
    const auto readerRate = reader.sampleRate;
    const auto length = reader.lengthInSamples;
    // The negated range test also rejects a NaN rate, since every comparison with NaN is false.
    if (! (readerRate >= minFileSampleRateHz && readerRate <= maxFileSampleRateHz) || numChannels < 1
        || numChannels > maxFileChannels || length <= 0 || (double) length / readerRate > maxLengthSeconds)
        throw std::runtime_error (rejectedFile);

    const auto numSamples = (int) length;
    // Four or more channels keep the first four as a true-stereo set, exactly two keep both, and
    // any other count (one or three) keeps only the first.
    const auto keptChannels = numChannels >= 4 ? 4 : numChannels == 2 ? 2 : 1;
    const auto stop = [this] { return stopAsked(); };
    auto a = readChannels (reader, numSamples, keptChannels, stop);
    // A stopped read returns before any raw channel or rate is replaced.
    if (stopping)
        return;
    fileSampleRate = readerRate;
    fileCount = 1;

    ReadResult b;
    auto partnerRead = false;
    // Only a two-channel file looks for a partner, and a partner that then fails to open as stereo
    // of the same length rejects the whole load.
    if (numChannels == 2)
    {
        const auto partner = loadTrueStereoPair (filePath, numSamples, readerRate);
        if (partner.path.isNotEmpty())
        {
            std::unique_ptr<juce::AudioFormatReader> partnerReader (formats.createReaderFor (juce::File (partner.path)));
            if (partnerReader == nullptr || partnerReader->numChannels != 2
                || partnerReader->lengthInSamples != length)
                throw std::runtime_error (rejectedFile);
            b = readChannels (*partnerReader, numSamples, 2, stop);
            if (stopping)
                return;
            partnerRead = true;
            // The left file's channels always come first, whichever of the two was chosen.
            if (! partner.chosenIsLeft)
                std::swap (a, b);
        }
    }

    // The cut length comes from the left file, after the swap, and the partner's channels are cut
    // to it as well.
    const auto kept = a.audibleLength;
    auto& in = a.channels;
    trueStereo = numChannels >= 4;

    // Layouts: four channels hold L, L to R, R to L, R; a pair holds L and L to R in the left file
    // and R to L and R in the right one.
    if (numChannels >= 4)
    {
        channelCount = 4;
        rawLtoR = cutTo (std::move (in[1]), kept);
        rawRtoL = cutTo (std::move (in[2]), kept);
        rawR = cutTo (std::move (in[3]), kept);
    }
    else if (partnerRead)
    {
        trueStereo = true;
        fileCount = 2;
        channelCount = 4;
        rawLtoR = cutTo (std::move (in[1]), kept);
        rawRtoL = cutTo (std::move (b.channels[0]), kept);
        rawR = cutTo (std::move (b.channels[1]), kept);
    }
    else if (numChannels == 2)
    {
        channelCount = 2;
        rawR = cutTo (std::move (in[1]), kept);
    }
    else
    {
        channelCount = 1;
        // Copied, not moved: in[0] is still moved into rawL below, so a mono file feeds both
        // sides.
        rawR = cutTo (in[0], kept);
    }
    // Last, after every branch has read the other channels; in each layout rawL takes the first
    // channel of the left or only file.
    rawL = cutTo (std::move (in[0]), kept);
}

ImpulseResponse::Partner ImpulseResponse::loadTrueStereoPair (const juce::String& filePath, int numSamples,
                                                             double sampleRate)
{
    if (! filePath.startsWithChar ('/'))
        return {};
    const juce::File file (filePath);
    if (file.isDirectory() || ! file.exists())
        return {};

    const auto folder = file.getParentDirectory();
    const auto parts = splitName (filePath);

    // First the chosen file is taken as the left one ("HallL" looks for "HallR"), then as the
    // right one ("HallR" looks for "HallL"); chosenIsLeft records which search matched.
    for (const auto& pair : tokenPairs)
        if (auto found = readPairedFile (parts.stem, parts.extension, folder, pair[0], pair[1], numSamples, sampleRate);
            found.isNotEmpty())
            return { found, true };

    for (const auto& pair : tokenPairs)
        if (auto found = readPairedFile (parts.stem, parts.extension, folder, pair[1], pair[0], numSamples, sampleRate);
            found.isNotEmpty())
            return { found, false };

    return {};
}

juce::String ImpulseResponse::readPairedFile (const juce::String& stem, const juce::String& extension,
                                              const juce::File& folder, const juce::String& fromToken,
                                              const juce::String& toToken, int numSamples, double sampleRate)
{
    juce::StringArray candidates;
    // Up to two candidates are built, with the token swapped at the start and at the end of the
    // stem; the first that is a usable file, decodes as stereo and matches the length and the rate
    // within rateTolerance is returned, otherwise an empty string.
    if (stem.startsWith (fromToken))
        candidates.add (toToken + stem.substring (fromToken.length()) + extension);
    if (stem.endsWith (fromToken))
        candidates.add (stem.dropLastCharacters (fromToken.length()) + toToken + extension);

    for (const auto& candidateName : candidates)
    {
        const auto candidate = folder.getChildFile (candidateName);
        if (! isUsableFile (candidate.getFullPathName()))
            continue;

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (candidate));
        if (reader != nullptr && reader->numChannels == 2 && reader->lengthInSamples == numSamples
            && std::abs (reader->sampleRate - sampleRate) < rateTolerance)
            return candidate.getFullPathName();
    }
    return {};
}

template <typename Function>
void ImpulseResponse::forEachProcessedChannel (Function&& function)
{
    // Each channel's pass of a shaping step is a point at which a reshape may stop.
    auto pass = [this, &function] (Channel& channel)
    {
        // Once a stop is asked, the remaining channels are skipped. A stopped reshape returns
        // before publish, and the next one starts again from the raw channels.
        if (! stopAsked())
            function (channel);
    };
    pass (processedL);
    pass (processedR);
    if (trueStereo)
    {
        pass (processedLtoR);
        pass (processedRtoL);
    }
}

bool ImpulseResponse::reshape (const StopCheck& shouldStop)
{
    // Reshapes the raw channels already loaded with the current shaping; on false the previous
    // record stays published.
    const juce::ScopedValueSetter<const StopCheck*> checking (stopCheck, &shouldStop);
    stopping = false;
    reshapeChannels();
    return ! stopping;
}

void ImpulseResponse::reshapeChannels()
{
    if (stopAsked())
        return;
    {
        // Copied once, so every step below sees one consistent set even while new values keep
        // arriving.
        const juce::SpinLock::ScopedLockType lock (shapingLock);
        copyShaping (active, shaping);
    }
    rate = hostSampleRate.load();
    peak = 0.0f;

    // Each reshape starts from the raw channels, so shaping steps never compound across reshapes.
    processedL = rawL;
    processedR = rawR;
    processedLtoR = trueStereo ? rawLtoR : Channel();
    processedRtoL = trueStereo ? rawRtoL : Channel();

    if (processedL.empty() || processedR.empty())
    {
        // Still a new response: the editor redraws on the version.
        lengthSeconds = 0.0;
        trimStartSamples = trimEndSamples = 0;
        ++version;
        publish();
        return;
    }

    double energy = 0.0;
    for (const auto* channel : { &processedL, &processedR })
        for (auto x : *channel)
            energy += (double) x * (double) x;
    // Scales L and R so their summed energy is at most 1 and leaves quieter responses alone:
    // energy 4 gives 0.5, energy 0.25 gives min(1, 2) = 1. The cross channels get the same factor,
    // measured on L and R only.
    const auto normalisation = (float) (energy > 0.0 ? std::min (1.0, 1.0 / std::sqrt (energy)) : 1.0);
    forEachProcessedChannel ([normalisation] (Channel& channel) {
        for (auto& x : channel)
            x *= normalisation;
    });

    if (active.reverse)
        forEachProcessedChannel ([] (Channel& channel) { std::reverse (channel.begin(), channel.end()); });

    // The resampling runs in one pull: no step of its own.
    if (stopAsked())
        return;
    resampleToHostRate (processedL, processedR);
    if (trueStereo)
        resampleToHostRate (processedLtoR, processedRtoL);

    // The peak is taken after resampling, before stretch, trim, gain and EQ.
    forEachProcessedChannel ([this] (Channel& channel) {
        for (auto x : channel)
            peak = std::max (peak, std::abs (x));
    });

    // The stretch is an exponent of 2; anything beyond an octave would only cost memory.
    const auto stretch = juce::jlimit (-1.0f, 1.0f, active.stretch);
    // Stretch 1 plays the response over twice as many samples, -1 over half as many.
    applyStretch (processedL, processedR, stretch);
    if (trueStereo)
        applyStretch (processedLtoR, processedRtoL, stretch);

    // Trim fractions apply to the stretched length, and the EQs run over the kept part only.
    applyTrim();
    applyGain();
    applyPostEQ();
    applyDecayEQ();

    // NaN would pass a plain clamp and poison the convolution.
    forEachProcessedChannel ([] (Channel& channel) {
        for (auto& x : channel)
            x = std::isnan (x) ? 0.0f : juce::jlimit (-1.0f, 1.0f, x);
    });

    applyFades();
    if (stopAsked())
        return;

    ++version;
    // The trimmed-off samples count too: 48000 kept plus 12000 trimmed at 48 kHz gives 1.25 s.
    lengthSeconds = (double) (processedL.size() + (size_t) trimStartSamples + (size_t) trimEndSamples) / rate;
    publish();
}

void ImpulseResponse::clear()
{
    // Empties every raw and processed channel and publishes an empty record with a new version;
    // name, path and the file fields keep their last values.
    for (auto* channel : { &rawL, &rawLtoR, &rawR, &rawRtoL, &processedL, &processedLtoR, &processedR, &processedRtoL })
        channel->clear();
    trueStereo = false;
    lengthSeconds = 0.0;
    peak = 0.0f;
    trimStartSamples = trimEndSamples = 0;
    ++version;
    publish();
}

void ImpulseResponse::publish()
{
    // The processed channels move into a fresh record and the members are left empty until the
    // next reshape refills them from the raw ones.
    auto next = std::make_shared<Processed>();
    next->processedL = std::move (processedL);
    next->processedLtoR = std::move (processedLtoR);
    next->processedR = std::move (processedR);
    next->processedRtoL = std::move (processedRtoL);
    next->trueStereo = trueStereo;
    next->reverse = active.reverse;
    next->fileCount = fileCount;
    next->channelCount = channelCount;
    next->lengthSeconds = lengthSeconds;
    next->fileSampleRate = fileSampleRate;
    next->hostSampleRate = rate;
    next->version = version;
    next->peak = peak;
    next->trimmedStart = trimStartSamples;
    next->trimmedEnd = trimEndSamples;
    next->name = name;
    next->path = path;
    processedLength.store ((int) next->processedL.size());
    std::atomic_store (&published, std::shared_ptr<const Processed> (std::move (next)));
}

void ImpulseResponse::resampleToHostRate (Channel& channelA, Channel& channelB)
{
    // Example: 44100 samples at 44.1 kHz into a 48 kHz host give ratio 0.91875 and ceil(44100 /
    // 0.91875) = 48000 samples, each scaled by 0.91875.
    if (std::abs (fileSampleRate - rate) < rateTolerance)
        return;
    const auto ratio = std::max (0.0, fileSampleRate / rate);

    VectorAudioSource source (channelA, channelB);
    juce::ResamplingAudioSource resampler (&source, false, 2);
    resampler.setResamplingRatio (ratio);
    resampler.prepareToPlay (resampleBlockSamples, rate);

    const auto newLength = (int) std::ceil ((double) channelA.size() / ratio);
    juce::AudioBuffer<float> buffer (2, newLength);
    resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, newLength));

    // Scaling by the ratio keeps the summed response, and so the reverb level, unchanged.
    const auto scale = (float) ratio;
    for (auto [channel, index] : { std::pair<Channel*, int> { &channelA, 0 }, { &channelB, 1 } })
    {
        const auto* samples = buffer.getReadPointer (index);
        channel->resize ((size_t) newLength);
        for (int i = 0; i < newLength; ++i)
            (*channel)[(size_t) i] = samples[i] * scale;
    }
}

void ImpulseResponse::applyStretch (Channel& channelA, Channel& channelB, float stretch)
{
    if (stretch == 0.0f || channelA.empty())
    {
        // stretchedSampleRate records the rate the response was stretched to; with no stretch it
        // equals the host rate.
        stretchedSampleRate = rate;
        return;
    }
    // Example: stretch 0.5 at 48 kHz gives about 67882 Hz, and the ratio 48000 / 67882 of about
    // 0.707 yields about 1.414 times as many samples.
    stretchedSampleRate = rate * std::pow (2.0, (double) stretch);
    if (std::abs (stretchedSampleRate - rate) < rateTolerance || stretchedSampleRate < 1.0 || rate < 1.0)
        return;

    VectorAudioSource source (channelA, channelB);
    juce::ResamplingAudioSource resampler (&source, false, 2);
    resampler.setResamplingRatio (rate / stretchedSampleRate);
    resampler.prepareToPlay (stretchBlockSamples, stretchedSampleRate);

    const auto newLength = (int) std::ceil ((double) channelA.size() * stretchedSampleRate / rate);
    juce::AudioBuffer<float> buffer (2, newLength);
    buffer.clear();
    for (int start = 0; start < newLength; start += stretchBlockSamples)
    {
        // A stop returns with both channels untouched and drops the half-filled buffer.
        if (stopAsked())
            return;
        resampler.getNextAudioBlock (
            juce::AudioSourceChannelInfo (&buffer, start, std::min (stretchBlockSamples, newLength - start)));
    }

    channelA.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + newLength);
    channelB.assign (buffer.getReadPointer (1), buffer.getReadPointer (1) + newLength);
}

void ImpulseResponse::applyTrim()
{
    trimStartSamples = trimEndSamples = 0;
    const auto n = (int64_t) processedL.size();
    // Clamped first: a negative fraction would make the truncation to a count undefined.
    const auto start = (int64_t) (uint32_t) ((float) n * juce::jlimit (0.0f, 1.0f, active.trimLeft));
    // Example: with n 1000, trimLeft 0.1 and trimRight 0.25, samples 100 to 749 are kept, and 100
    // and 250 are recorded as trimmed.
    const auto cut = (int64_t) (uint32_t) ((float) n * juce::jlimit (0.0f, 1.0f, active.trimRight));
    const auto end = n - cut;

    // Trims that meet or cross empty every channel instead, with both trimmed counts left at 0.
    if (start < end && start < n && end <= n)
    {
        trimStartSamples = (int) start;
        trimEndSamples = (int) (n - end);
        forEachProcessedChannel ([start, end] (Channel& channel) {
            channel = Channel (channel.begin() + start, channel.begin() + end);
        });
    }
    else
    {
        forEachProcessedChannel ([] (Channel& channel) { channel.clear(); });
    }
}

void ImpulseResponse::applyGain()
{
    const auto gain = active.gain;
    // gain multiplies each sample as a plain factor, so 0 silences the response.
    forEachProcessedChannel ([gain] (Channel& channel) {
        for (auto& x : channel)
            x *= gain;
    });
}

void ImpulseResponse::applyPostEQ()
{
    const auto n = (int) processedL.size();
    if (n == 0)
        return;

    for (const auto& band : active.postEqBands)
    {
        SVF filter;
        filter.setFromBand (band, (float) rate);
        forEachProcessedChannel ([&filter, n] (Channel& channel) {
            // Each band runs over a whole channel in one block and is reset before every channel,
            // so no state carries over; the bands act in series, in list order.
            filter.reset (0.0f);
            filter.processBlock (channel.data(), n, n, filter.getFrequency(), filter.getQ(), filter.getGain());
        });
    }
}

void ImpulseResponse::applyDecayEQ()
{
    if (processedL.empty() || active.decayEqBands.empty())
        return;

    // Only the filters' magnitudes are used: they set per-bin targets and do not filter the
    // samples.
    std::vector<SVF> filters (active.decayEqBands.size());
    for (size_t i = 0; i < filters.size(); ++i)
        filters[i].setFromBand (active.decayEqBands[i], (float) rate);

    const auto r = (double) active.decayRate * fftSize / rate;
    const auto shrink = r * std::log (decayShrinkPerHop);
    const auto growth = r * std::log (decayGrowthPerHop);

    Factors factors {}, ceilings {};
    for (int j = 0; j < numBins; ++j)
    {
        // Bin j's frequency is j * rate / 4096, clamped to 20 Hz .. 20 kHz: at 48 kHz bin 100 is
        // about 1172 Hz.
        const auto frequency = juce::jlimit (decayEqMinFrequencyHz, decayEqMaxFrequencyHz,
                                             (float) j * (1.0f / 2048.0f) * (float) rate * 0.5f);
        auto magnitude = 1.0f;
        for (const auto& filter : filters)
            magnitude *= filter.getMagnitude (frequency);

        // g maps the combined magnitude from +24 dB to -24 dB onto 0 .. 1, so u runs from +1
        // (grow) to -1 (shrink). Example: +12 dB gives g = 0.25, u = 0.5 and a factor of 3^(0.5 r)
        // per hop; -12 dB gives 0.1^(0.5 r).
        const auto g = juce::jlimit (0.0, 1.0, (decayRangeDb - 20.0 * std::log10 ((double) magnitude)) / (2.0 * decayRangeDb));
        const auto u = 1.0 - 2.0 * g;
        if (u > 0.0)
            factors[(size_t) j] = std::exp (u * growth);
        else if (u < 0.0)
            factors[(size_t) j] = std::exp (-u * shrink);
        else
            factors[(size_t) j] = 1.0; // also a NaN magnitude: leave the bin alone
        // Shrinking bins get ceiling 1, so their gain, starting at 1, only falls.
        ceilings[(size_t) j] = u > 0.0 ? (double) magnitude : 1.0;
    }

    forEachProcessedChannel ([this, &factors, &ceilings] (Channel& channel) { applySpectralDecay (channel, factors, ceilings); });
}

void ImpulseResponse::applySpectralDecay (Channel& channel, const Factors& factors, const Factors& ceilings)
{
    const auto n = (int64_t) channel.size();
    // Frames are n divided by hopSize, rounded up; frames running past n are zero-padded.
    const auto frames = (n + hopSize - 1) / hopSize;
    if (frames == 0)
        return;

    std::vector<float> out ((size_t) n, 0.0f);
    std::vector<float> weight ((size_t) n, 0.0f);
    // The gain persists across frames, so each transformed frame compounds one more factor per
    // bin.
    std::array<double, numBins> gain;
    gain.fill (1.0);
    const auto skip = (int64_t) std::ceil (rate * decaySkipMs * 4.0 / (1000.0 * fftSize));

    for (int64_t i = 0; i < frames; ++i)
    {
        // A stop returns before any sample is written, leaving the channel as it was.
        if (stopAsked())
            return;
        const auto start = hopSize * i;
        const auto count = (int) std::min<int64_t> (fftSize, n - start);
        for (int k = 0; k < fftSize; ++k)
            frame[(size_t) k] = k < count ? window[(size_t) k] * channel[(size_t) (start + k)] : 0.0f;

        // The frames the decay leaves alone skip the transform: its single-precision rounding,
        // divided by the near-zero window weights at the start, would be audible there.
        if (i > skip)
        {
            fft.forward (frame.data(), spectrumReal.data(), spectrumImag.data());
            // Bin 0 is never scaled; the first transformed frame already carries one factor.
            for (int j = 1; j < numBins; ++j)
            {
                gain[(size_t) j] = juce::jlimit (decayGainFloor, ceilings[(size_t) j], gain[(size_t) j] * factors[(size_t) j]);
                spectrumReal[(size_t) j] *= (float) gain[(size_t) j];
                spectrumImag[(size_t) j] *= (float) gain[(size_t) j];
            }
            fft.inverse (spectrumReal.data(), spectrumImag.data(), frame.data());
        }

        // Overlap-add of frames and of window weights: dividing by the summed weight below undoes
        // the analysis window, so untransformed frames give back the input exactly.
        for (int k = 0; k < count; ++k)
        {
            out[(size_t) (start + k)] += frame[(size_t) k];
            weight[(size_t) (start + k)] += window[(size_t) k];
        }
    }

    // Where the window weight is not positive (the very first sample) the frame carried
    // nothing of the sample: keep it rather than silence the start of the response.
    for (int64_t k = 0; k < n; ++k)
        if (weight[(size_t) k] > 0.0f)
            channel[(size_t) k] = out[(size_t) k] / weight[(size_t) k];
}

void ImpulseResponse::applyFades()
{
    const auto n = (int64_t) processedL.size();
    if (n == 0)
        return;

    // Fades are fractions of the final length: attack 0.1 on 1000 samples ramps the first 100
    // linearly from 0, and decay 0.2 multiplies the last 200 by 1 - sqrt(j / 200), falling fastest
    // at first.
    const auto attackLength = (int64_t) ((float) n * juce::jlimit (0.0f, 1.0f, active.attack));
    const auto decayLength = (int64_t) ((float) n * juce::jlimit (0.0f, 1.0f, active.decay));

    // When attack and decay add up to more than 1 the fades overlap, and both multiply the shared
    // samples.
    forEachProcessedChannel ([n, attackLength, decayLength] (Channel& channel) {
        for (int64_t i = 0; i < attackLength; ++i)
            channel[(size_t) i] *= (float) ((double) i / (double) attackLength);
        for (int64_t j = 0; j < decayLength; ++j)
            channel[(size_t) (n - decayLength + j)] *= (float) (1.0 - std::sqrt ((double) j / (double) decayLength));
    });
}
