#pragma once

namespace vapella
{

// A value sliding in a straight line from `from` to `to`, at the fraction t of the way: at
// sample i of a call of n, t = (i + 1) / n, so the call ends on `to` exactly.
constexpr double slide (double from, double to, double t)
{
    return from * (1.0 - t) + to * t;
}

// A level the host moves at block boundaries, heard sliding: each call starts where the
// last one ended and ends on the value now set, so a step becomes a ramp across one call.
// After restart() (a prepare: the stream starts anew) the next call starts on the value set.
template <typename Level>
class SlidingLevel
{
public:
    // The level this call starts from; it ends on set, where the next one starts.
    Level slideTo (const Level& set)
    {
        const auto from = restarting ? set : heard;
        heard = set;
        restarting = false;
        return from;
    }

    void restart() { restarting = true; }

private:
    Level heard {};
    bool restarting = true;
};

} // namespace vapella
