/*
 * Records, in arrival order, the value changes and gesture begin and end notifications that a
 * processor sends its listeners for one parameter, so a test can see what a host would be told.
 * The constructor registers with the processor and the destructor unregisters, so a log must not
 * outlive the processor it watches. Notifications for any other parameter index are dropped. Tests
 * read entries directly, count one kind, or take only the values; clear() starts a fresh record.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <vector>

namespace testsupport
{

// What the host hears about one parameter of a processor: values and gesture edges, in order.
class HostLog : private juce::AudioProcessorListener
{
public:
    enum class Kind { value, gestureBegin, gestureEnd };
    struct Entry
    {
        Kind kind;
        // Holds the new normalised value for value entries, and 0 for gesture entries.
        float value;
    };

    // The parameter's index is read once here and compared with the index of every notification.
    HostLog (juce::AudioProcessor& watched, const juce::RangedAudioParameter& parameter)
        : processor (watched), index (parameter.getParameterIndex())
    {
        processor.addListener (this);
    }

    ~HostLog() override { processor.removeListener (this); }

    void clear() { entries.clear(); }
    int count (Kind kind) const
    {
        return (int) std::count_if (entries.begin(), entries.end(), [kind] (const Entry& e) { return e.kind == kind; });
    }
    std::vector<float> values() const
    {
        std::vector<float> found;
        for (const auto& entry : entries)
            if (entry.kind == Kind::value)
                found.push_back (entry.value);
        return found;
    }

    std::vector<Entry> entries;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override
    {
        if (parameterIndex == index)
            entries.push_back ({ Kind::value, newValue });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override
    {
        if (parameterIndex == index)
            entries.push_back ({ Kind::gestureBegin, 0.0f });
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override
    {
        if (parameterIndex == index)
            entries.push_back ({ Kind::gestureEnd, 0.0f });
    }

    juce::AudioProcessor& processor;
    const int index;
};

} // namespace testsupport
