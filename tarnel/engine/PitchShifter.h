#pragma once

#include "tarnel/engine/RingBuffer.h"
#include "common/dsp/RealFFT.h"

#include <algorithm>
#include <array>
#include <vector>

// Two-head delay-line pitch shifter. A read head moves through a ring of two windows at
// 1 + ratioDelta times the input speed; when it runs out of room it crossfades (raised cosine)
// to a new head a window away. In the "General" and "Smooth" modes the new head is placed by
// an FFT cross-correlation so that both heads are in phase during the fade; "Drums" fades
// short and unaligned.
//
// The ratio delta is ratio - 1 (0 is no shift); the owner mixes the shifted pair with the
// input itself. The FFT plans and buffers are made at construction, so neither setMode nor
// process allocates. Audio thread only (setMode also on the preparing thread).
class PitchShifter
{
public:
    enum Mode
    {
        drums = 0,
        general = 1,
        smooth = 2
    };
    static constexpr int numModes = 3;

    PitchShifter();

    // Window, buffers and head positions for the mode (0 "Drums", 1 "General", 2 "Smooth").
    // Does not allocate: the buffers were reserved for the largest window at construction.
    // The smoothed ratio carries on, so a mode change or a prepare does not restart the glide
    // from an octave up.
    void setMode (int newMode);
    int getMode() const noexcept { return mode; }

    // Smooths the ratio delta towards x; call before every sample.
    void setRatio (float x);

    // One pair in; the result is in getOutLeft() and getOutRight().
    void process (float left, float right);
    float getOutLeft() const noexcept { return outLeft; }
    float getOutRight() const noexcept { return outRight; }

    // Lag in [0, W/4) at which the span in bufferB best matches the span in bufferA, by
    // circular cross-correlation with parabolic refinement. Overwrites both buffers.
    float findBestOffset();

    // The two correlation buffers (2W floats each, W = the mode's window).
    float* getBufferA() noexcept { return fftBufferA.data(); }
    float* getBufferB() noexcept { return fftBufferB.data(); }

    int getWindowSize() const noexcept { return windowSizes[(size_t) mode]; }

    // The furthest a read head of this mode reaches back: its ring of two windows.
    static int longestLag (int mode) noexcept { return 2 * windowSizes[(size_t) std::clamp (mode, 0, numModes - 1)]; }

private:
    void copyMonoSpan (float* destination, int count, int delay) const;
    void startFade (float delta);

    static constexpr std::array<int, numModes> windowSizes { 128, 1024, 2048 };
    static constexpr std::array<bool, numModes> alignFlags { false, true, true };

    int mode = drums;
    float outLeft = 0.0f, outRight = 0.0f;

    // Two windows of each channel, read by the Catmull-Rom cubic.
    RingBuffer ringLeft, ringRight;
    int size = 0;

    // Raised-cosine fade by a resonator: value(n) = 2 cos w value(n-1) - value(n-2).
    float fadeValue = 0.0f, fadePrev = 0.0f, fadePrev2 = 0.0f;
    float fadeCoeff = 0.0f;
    float fadeRemaining = 0.0f;
    float fadeLength = 0.0f;
    float fadeGain = 0.0f;

    // One real transform of the window size per mode.
    std::array<fftconvolver::RealFFT, numModes> fft;
    std::vector<float> fftBufferA, fftBufferB;

    float headDelay = 0.0f;
    float newHeadDelay = 0.0f;
    float lastRatio = 0.0f, smoothedRatio = 0.0f;
    bool crossfading = false;
    bool alignEnabled = false;
    int halfWindow = 0;
};
