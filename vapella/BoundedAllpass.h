#pragma once

#include "vapella/LfoStretches.h"
#include "vapella/SimdLevel.h"
#include "vapella/SweptReadBound.h"

#include <cmath>

namespace vapella
{

// The swept allpass stages of a feedback loop, up to eight in series, run a stretch of
// refreshes at a time stage after stage.
//
// A swept read hands back more energy than was written while its delay grows (and less while
// it shrinks), more than the loop can lose: round after round a loop near the ends of its
// knobs would climb. A loop stage is therefore lossless by construction:
// - it runs as a normalised allpass, out = k y - g x and write = k x + g y, k = sqrt (1 - g^2):
//   a rotation of input x and read y, which hands on exactly the energy it takes in, at any
//   gain up to 1 (at g = 1 it passes x through inverted and its ring only recirculates);
// - its reads are bounded: over any time they hand back at most the energy of the stored
//   samples their head passes over (see SweptReadBound), plus, for each start after silence,
//   an LFO cycle's excess twice over. Each refresh (8 samples), or each group of them (see
//   below), is scaled as a whole, 1 where the credit covers it.
// So a loop of these stages, whose other gains are below 1, only dies away, at any depth,
// rate, gain and interpolation, and while any of them move.
//
// How a refresh is settled depends on its taps alone, never on how the stream is split:
// - most refreshes read samples written before them and move their head by less than a
//   sample beyond a still one's. Where the next four do so, read only samples written before
//   the first of them and begin where a group may, they are settled together as a group:
//   their reads against the cells their heads pass, the eight cells each one's reads lie on
//   give or take a cell at either end, all scaled alike to spend what is left where the
//   credit runs short; the credit then moves by what each counts as it begins. A group is
//   ended early where its taps change under it (new LFO settings): what its later refreshes
//   would have counted is never credited. Otherwise the credit moves by the edge between
//   where the head ends and where a still one would have ended (two cells), and by what
//   blending lost on the reads lag refreshes before; only where it would run short are the
//   reads summed, to scale them so that they spend what is left;
// - a head that jumped (new delay or depth), runs back or moves a sample or more further:
//   the reads and the span they pass are summed;
// - reads that come within the refresh of its own writes: bounded sample by sample.
// Every vector width and every split into calls give the same bits, and stages run together
// give the bits of each alone.

// What a stage's bounded sweep carries from refresh to refresh besides its LFO and ring.
struct SweepBound
{
    // What blending lost on a refresh's reads is credited this many refreshes later: by then
    // the reads have been taken whole, in the stretch that plays them.
    static constexpr int lag = 4;

    // The refreshes settled together (see above).
    static constexpr int grouped = 4;

    // A group's refreshes after its first, those yet to begin: how many, their taps, the
    // scale of their reads besides each one's stretch, and what each counts as it begins.
    // Groups begin every grouped refreshes only, counted from the first: calls whose lengths
    // are a group's multiple then never end inside one.
    struct Group
    {
        int phase = 0;
        int left = 0;
        int offset[grouped - 1] {};
        double fraction[grouped - 1] {};
        double counted[grouped - 1] {};
        double scale = 1.0;
    };

    SweepCredit credit;
    Group group;
    // What blending lost on the last lag refreshes' reads, the next one credits slot's.
    double losses[lag] {};
    int slot = 0;
    // The farthest point the head passed, relative to the next refresh's first write (or
    // -infinity: where that refresh starts).
    double reached = -HUGE_VAL;
    // The refresh in force: the scale of its reads, or (bySample) where its span ends and
    // how far its head went, relative to its first write.
    double scale = 1.0;
    double spanEnd = 0.0;
    double head = -HUGE_VAL;
    bool bySample = false;
    // A new delay or depth moved the head by a step, not a sweep: the next span starts afresh.
    bool afresh = false;

    void jump()
    {
        afresh = true;
        group.left = 0;
    }
};

// Up to `most` stages in series, stage k in lane k: its ring memory[k][0, length[k]) written
// from position[k] on and followed by `spare` samples mirroring its start (see
// mirrorRingStart), its gain, k = sqrt (1 - gain^2), and its LFO, whose phase (that of the
// tap in force, offset and fraction) moves on by increment per refresh, drawn with depth,
// delay and longest (see drawLfoTaps); counter counts the samples since the last refresh;
// and its bound, lane by lane. A run moves them all on.
struct BoundedAllpassStages
{
    static constexpr int most = 8;
    static constexpr int period = 8;
    static constexpr int spare = period;
    static constexpr int lag = SweepBound::lag;

    // Hands lane k a stage's bound and takes it back.
    void fill (int k, const SweepBound& stageBound);
    SweepBound take (int k) const;

    alignas (64) double phase[most];
    alignas (64) double increment[most];
    alignas (64) double depth[most];
    alignas (64) double delay[most];
    alignas (64) double longest[most];
    alignas (64) double gain[most];
    alignas (64) double norm[most];
    alignas (64) double fraction[most];
    alignas (32) int offset[most];
    alignas (32) int position[most];
    alignas (32) int length[most];
    double* memory[most];
    SweepCredit credits[most];
    // Every lane's losses, lane k's slot s in losses[(slot + s) % lag][k].
    alignas (64) double losses[lag][most];
    int slot = 0;
    alignas (64) double reached[most];
    alignas (64) double scale[most];
    alignas (64) double spanEnd[most];
    alignas (64) double head[most];
    bool bySample[most];
    bool afresh[most];
    SweepBound::Group group[most];
    const double* sine;
    int count;
    int counter;
    bool blend;
};

// Runs stages.count (1..most) stages in series on signal in place over numSamples.
void runBoundedAllpass (SimdLevel level, BoundedAllpassStages& stages, double* signal, int numSamples);

} // namespace vapella
