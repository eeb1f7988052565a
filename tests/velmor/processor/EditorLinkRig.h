#pragma once

#include "support/ParameterTreeHost.h"
#include "velmor/engine/VelmorAudioProcessor.h"
#include "velmor/engine/processor/EditorLink.h"

#include <atomic>
#include <vector>

namespace velmortest
{

// An editor link over units of its own, with the processor's calls recorded: a test reads what a
// change reached straight from the unit it belongs to, and plays the audio side's part by hand
// (for a display, it writes the feed the audio side would publish).
struct EditorLinkRig
{
    EditorLinkRig()
    {
        patterns.build();
        editing.build();
    }

    testsupport::ParameterTreeHost host { VelmorAudioProcessor::createParameterLayout() };
    SessionSettings settings;
    UserSettings userSettings;
    PatternSlots patterns;
    LevelSync levelSync;
    ReverbEngines engines { ImpulseResponse::embeddedDefault(), settings.irFile, [] {} };
    Transport transport;
    LatencyReport latency;
    EngineParameters parameterSet { host.tree };
    RequestedValue<bool> alwaysPlaying { false };
    RequestedValue<Monitor> monitor { Monitor::none };
    std::atomic<bool> parametersDirty { false };
    juce::ChangeBroadcaster changes;
    PatternEditing editing { patterns, levelSync, settings, host.tree, parametersDirty, changes };

    EditorFeed feed;

    std::vector<int> programsLoaded, patternsQueued;
    int tensionsApplied = 0;
    juce::StringArray filesChosen;
    static constexpr double cycleBeats = 3.0;

    EditorLink link { { settings, userSettings, patterns, editing, levelSync, engines, transport, latency, parameterSet,
                        alwaysPlaying, monitor, parametersDirty, changes },
                      feed,
                      { [this] (int index) { programsLoaded.push_back (index); },
                        [this] (int number) { patternsQueued.push_back (number); },
                        [this] (const juce::String& path) { filesChosen.add (path); },
                        [] { return cycleBeats; }, [this] { ++tensionsApplied; } } };
};

} // namespace velmortest
