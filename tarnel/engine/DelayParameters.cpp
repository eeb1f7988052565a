/*
 * Builds one RawParameter per tree ID, each given a fallback taken from a default-constructed
 * DelaySettings or DelayTime. read takes a fresh snapshot of every parameter into a new
 * DelaySettings on each call, turning each Side's three time parameters into a DelayTime through
 * timeOf.
 */
#include "tarnel/engine/DelayParameters.h"

namespace
{

// Default-constructed once; only their members are read, as fallbacks.
const DelaySettings defaults;
const DelayTime defaultTime;

DelayTime timeOf (const RawParameter& sync, const RawParameter& rate, const RawParameter& rateSync)
{
    // Braced in DelayTime's member order: sync, free seconds, division.
    return { (DelaySync) sync.choice ((int) syncKinds.size()), rate.get(), rateSync.choice (delayDivisionCount) };
}

} // namespace

DelayParameters::DelayParameters (const juce::AudioProcessorValueTreeState& tree)
    : left { { tree, "sync_l", (float) defaultTime.sync }, { tree, "rate_l", defaultTime.freeSeconds },
             { tree, "rate_sync_l", (float) defaultTime.division } },
      right { { tree, "sync_r", (float) defaultTime.sync }, { tree, "rate_r", defaultTime.freeSeconds },
              { tree, "rate_sync_r", (float) defaultTime.division } },
      mode (tree, "mode", (float) defaults.mode),
      reverse (tree, "reverse", defaults.reverse ? 1.0f : 0.0f),
      disableClipping (tree, "disable_clipping", defaults.disableClipping ? 1.0f : 0.0f),
      feedback (tree, "feedback", defaults.feedback),
      pipoWidth (tree, "pipo_width", defaults.pipoWidth),
      haasWidth (tree, "haas_width", defaults.haasWidth),
      swing (tree, "swing", defaults.swing),
      feel (tree, "feel", defaults.feel),
      accent (tree, "accent", defaults.accent),
      modDepth (tree, "mod_depth", defaults.modDepth),
      modRate (tree, "mod_rate", defaults.modRate)
{
}

DelaySettings DelayParameters::read (double secondsPerBeat) const
{
    DelaySettings s;
    s.mode = (DelayMode) mode.choice ((int) delayModeLabels.size());
    s.reverse = reverse.isOn();
    s.disableClipping = disableClipping.isOn();
    s.left = timeOf (left.sync, left.rate, left.rateSync);
    s.right = timeOf (right.sync, right.rate, right.rateSync);
    s.feedback = feedback.get();
    s.pipoWidth = pipoWidth.get();
    s.haasWidth = haasWidth.get();
    s.swing = swing.get();
    s.feel = feel.get();
    s.accent = accent.get();
    s.modDepth = modDepth.get();
    s.modRate = modRate.get();
    // The tempo comes from the caller, not from the tree, and passes through unchanged.
    s.secondsPerBeat = secondsPerBeat;
    return s;
}
