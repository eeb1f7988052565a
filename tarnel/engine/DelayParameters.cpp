#include "tarnel/engine/DelayParameters.h"

#include <algorithm>
#include <cmath>

namespace
{

float valueOf (const std::atomic<float>* raw, float fallback)
{
    return raw != nullptr ? raw->load (std::memory_order_relaxed) : fallback;
}

int choiceOf (const std::atomic<float>* raw, int fallback, int count)
{
    const float v = valueOf (raw, (float) fallback);
    if (! std::isfinite (v))
        return fallback;
    return (int) std::lround (std::clamp (v, 0.0f, (float) (count - 1)));
}

bool switchOf (const std::atomic<float>* raw, bool fallback)
{
    return valueOf (raw, fallback ? 1.0f : 0.0f) >= 0.5f;
}

DelayTime timeOf (const std::atomic<float>* sync, const std::atomic<float>* rate, const std::atomic<float>* rateSync)
{
    const DelayTime defaults;
    return { (DelaySync) choiceOf (sync, (int) defaults.sync, (int) syncKinds.size()),
             valueOf (rate, defaults.freeSeconds),
             choiceOf (rateSync, defaults.division, delayDivisionCount) };
}

} // namespace

DelayParameters::DelayParameters (const juce::AudioProcessorValueTreeState& tree)
    : left { tree.getRawParameterValue ("sync_l"), tree.getRawParameterValue ("rate_l"), tree.getRawParameterValue ("rate_sync_l") },
      right { tree.getRawParameterValue ("sync_r"), tree.getRawParameterValue ("rate_r"), tree.getRawParameterValue ("rate_sync_r") },
      mode (tree.getRawParameterValue ("mode")),
      reverse (tree.getRawParameterValue ("reverse")),
      disableClipping (tree.getRawParameterValue ("disable_clipping")),
      feedback (tree.getRawParameterValue ("feedback")),
      pipoWidth (tree.getRawParameterValue ("pipo_width")),
      haasWidth (tree.getRawParameterValue ("haas_width")),
      swing (tree.getRawParameterValue ("swing")),
      feel (tree.getRawParameterValue ("feel")),
      accent (tree.getRawParameterValue ("accent")),
      modDepth (tree.getRawParameterValue ("mod_depth")),
      modRate (tree.getRawParameterValue ("mod_rate"))
{
}

DelaySettings DelayParameters::read (double secondsPerBeat) const
{
    const DelaySettings defaults;
    DelaySettings s;
    s.mode = (DelayMode) choiceOf (mode, (int) defaults.mode, (int) delayModeLabels.size());
    s.reverse = switchOf (reverse, defaults.reverse);
    s.disableClipping = switchOf (disableClipping, defaults.disableClipping);
    s.left = timeOf (left.sync, left.rate, left.rateSync);
    s.right = timeOf (right.sync, right.rate, right.rateSync);
    s.feedback = valueOf (feedback, defaults.feedback);
    s.pipoWidth = valueOf (pipoWidth, defaults.pipoWidth);
    s.haasWidth = valueOf (haasWidth, defaults.haasWidth);
    s.swing = valueOf (swing, defaults.swing);
    s.feel = valueOf (feel, defaults.feel);
    s.accent = valueOf (accent, defaults.accent);
    s.modDepth = valueOf (modDepth, defaults.modDepth);
    s.modRate = valueOf (modRate, defaults.modRate);
    s.secondsPerBeat = secondsPerBeat;
    return s;
}
