#pragma once

#include "tarnel/engine/RmsEnvelope.h"

// Saturation. Each channel is split by a "colour" state-variable filter: its low and band
// parts go through a waveshaper ("Tape": cubic soft clip, "Tube": tanh) with a bias that
// follows the signal level and a DC remover for that bias; its high part is added back
// linearly. An RMS envelope can impose the input's dynamics on the result.
//
// The derived gains follow the settings and the rate: prepare() and setParameters() both
// recompute them, so a unit prepared for a new rate needs no second call. No allocation;
// audio thread only.
class Distortion
{
public:
    enum Mode
    {
        tape = 0,
        tube = 1
    };

    struct Settings
    {
        int mode = tape;
        float drive = 0.5f;    // 0..1: 10^drive times the mode's gain
        float trimDb = -6.0f;  // output trim in decibels
        float colour = 0.0f;   // 0..1: filter corner 2100..5000 Hz
        float bias = 0.0f;     // 0..1: shaper bias per unit of signal level
        float dynamics = 0.0f; // 0..1: how much of the input's envelope the output follows
    };

    void prepare (double sampleRate);
    void setParameters (const Settings& newSettings);

    // Fully wet, in place (the oversampled pre and post stages).
    void process (float* left, float* right, int numSamples);
    // One pair, mixed dry/wet, in place (the delay's feedback loops).
    void processSample (float& left, float& right, float dryGain, float wetGain);

    // The waveshaper of one band, with that band's DC state.
    float shape (float x, float& dcState) const noexcept;

    // Zeroes the colour filter and DC states of both channels.
    void clearLevelDetector() noexcept;

    // Samples a unit with these settings, running at this rate, may ring for after its input
    // stops (see TailLength.h).
    static double tailSamples (const Settings& settings, double sampleRate);
    // What its colour filter alone rings for: the most it holds a signal back.
    static double longestLag (const Settings& settings, double sampleRate);

    // The most a unit with these settings, running at this rate, lifts a quiet signal (the
    // shapers at their steepest, at the origin) at any frequency.
    static double largestGain (const Settings& settings, double sampleRate);

private:
    struct Channel
    {
        float low = 0.0f, band = 0.0f, high = 0.0f;
        float dcLow = 0.0f, dcBand = 0.0f;
        RmsEnvelope envelope;
    };

    // What the settings and the rate make of the gains and the colour filter.
    struct Gains
    {
        float drive, trim, f, fb, high;
    };
    static Gains gainsFor (const Settings& settings, float sampleRate);

    void updateGains();
    void followLevel (float left, float right) noexcept;
    float processChannel (Channel& channel, float x) noexcept;

    Settings settings;
    float driveGain = 0.0f, trimGain = 0.0f;
    float level = 0.0f;
    float dcCoeff = 0.995f, levelCoeff = 0.999f;
    Channel channels[2];
    float sampleRate = 88200.0f;
    float q = 0.71428573f;
    float f = 0.0f, fb = 0.0f, highGain = 0.0f;
};
