/*
 * Mirrors the left and right delay-time parameters into each other while the "link" parameter is
 * on. The constructor registers a listener for each source ID and starts a poll timer.
 * parameterChanged maps the ID to its Source index, then either mirrors at once on the message
 * thread or sets that index's bit in pending; mirrorPending later takes the bits and replays each
 * source from the tree's current raw value. Copies go through setNormalised, which skips a write
 * within copyTolerance, so a copy's own notification, mirrored back, writes nothing.
 */
#include "tarnel/engine/DelayLink.h"

#include "tarnel/engine/Delay.h"

#include <cmath>

namespace
{

// The order matches the Source enumerators, so sourceIDs[source] and the bit 1u << source name the
// same parameter; mirror relies on each left rate ID being directly followed by its right one.
constexpr const char* sourceIDs[] { "link", "sync_l", "sync_r", "rate_l", "rate_r", "rate_sync_l", "rate_sync_r" };
// Normalised values closer than this count as equal and are not copied again.
constexpr float copyTolerance = 1e-5f;
// Timer period of the poll, so a change flagged off the message thread waits about this long
// before it is mirrored.
constexpr int pendingPollMs = 30;

// always writes and notifies even when the target already holds the value; whenDifferent skips
// within copyTolerance.
enum class Copy
{
    whenDifferent,
    always
};

void setNormalised (juce::RangedAudioParameter* parameter, float normalised, Copy copy)
{
    if (parameter == nullptr)
        return;
    // Ends the ping-pong: the written parameter notifies this listener, and the copy back finds
    // the source already equal.
    if (copy == Copy::whenDifferent && std::abs (parameter->getValue() - normalised) <= copyTolerance)
        return;
    parameter->setValueNotifyingHost (normalised);
}

// Converts a plain value (seconds or a choice index) to normalised, so the tolerance check works
// on normalised values.
void setPlain (juce::RangedAudioParameter* parameter, float value)
{
    if (parameter != nullptr)
        setNormalised (parameter, parameter->convertTo0to1 (value), Copy::whenDifferent);
}

void copyParameter (juce::AudioProcessorValueTreeState& tree, const char* from, const char* to, Copy copy)
{
    if (const auto* source = tree.getParameter (from))
        setNormalised (tree.getParameter (to), source->getValue(), copy);
}

// Rounds a choice's plain value to its index, e.g. 0.9999 becomes 1.
int choiceIndex (float value)
{
    return (int) std::lround (value);
}

} // namespace

DelayLink::DelayLink (juce::AudioProcessorValueTreeState& parameterTree, const std::atomic<bool>& loading, const Delay& linkedDelay)
    : tree (parameterTree), stateLoading (loading), delay (linkedDelay)
{
    for (const auto* id : sourceIDs)
        tree.addParameterListener (id, this);
    startTimer (pendingPollMs);
}

DelayLink::~DelayLink()
{
    stopTimer();
    for (const auto* id : sourceIDs)
        tree.removeParameterListener (id, this);
}

void DelayLink::parameterChanged (const juce::String& parameterID, float newValue)
{
    // During a state load a change is neither mirrored nor flagged, so the loaded left and right
    // values stay as loaded.
    if (stateLoading.load())
        return;
    for (int source = 0; source < numSources; ++source)
    {
        if (parameterID != sourceIDs[source])
            continue;
        if (juce::MessageManager::existsAndIsCurrentThread())
            mirror ((Source) source, newValue);
        else
            pending.fetch_or (1u << source);
        return;
    }
}

void DelayLink::timerCallback()
{
    mirrorPending();
}

void DelayLink::mirrorPending()
{
    // exchange takes every bit at once; a change flagged after it waits for the next tick, and
    // bits taken during a load are dropped.
    const uint32_t flagged = pending.exchange (0);
    if (flagged == 0 || stateLoading.load())
        return;
    for (int source = 0; source < numSources; ++source)
        if ((flagged & (1u << source)) != 0)
            if (const auto* raw = tree.getRawParameterValue (sourceIDs[source]))
                mirror ((Source) source, raw->load());
}

bool DelayLink::isLinked() const
{
    const auto* raw = tree.getRawParameterValue (sourceIDs[link]);
    return raw != nullptr && raw->load() >= 0.5f;
}

void DelayLink::mirror (Source source, float value)
{
    const bool linked = isLinked();
    switch (source)
    {
        case link:
            // Switching link on copies left to right with Copy::always; switching it off copies
            // nothing.
            if (value >= 0.5f)
            {
                copyParameter (tree, "rate_sync_l", "rate_sync_r", Copy::always);
                copyParameter (tree, "rate_l", "rate_r", Copy::always);
                copyParameter (tree, "sync_l", "sync_r", Copy::always);
            }
            break;
        case rateLeft:
        case rateSyncLeft:
        case rateRight:
        case rateSyncRight:
            if (linked)
            {
                // The enumerators pair up: each left source is followed by its right one.
                const bool fromLeft = source == rateLeft || source == rateSyncLeft;
                // e.g. rateRight (4) pairs with rateLeft (3), rateSyncLeft (5) with rateSyncRight
                // (6).
                const Source other = (Source) (fromLeft ? source + 1 : source - 1);
                copyParameter (tree, sourceIDs[source], sourceIDs[other], Copy::whenDifferent);
            }
            break;
        case syncLeft:
        case syncRight:
        {
            const bool fromLeft = source == syncLeft;
            // A sync index below 1 is the free time, which takes over the length the delay last
            // played synced.
            if (value < 1.0f)
                switchedToFreeTime (source, fromLeft ? delay.getSyncedLeft() : delay.getSyncedRight());
            const Source other = fromLeft ? syncRight : syncLeft;
            auto* otherSync = tree.getParameter (sourceIDs[other]);
            // The other side is set only when its rounded index differs, so a copy echoed back
            // finds them equal.
            if (linked && otherSync != nullptr
                && choiceIndex (otherSync->convertFrom0to1 (otherSync->getValue())) != choiceIndex (value))
                setPlain (otherSync, value);
            break;
        }
        case numSources:
            break;
    }
}

void DelayLink::switchedToFreeTime (Source sync, int syncedSamples)
{
    // The free time takes over where the synced one was; before any synced block there is
    // nothing to take over and the free time stays.
    const float rate = delay.getSampleRate();
    // ! (rate > 0) also rejects a NaN sample rate.
    if (syncedSamples <= 0 || ! (rate > 0.0f))
        return;
    // e.g. 22050 synced samples at 44100 Hz gives a free time of 0.5 s.
    const float seconds = (float) syncedSamples / rate;
    const bool fromLeft = sync == syncLeft;
    setPlain (tree.getParameter (sourceIDs[fromLeft ? rateLeft : rateRight]), seconds);
    if (isLinked())
        setPlain (tree.getParameter (sourceIDs[fromLeft ? rateRight : rateLeft]), seconds);
}
