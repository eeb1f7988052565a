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
    // inside a feedback loop and reconfigured between blocks.
    float processSample (float x);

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
