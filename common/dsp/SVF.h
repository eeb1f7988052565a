#pragma once

struct EQBand;

// State-variable filter: two trapezoidal integrators with the cutoff prewarped by tan, so
// the digital response is the analogue one under the bilinear transform and getMagnitude()
// is exact for what processBlock() runs. One filter serves every EQ mode by mixing its
// low, band and high outputs; the one-pole modes use the first integrator state alone.
//
// processBlock() ramps the coefficients linearly towards newly passed settings, which keeps
// parameter moves click-free. A setter called on its own jumps, and keeps the states.
//
// Plain value type: no allocation, no locking; one owner and one thread at a time.
class SVF
{
public:
    enum EQType : int
    {
        LowPass = 0,
        BandPass = 1,
        HighPass = 2,
        LowShelf = 3,
        HighShelf = 4,
        Peak = 5,
        Notch = 6,
        OnePoleHighPass = 7,
        OnePoleLowPass = 8,
        Off = 9
    };

    // Cutoffs are limited to this fraction of the sample rate, where tan() is still well
    // conditioned.
    static constexpr float maxFrequencyRatio = 0.49f;

    // Cuts (gain < 1) of the peak use this damping scale: a wider bell than the boosts.
    static constexpr float peakCutDampingScale = 7.5f;

    void setCoefficients (float newSampleRate, float newFrequency, float newQ, float kScale);

    void setLowPass (float newSampleRate, float newFrequency, float newQ);
    void setBandPass (float newSampleRate, float newFrequency, float newQ);
    void setHighPass (float newSampleRate, float newFrequency, float newQ);
    void setNotch (float newSampleRate, float newFrequency, float newQ);
    // The shelves tune their integrators to frequency * gain^-0.25 (low) or gain^0.25 (high),
    // which centres the transition on the given frequency in decibels, but remember the given
    // frequency: processBlock() with the filter's own settings must not shift it again.
    void setLowShelf (float newSampleRate, float newFrequency, float newQ, float newGain);
    void setHighShelf (float newSampleRate, float newFrequency, float newQ, float newGain);
    void setPeak (float newSampleRate, float newFrequency, float newQ, float newGain);
    void setOnePoleHighPass (float newSampleRate, float newFrequency);
    void setOnePoleLowPass (float newSampleRate, float newFrequency);

    // Starts from a new, silent filter configured for the band. A band of type Off (or of an
    // unknown type) gives a filter that passes the signal unchanged.
    void setFromBand (const EQBand& band, float newSampleRate);

    // Takes the other filter's type, settings and coefficients and keeps this filter's own
    // integrator states: one configuration shared by the filters of several channels.
    void copySettingsFrom (const SVF& other);

    // Filters in place. When frequency, q or gain differ from the stored settings, the
    // coefficients move linearly to the new ones over rampLength samples (at most the block)
    // and stay there. The one-pole modes ramp over the block and ignore q and gain; a Notch
    // keeps its coefficients.
    void processBlock (float* samples, int numSamples, int rampLength, float newFrequency, float newQ, float newGain);
    void processOnePole (float* samples, int numSamples, float newFrequency);

    // One sample with the current coefficients and no ramp, for filters run sample by sample
    // inside a feedback loop and reconfigured between blocks. Defined here so that those
    // loops, which run several filters a sample, inline it.
    float processSample (float x)
    {
        if (type == Off)
            return x;
        if (type == OnePoleHighPass || type == OnePoleLowPass)
        {
            ic1eq += g * (x - ic1eq);
            return type == OnePoleLowPass ? ic1eq : x - ic1eq;
        }
        return tick (x, ic1eq, ic2eq, Running { a1, a2, a3, k, m0, m1, m2 });
    }

    // Four filters set alike (the others took the first one's settings by copySettingsFrom()),
    // one sample each: the same results as four processSample() calls, in one vector pass on
    // the first filter's settings.
    static void processSamples (SVF& f0, SVF& f1, SVF& f2, SVF& f3, float& x0, float& x1, float& x2, float& x3)
    {
        if (f0.type == Off)
            return;
        if (f0.type == OnePoleHighPass || f0.type == OnePoleLowPass)
        {
            x0 = f0.processSample (x0);
            x1 = f1.processSample (x1);
            x2 = f2.processSample (x2);
            x3 = f3.processSample (x3);
            return;
        }
        Lanes s1 { f0.ic1eq, f1.ic1eq, f2.ic1eq, f3.ic1eq };
        Lanes s2 { f0.ic2eq, f1.ic2eq, f2.ic2eq, f3.ic2eq };
        const Lanes y = tick (Lanes { x0, x1, x2, x3 }, s1, s2, Running { f0.a1, f0.a2, f0.a3, f0.k, f0.m0, f0.m1, f0.m2 });
        f0.ic1eq = s1[0], f1.ic1eq = s1[1], f2.ic1eq = s1[2], f3.ic1eq = s1[3];
        f0.ic2eq = s2[0], f1.ic2eq = s2[1], f2.ic2eq = s2[2], f3.ic2eq = s2[3];
        x0 = y[0], x1 = y[1], x2 = y[2], x3 = y[3];
    }

    // Linear magnitude at the given frequency, limited to 0.49 of the sample rate. NaN for a
    // filter whose coefficients were never set.
    float getMagnitude (float frequencyHz) const;

    // Resting state under a constant input equal to value.
    void reset (float value);

    EQType getType() const { return type; }
    float getSampleRate() const { return sampleRate; }
    float getFrequency() const { return frequency; }
    float getQ() const { return q; }
    float getGain() const { return gain; }

protected:
    // The setter of the band's type with the band's settings; the integrator states stay.
    // Off and unknown types only set the type to Off.
    void applyBand (const EQBand& band, float newSampleRate);

private:
    // The coefficients that processBlock() ramps, held together so a block can run on locals.
    struct Running
    {
        float a1, a2, a3, k, m0, m1, m2;

        bool operator== (const Running& o) const
        {
            return a1 == o.a1 && a2 == o.a2 && a3 == o.a3 && k == o.k && m0 == o.m0 && m1 == o.m1 && m2 == o.m2;
        }
    };

    // Lanes of four filters' values: with the settings broadcast, each lane runs the same
    // operations in the same order as the scalar step, so its results are the same bits.
    typedef float Lanes __attribute__ ((vector_size (16)));

    template <typename Value>
    static Value tick (Value x, Value& s1, Value& s2, const Running& c)
    {
        const Value v = x - s2;
        const Value band = c.a1 * s1 + c.a2 * v;
        const Value low = s2 + c.a2 * s1 + c.a3 * v;
        s1 = 2.0f * band - s1;
        s2 = 2.0f * low - s2;
        const Value high = x - c.k * band - low;
        return c.m0 * low + c.m1 * band + c.m2 * high;
    }

    void setMix (float low, float band, float high);
    void applySetter (float newSampleRate, float newFrequency, float newQ, float newGain);
    void setOnePole (EQType onePoleType, float newSampleRate, float newFrequency);

    EQType type = LowPass;
    float sampleRate = 44100.0f;
    float frequency = 0.0f;
    float gain = 1.0f;
    float q = 0.0f;
    float ic1eq = 0.0f;
    float ic2eq = 0.0f;
    float g = 0.0f;
    float k = 0.0f;
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    float m0 = 1.0f, m1 = 0.0f, m2 = 0.0f;
};
