#pragma once

#include "tarnel/engine/TarnelAudioProcessor.h"

#include "tests/common/ScopedConfigHome.h"

#include <gtest/gtest.h>

namespace juce
{
// The framework's own message pump step; the tests run posted messages with it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace tarneltest
{

using testsupport::ScopedConfigHome;

// The tests run on the message thread; this runs what was posted to it so far.
inline void dispatchMessages()
{
    juce::MessageManager::getInstance();
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// Each test its own settings and preset folder; what a test posted to the message thread is
// run before the next one starts.
class TarnelTest : public ::testing::Test
{
protected:
    void SetUp() override { dispatchMessages(); }
    void TearDown() override { dispatchMessages(); }

    ScopedConfigHome config { "Tarnel" };
};

// A transport whose reported fields the test sets by hand.
class ManualPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

inline juce::File settingsFile (const ScopedConfigHome& home)
{
    return home.productFolder.getChildFile ("Tarnel.settings");
}

inline juce::File presetFolder (const ScopedConfigHome& home)
{
    return home.productFolder.getChildFile ("presets");
}

inline juce::RangedAudioParameter& parameter (TarnelAudioProcessor& processor, const juce::String& id)
{
    auto* found = processor.parameters.getParameter (id);
    if (found == nullptr)
        throw std::runtime_error (("no parameter " + id).toStdString());
    return *found;
}

inline void setParameter (TarnelAudioProcessor& processor, const juce::String& id, float plainValue)
{
    auto& p = parameter (processor, id);
    p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
}

inline float getParameter (TarnelAudioProcessor& processor, const juce::String& id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

// The plain value a parameter holds after being set to `plainValue`: on its step, in its range.
inline float legalValue (TarnelAudioProcessor& processor, const juce::String& id, float plainValue)
{
    auto& p = parameter (processor, id);
    return p.convertFrom0to1 (p.convertTo0to1 (plainValue));
}

inline float defaultValue (TarnelAudioProcessor& processor, const juce::String& id)
{
    auto& p = parameter (processor, id);
    return p.convertFrom0to1 (p.getDefaultValue());
}

inline juce::MemoryBlock getState (TarnelAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

inline void setState (TarnelAudioProcessor& processor, const juce::MemoryBlock& state)
{
    processor.setStateInformation (state.getData(), (int) state.getSize());
}

inline void setState (TarnelAudioProcessor& processor, const juce::String& text)
{
    processor.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
}

// Every parameter's plain value, by ID.
inline std::map<juce::String, float> parameterValues (TarnelAudioProcessor& processor)
{
    std::map<juce::String, float> values;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            values[ranged->getParameterID()] = getParameter (processor, ranged->getParameterID());
    return values;
}

// The state documents the tests hand over as text: a "PluginState" with the given
// parameters ("id" and "value" texts) and the attributes before them.
inline juce::String stateText (std::initializer_list<std::pair<const char*, const char*>> params,
                               const juce::String& rootAttributes = "version=\"1.2.3\" preset=\"Test\"")
{
    juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PluginState " + rootAttributes + "><PARAMETERS>";
    for (const auto& [id, value] : params)
        text << "<PARAM id=\"" << id << "\" value=\"" << value << "\"/>";
    return text + "</PARAMETERS></PluginState>";
}

} // namespace tarneltest
