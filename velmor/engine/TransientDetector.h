#pragma once

#include <vector>

// Finds the hits that drive the audio trigger in one input channel: "Simple" watches the rise
// of a fast-attack peak envelope, "Drums" the rise of a 20 ms running RMS. A hit also needs
// the sample itself above the threshold; the owner starts a 50 ms hold-off after each hit.
//
// Audio thread only. prepare() sizes the RMS window and must run off the audio thread when
// the sample rate changes (it allocates then); a repeat at the same rate only clears.
class TransientDetector
{
public:
    enum Algorithm : int
    {
        simple = 0,
        drums = 1
    };

    static constexpr double attackSeconds = 0.0001;
    static constexpr double releaseSeconds = 0.1;
    static constexpr double rmsWindowMs = 20.0;
    static constexpr double holdOffMs = 50.0;
    static constexpr double simpleRiseScale = 10.0;
    static constexpr double drumsRiseScale = 75.0;

    // Ready for 44.1 kHz, so that process() is safe before the first prepare().
    TransientDetector();

    void prepare (double sampleRate);

    // One sample; true on a hit. sensitivity is the rise a hit must exceed.
    bool process (int algorithm, float x, float threshold, float sensitivity);

    void startHoldOff();

    bool wasTriggered() const { return triggered; }

private:
    int holdOff = 0;
    bool triggered = false;
    double sampleRate = 44100.0;
    double peakEnvelope = 0.0, previousPeak = 0.0;
    double attackCoeff = 0.0, releaseCoeff = 0.0;
    std::vector<double> rmsWindow;
    int rmsIndex = 0;
    double rmsSum = 0.0, previousRms = 0.0;
};
