#pragma once

#include "vapella/AllpassDiffuser.h"
#include "vapella/Biquad.h"
#include "vapella/DelayRing.h"
#include "vapella/ModulatedDelay.h"
#include "vapella/OnePoleLowPass.h"
#include "vapella/SampleBuffer.h"

namespace vapella
{

// One late feedback line: the modulated delay of the base class, a late diffuser before
// or after it (lateStageTap), and a low shelf, a high shelf and a low-pass that shape
// only the recirculating signal. The channel hears tap(): the diffused signal before the
// delay with lateStageTap on, the delay output with it off.
//
// The feedback runs through a delay of exactly the prepared block size, so the loop
// period is the line delay plus that block size, and the output is the same however the
// host splits the stream into calls no longer than blocksPerCall blocks.
class DelayLine : public ModulatedDelay<float>
{
public:
    static constexpr int initialLateSeed = 1;

    // The unmodulated delay stays this far beyond the modulation depth, so the swept read
    // never reaches the write position.
    static constexpr double delayMarginSamples = 2.0;

    // The most prepared blocks a call takes. A call of two runs the late stages over both at
    // once where the delay's reads of the first reach behind the call (see runAhead): one
    // long stretch through each ring costs less than two short ones.
    static constexpr int blocksPerCall = 2;

    // Where a seeded layout puts a line.
    struct Layout
    {
        double delay;      // samples, untruncated
        double feedback;   // loop gain
        double modDepth;   // samples
        double modRate;    // cycles per sample
    };

    // From the line's three layout values (0..1: delay, depth, rate), the base delay and the
    // decay time in samples, the base depth in samples and the base rate in Hz: the delay
    // spreads over 0.5..1.5 times the base, the depth and rate over 0.7..1 times theirs, and
    // the feedback is the loop gain of a 60 dB decay over the decay time, per period of the
    // untruncated delay.
    static Layout layOut (double delayValue, double depthValue, double rateValue, double delaySamples,
                          double decaySamples, double modDepth, double modRateHz, double sampleRate);

    explicit DelayLine (StartPhaseGenerator& startPhases);

    // Sizes the line for delays up to maxDelaySamples (modulation included), its late
    // stages for base delays up to maxLateStageDelaySamples, and a feedback block of
    // blockSize; everything zeroed. Not for the audio thread.
    void prepare (int maxDelaySamples, int maxLateStageDelaySamples, int blockSize);

    // Silences the line at once (see DelayRing); positions, phases and layouts stay.
    void clear();
    int zeroStale (int maxSamples);
    int staleSamples() const;

    void setSampleRate (int newSampleRate);

    // The vector width of the line and its late diffuser (see ReverbController::setSimdLevel).
    void setSimdLevel (SimdLevel level);

    AllpassDiffuser& getLateDiffuser() { return lateDiffuser; }

    // Switching clears the late diffuser, so it never resumes from a stale tail.
    void setLateDiffusionEnabled (bool enabled);
    void setLowShelfEnabled (bool enabled) { lowShelfEnabled = enabled; }
    void setHighShelfEnabled (bool enabled) { highShelfEnabled = enabled; }
    void setCutoffEnabled (bool enabled) { cutoffEnabled = enabled; }
    void setLateStageTap (bool diffuseBeforeDelay) { lateStageTap = diffuseBeforeDelay; }

    void setLowShelfGain (double linearGain) { lowShelf.setGain (linearGain); }
    void setLowShelfFrequency (double hz) { lowShelf.setFrequency (hz); }
    void setHighShelfGain (double linearGain) { highShelf.setGain (linearGain); }
    void setHighShelfFrequency (double hz) { highShelf.setFrequency (hz); }
    void setCutoffFrequency (double hz) { cutoff.setCutoff (hz); }
    void setFeedback (double loopGain) { feedback = loopGain; }

    // numSamples must not exceed blocksPerCall prepared blocks.
    void process (const double* input, int numSamples);

    // The same for count lines fed the same input. Lines whose filters are switched alike
    // run their filters side by side, which costs a fraction of one line after another.
    static void processLines (DelayLine* lines, int count, const double* input, int numSamples);

    // The signal the channel sums, valid until the next process call.
    const double* tap() const { return tapSignal; }

private:
    static constexpr double initialShelfGainDecibels = -20.0;
    static constexpr double initialLowShelfHz = 20.0;
    static constexpr double initialHighShelfHz = 19000.0;
    static constexpr double initialCutoffHz = 1000.0;
    static constexpr double shelfSlope = 1.0;
    static constexpr int initialSampleRate = 48000;

    // Samples [first, first + numSamples) of a call, at most one block: input plus feedback
    // through the late diffuser and the delay, up to the line result.
    void runLoop (const double* input, int first, int numSamples);

    // input plus the feedback from the ring, into work (at most one block).
    void mixRingFeedback (const double* input, double* work, int numSamples) const;

    // One block of count lines, at samples [first, first + numSamples) of the call.
    static void processBlock (DelayLine* lines, int count, const double* input, int first, int numSamples);

    // A call of one block and some samples more, in one pass through the late stages: the
    // first readFirst results (those whose feedback the input of the last samples takes, or
    // all) come from the delay before the call's input reaches it, their reads reaching
    // behind the call. The bits of a call per block.
    static void runAhead (DelayLine* lines, int count, const double* input, int numSamples, int readFirst);

    // How many results of the next call can come before its input (see runAhead).
    int readableFirst() const;

    // Through the filters, as shapeTogether does, every line.
    static void shapeLines (DelayLine* lines, int count, int numSamples, bool intoFeedback);

    // The most lines processLines shapes in one pass.
    static constexpr int maxLinesTogether = 12;

    // The line results of up to maxLinesTogether lines through their enabled shelves and
    // low-pass (those of the first line), into each line's shaped buffer, or with
    // intoFeedback into the feedback slots they fill where those lie in one piece.
    static void shapeTogether (DelayLine* lines, int count, int numSamples, bool intoFeedback);
    bool feedbackSlotsInOnePiece (int numSamples) const;

    // The shaped results from shaped on become the feedback of one prepared block later.
    void storeFeedback (const double* shapedResults, int numSamples);

    // The same after shapeTogether with intoFeedback.
    void keepShapedFeedback (int numSamples);

    bool filtersSwitchedAs (const DelayLine& other) const;

    // Asks the cache for what the delay and the late diffuser read and overwrite next.
    void prefetch (int numSamples) const;

    AllpassDiffuser lateDiffuser;
    Biquad lowShelf;
    Biquad highShelf;
    OnePoleLowPass cutoff;
    SampleBuffer<double> workBuffer, shaped;
    // The shaped line results of the last prepared block: a ring of exactly that length.
    DelayRing<double> feedbackRing;
    const double* tapSignal = nullptr;
    const double* result = nullptr;
    double feedback = 0.0;
    bool lateDiffusionEnabled = false;
    bool lowShelfEnabled = false;
    bool highShelfEnabled = false;
    bool cutoffEnabled = false;
    bool lateStageTap = false;
};

} // namespace vapella
