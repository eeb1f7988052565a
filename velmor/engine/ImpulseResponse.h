#pragma once

#include "common/dsp/EQBand.h"
#include "common/dsp/RealFFT.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The impulse response the convolution engine plays: the channels as read from a file (or
// the embedded default), reshaped by the shaping values into the channels handed to the
// engine.
//
// Threads: loading and reshaping run on one thread at a time (the reload job, or
// prepareToPlay while no job runs; IRLoadJob keeps the two apart) and own the raw channels
// and the file fields. The shaping values may be replaced from another thread at any time:
// a reshape works on a copy taken when it starts. Every finished response is published as
// an immutable snapshot, so the editor, the engine loader and the tail length read a whole
// response, never a vector being replaced. A load or reshape can be asked to stop (its
// StopCheck): it then skips the rest from its next step on (a chunk of decoding, a channel's
// pass of a shaping step, a block of stretching or of the decay EQ) and publishes nothing.
class ImpulseResponse
{
public:
    // Shaping values as they reach the record: fractions of the length for the fades and
    // trims, an exponent of 2 for the stretch, a linear gain.
    struct Shaping
    {
        float attack = 0.0f;
        float decay = 1.0f;
        float trimLeft = 0.0f;
        float trimRight = 0.0f;
        float stretch = 0.0f;
        float decayRate = 1.0f;
        float gain = 1.0f;
        bool reverse = false;
        std::vector<EQBand> decayEqBands;
        std::vector<EQBand> postEqBands;
    };

    // One reshaped response. Never changed once published.
    struct Processed
    {
        std::vector<float> processedL, processedLtoR, processedR, processedRtoL;
        bool trueStereo = false;
        bool reverse = false;
        int fileCount = 2;
        int channelCount = 1;
        double lengthSeconds = 0.0;
        double fileSampleRate = 44100.0;
        double hostSampleRate = 44100.0; // the rate the channels were resampled to
        uint32_t version = 1;
        // For drawing the response over its untrimmed length: the largest magnitude after
        // resampling (before stretch, trim, gain, EQ and fades) and the samples cut off each end.
        float peak = 0.0f;
        int trimmedStart = 0;
        int trimmedEnd = 0;
        juce::String name;
        juce::String path;
    };

    // Asked at every step of a load or reshape; true stops it there. A stopped one returns
    // false and leaves the published response as it was; until a load completes, the raw
    // channels belong to no path (hasLoaded). No exception: a host may run the plug-in where
    // throwing is costly or, under a preloaded sanitizer runtime, not possible at all.
    using StopCheck = std::function<bool()>;

    struct Partner
    {
        juce::String path; // empty when there is none
        bool chosenIsLeft = true;
    };

    static constexpr int fftSize = 4096;
    static constexpr int numBins = fftSize / 2 + 1;
    static constexpr int hopSize = 1024;
    static constexpr double silenceThreshold = 0.001;

    // Limits on files that come from exchanged projects and presets.
    static constexpr int64_t maxFileBytes = int64_t (1) << 30;
    static constexpr double minFileSampleRateHz = 8000.0;
    static constexpr double maxFileSampleRateHz = 768000.0;
    static constexpr unsigned maxFileChannels = 8;
    static constexpr double maxLengthSeconds = 60.0;

    // The encoded default response; the module's embedded FLAC unless a test hands in another.
    struct DefaultData
    {
        const void* data;
        size_t size;
    };
    static DefaultData embeddedDefault();

    explicit ImpulseResponse (DefaultData defaultResponse = embeddedDefault());

    // Ignored unless positive and finite.
    void setHostSampleRate (double rate);
    double getHostSampleRate() const { return hostSampleRate.load(); }

    // Any thread. setShaping does not allocate for up to four bands per list.
    Shaping getShaping() const;
    void setShaping (const Shaping& values);

    // Any thread: calls reader with the shaping values, which no other thread replaces or
    // takes meanwhile (a setter or a reshape starting waits, the audio side's try finds them
    // busy), so keep it short.
    template <typename Reader>
    void readShaping (Reader&& reader) const
    {
        const juce::SpinLock::ScopedLockType lock (shapingLock);
        reader (static_cast<const Shaping&> (shaping));
    }

    // Takes the values unless they equal the held ones (floats exactly, band lists through
    // bandListsEqual); returns whether they changed. Compare and replace are one step, so a
    // reshape starting meanwhile sees either the old or the new values.
    template <typename BandListsEqual>
    bool setShapingIfChanged (const Shaping& values, BandListsEqual&& bandListsEqual)
    {
        const juce::SpinLock::ScopedLockType lock (shapingLock);
        return takeShapingIfChanged (values, bandListsEqual);
    }

    enum class ShapingUpdate { unchanged, changed, busy };

