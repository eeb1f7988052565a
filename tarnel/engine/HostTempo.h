#pragma once

// The tempo the synced times and the editor use, taken from the host's transport (or from a
// project's state, until the host reports one). Hosts report nonsense at times (no tempo, 0,
// NaN, a stopped clock's stand-in value) and a state may be damaged: only finite tempos within
// 20 .. 999 bpm are taken; otherwise the last good one stays, 120 bpm before any arrives.
class HostTempo
{
public:
    static constexpr double slowestBpm = 20.0;
    static constexpr double fastestBpm = 999.0;
    static constexpr double defaultBpm = 120.0;
    static constexpr double slowestSecondsPerBeat = 60.0 / slowestBpm;
    static constexpr double fastestSecondsPerBeat = 60.0 / fastestBpm;

    // Returns whether the tempo was taken.
    bool update (double bpm)
    {
        if (! (bpm >= slowestBpm && bpm <= fastestBpm))
            return false;
        secondsPerBeat = 60.0 / bpm;
        return true;
    }

    double getSecondsPerBeat() const { return secondsPerBeat; }

private:
    double secondsPerBeat = 60.0 / defaultBpm;
};
