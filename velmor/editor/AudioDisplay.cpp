#include "velmor/editor/AudioDisplay.h"

#include "common/controls/PostToComponent.h"
#include "velmor/editor/AudioWidget.h"
#include "velmor/engine/processor/AudioTrigger.h"
#include "velmor/engine/processor/EditorLink.h"

namespace
{
constexpr float hitDotSize = 4.0f;
} // namespace

AudioDisplay::AudioDisplay (EditorLink& editorLink, juce::AudioProcessorValueTreeState& parameters)
    : link (editorLink),
      threshold (*parameters.getRawParameterValue ("threshold"))
{
    startTimer (repaintIntervalMs);
}

void AudioDisplay::timerCallback()
{
    if (isShowing())
        repaint();
}

void AudioDisplay::resized()
{
    // The audio thread wraps its write position at this count: a panel not laid out yet is 0
    // wide, and the history holds at most displayColumnCount columns.
    postToComponent (*this, [] (AudioDisplay& display) {
        display.link.setTriggerDisplayColumns (juce::jlimit (1, EditorLink::displayColumnCount, display.getWidth()));
    });
}

void AudioDisplay::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto height = (float) h;

    g.setColour (juce::Colour (frameArgb));
    g.drawRect (getLocalBounds(), 1);

    // Read from the write position, the column being written comes first, drawn empty, and
    // the newest complete column last.
    const auto columns = juce::jmin (w, EditorLink::displayColumnCount);
    const auto position = juce::jmax (0, (int) link.triggerDisplayPosition());
    const auto& history = link.triggerDisplay();
    const juce::Colour levelColour (levelArgb), hitColour (AudioWidget::audioTriggerArgb);
    for (int i = 1; i < columns; ++i)
    {
        const auto v = history[(size_t) ((position + i) % columns)].load (std::memory_order_relaxed);
        const auto hit = v >= AudioTrigger::hitMark;
        const auto m = juce::jlimit (0.0f, 1.0f, hit ? v - AudioTrigger::hitMark : v);
        if (! (m > 0.0f))
            continue;
        const auto top = height - height * m;
        g.setColour (levelColour);
        g.drawVerticalLine (i, top, height);
        if (hit)
        {
            g.setColour (hitColour);
            g.drawVerticalLine (i, top, height);
            g.fillEllipse ((float) i - hitDotSize / 2.0f, top - hitDotSize / 2.0f, hitDotSize, hitDotSize);
        }
    }

    // Threshold 1 lies on the top edge, 0 on the bottom edge.
    if (h > 0)
    {
        const auto y = juce::jlimit (0, h - 1, (int) (height - height * threshold.load (std::memory_order_relaxed)));
        g.setColour (juce::Colour (thresholdArgb));
        g.drawHorizontalLine (y, 0.0f, (float) w);
    }
}
