#pragma once

#include <vector>

// The echo display's picture of the delay: the echoes one impulse fed into both inputs would
// give, worked out from the delay's settings by a model of its lines, not by running the engine.
// Each channel repeats through two lines, A and B, in turn, so that swing and accent act on
// every other repeat; ping-pong crosses the channels, tap puts the right channel's spacing on
// both after a first echo at the left time. Repeats are followed until they fall below 0.001 or
// pass 2 s.

// One bar of the display: the impulse itself (dry) or an echo, at a time in seconds after the
// impulse, with a linear gain.
struct EchoTap
{
    bool dry;
    float time;
    float gain;
};

// The delay's settings as the display reads them, in the parameters' own units.
struct EchoSettings
{
    int mode = 0; // 0 normal, 1 ping-pong, 2 tap, 3 classic ping-pong
    float feedback = 0.5f;
    bool reverse = false;
    int syncLeft = 1, syncRight = 1;         // 0 free time, 1 straight, 2 triplet, 3 dotted
    float timeLeft = 0.5f, timeRight = 0.5f; // free times in seconds
    int divisionLeft = 3, divisionRight = 3; // 0 a sixteenth of a beat .. 6 four beats
    float mix = 0.5f, panDry = 0.5f, panWet = 0.5f;
    bool panWetSum = false;
    float swing = 0.0f, feel = 0.0f, accent = 0.0f;
    float haasWidth = 0.0f; // one unit is 25 ms
    float pipoWidth = 1.0f;
    // 0 while the host has reported no tempo: a beat then counts 0.25 s.
    double secondsPerBeat = 0.0;

    bool operator== (const EchoSettings&) const;
    bool operator!= (const EchoSettings& other) const { return ! (*this == other); }
};

// The left and right channel's taps, each in the order the model produced them.
struct Echoes
{
    std::vector<EchoTap> left, right;
};

Echoes computeEchoes (const EchoSettings& settings);

// A tempo division in seconds: division 0..6 is 1/16 .. 4 beats (any other one beat), made 2/3
// long by sync kind 2 (triplet) and 3/2 by kind 3 (dotted).
double syncedDelaySeconds (double secondsPerBeat, int division, int syncKind);