    // setShapingIfChanged for the audio thread, which must not wait for a thread that holds
    // the values (a preempted one would keep it spinning): then nothing is compared or taken,
    // and the caller tries again later.
    template <typename BandListsEqual>
    ShapingUpdate trySetShapingIfChanged (const Shaping& values, BandListsEqual&& bandListsEqual)
    {
        const juce::SpinLock::ScopedTryLockType lock (shapingLock);
        if (! lock.isLocked())
            return ShapingUpdate::busy;
        return takeShapingIfChanged (values, bandListsEqual) ? ShapingUpdate::changed : ShapingUpdate::unchanged;
    }

    // Loads the file at path, or the embedded default when path is empty, unusable or fails
    // to load; then reshapes. Throws std::runtime_error ("Failed to load default IR") only
    // when the default itself cannot be decoded. False when shouldStop stopped it.
    bool loadFile (const juce::String& path, const StopCheck& shouldStop = {});

    // loadFile for callers that must not throw: a failing default leaves a silent response.
    bool loadFileOrSilence (const juce::String& path, const StopCheck& shouldStop = {});

    // Rebuilds the processed channels from the raw ones with the current shaping values and
    // publishes them. False when shouldStop stopped it.
    bool reshape (const StopCheck& shouldStop = {});

    // Empties every channel and publishes the silent response.
    void clear();

    // Any thread.
    std::shared_ptr<const Processed> getProcessed() const;
    int getProcessedLength() const { return processedLength.load(); }

    // The path the last load was asked for (the loader's thread only). Unlike the path of
    // the published response it keeps a file that failed and fell back to the default.
    const juce::String& getRequestedPath() const { return requestedPath; }

    // Whether the raw channels are those a completed load of filePath left, so that a reshape
    // alone brings the response up to date (the loader's thread only).
    bool hasLoaded (const juce::String& filePath) const { return loadCompleted && filePath == requestedPath; }

    static Partner loadTrueStereoPair (const juce::String& path, int numSamples, double sampleRate);
    static juce::String readPairedFile (const juce::String& stem, const juce::String& extension,
                                        const juce::File& folder, const juce::String& fromToken,
                                        const juce::String& toToken, int numSamples, double sampleRate);

    // A regular file (not a folder, FIFO or device) of at most maxFileBytes, named by an
    // absolute path.
    static bool isUsableFile (const juce::String& path);

private:
    using Channel = std::vector<float>;
    using Factors = std::array<double, numBins>;

    static bool sameScalars (const Shaping& a, const Shaping& b);
    static void copyShaping (Shaping& to, const Shaping& from);

    // Under shapingLock.
    template <typename BandListsEqual>
    bool takeShapingIfChanged (const Shaping& values, BandListsEqual& bandListsEqual)
    {
        if (sameScalars (shaping, values) && bandListsEqual (shaping.decayEqBands, values.decayEqBands)
            && bandListsEqual (shaping.postEqBands, values.postEqBands))
            return false;
        copyShaping (shaping, values);
        return true;
    }

    bool stopAsked();
    void reshapeChannels();
    bool loadFromFile (const juce::String& path);
    void loadDefault();
    void loadFromReader (juce::AudioFormatReader& reader, juce::AudioFormatManager& formats, const juce::String& path);

    void resampleToHostRate (Channel& channelA, Channel& channelB);
    void applyStretch (Channel& channelA, Channel& channelB, float stretch);
    void applyTrim();
    void applyGain();
    void applyPostEQ();
    void applyDecayEQ();
    // ceilings: the highest gain each bin may grow to.
    void applySpectralDecay (Channel& channel, const Factors& factors, const Factors& ceilings);
    void applyFades();

    template <typename Function>
    void forEachProcessedChannel (Function&& function);

    void publish();

    const DefaultData defaultData;
    fftconvolver::RealFFT fft;
    std::array<float, fftSize> window {};
    std::array<float, fftSize> frame {};
    std::array<float, fftSize> spectrumReal {};
    std::array<float, fftSize> spectrumImag {};

    // Owned by the loading thread.
    Channel processedL, processedLtoR, processedR, processedRtoL;
    Channel rawL, rawLtoR, rawR, rawRtoL;
    juce::String name;
    juce::String path;
    juce::String requestedPath;
    bool loadCompleted = false;
    const StopCheck* stopCheck = nullptr; // of the load or reshape under way
    bool stopping = false;                // it asked to stop: every later step is skipped
    int trimStartSamples = 0;
    int trimEndSamples = 0;
    double rate = 44100.0;
    double stretchedSampleRate = 44100.0;
    double fileSampleRate = 44100.0;
    int fileCount = 2;
    int channelCount = 1;
    bool trueStereo = false;
    double lengthSeconds = 0.0;
    uint32_t version = 1;
    float peak = 0.0f;
    Shaping active;

    // Shared with the threads that set the shaping and the host rate.
    mutable juce::SpinLock shapingLock;
    Shaping shaping;
    std::atomic<double> hostSampleRate { 44100.0 };

    // Shared with every reader.
    std::shared_ptr<const Processed> published;
    std::atomic<int> processedLength { 0 };

    JUCE_DECLARE_NON_COPYABLE (ImpulseResponse)
};
