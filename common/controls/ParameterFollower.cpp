/*
 * Listens to each given parameter and turns every change into a raised request whose callback runs
 * the refresh; teardown closes the requests before it unregisters the listeners.
 */
#include "common/controls/ParameterFollower.h"

ParameterFollower::ParameterFollower (juce::AudioProcessorValueTreeState& tree, std::vector<const char*> ids,
                                      std::function<void()> refresh)
    : parameters (tree),
      parameterIDs (std::move (ids)),
      requests ([job = std::move (refresh)] (uint32_t) { job(); })
{
    for (const auto* id : parameterIDs)
        parameters.addParameterListener (id, this);
}

ParameterFollower::~ParameterFollower()
{
    requests.close();
    for (const auto* id : parameterIDs)
        parameters.removeParameterListener (id, this);
}

void ParameterFollower::parameterChanged (const juce::String&, float)
{
    // The ID and the value are unused: the refresh reads whatever it needs itself.
    requests.raise (1);
}
