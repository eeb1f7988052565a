#include "velmor/engine/VelmorAudioProcessor.h"

#include "velmor/engine/PatternTexts.h"
#include "velmor/engine/StateStorage.h"

#include "common/plugin/SettingsFile.h"

#include <cmath>

namespace
{
constexpr double defaultScale = 1.0;
constexpr double minScale = 1.0;
constexpr double maxScale = 2.0;
constexpr int defaultEditorWidth = 690;
constexpr int defaultEditorHeight = 650;
// The editor's resize limits; the lowest height is the one it pins with the pattern view hidden.
constexpr int minEditorWidth = 690;
constexpr int maxEditorWidth = 1920;
constexpr int minEditorHeight = 315;
constexpr int maxEditorHeight = 1300;
constexpr int lastPointMode = (int) PointMode::HalfSine;

juce::String paintPatternKey (int index)
{
    return "paintpat" + juce::String (index);
}
} // namespace

//==============================================================================
int VelmorAudioProcessor::getNumPrograms()
{
    return numFactoryPrograms;
}

int VelmorAudioProcessor::getCurrentProgram()
{
    return juce::jmax (0, (int) currentProgram);
}

void VelmorAudioProcessor::setCurrentProgram (int index)
{
    // The host's program parameter turns a value that is not finite into an index far outside
    // the list; loading "Init" for it would replace the whole project's state.
    if (index < 0 || index >= numFactoryPrograms)
        return;
    if (index != currentProgram)
        loadProgram (index);
}

const juce::String VelmorAudioProcessor::getProgramName (int index)
{
    return getFactoryProgramName (index);
}

void VelmorAudioProcessor::changeProgramName (int, const juce::String&) {}

void VelmorAudioProcessor::loadProgram (int index)
{
    // An index the host invents loads "Init" and is reported as "Init".
    if (index < -1 || index >= numFactoryPrograms)
        index = 0;

    currentProgram = index;
    if (index == -1)
        return;

    const auto document = getFactoryProgramDocument (index);
    setStateInformation (document.data, document.size);
    currentProgram = index;
}

//==============================================================================
void VelmorAudioProcessor::saveSettings()
{
    auto* file = reopenSettingsFile (settings, "Velmor");
    if (file == nullptr)
        return;

    file->setValue ("scale", (double) uiScale);
    file->setValue ("width", editorWidth);
    file->setValue ("height", editorHeight);
    file->setValue ("irdir", irDirectory);
    for (int i = 0; i < numPaintPatterns; ++i)
        file->setValue (paintPatternKey (i), paintPointsToText (paintPatterns[(size_t) i]->getPointsCopy()));
    file->saveIfNeeded();
}

void VelmorAudioProcessor::loadSettings()
{
    auto* file = reopenSettingsFile (settings, "Velmor");
    if (file == nullptr)
        return;

    const auto scale = file->getDoubleValue ("scale", defaultScale);
    uiScale = (float) (std::isfinite (scale) ? juce::jlimit (minScale, maxScale, scale) : defaultScale);
    editorWidth = parseStoredInt (file->getValue ("width", juce::String (defaultEditorWidth)), minEditorWidth, maxEditorWidth);
    editorHeight = parseStoredInt (file->getValue ("height", juce::String (defaultEditorHeight)), minEditorHeight, maxEditorHeight);

    const auto folder = file->getValue ("irdir");
    if (folder.isNotEmpty())
    {
        irDirectory = folder;
    }
    else
    {
        const auto impulses = file->getFile().getSiblingFile ("impulses");
        if (impulses.isDirectory() || impulses.createDirectory().wasOk())
            irDirectory = impulses.getFullPathName();
    }

    auto value = [this] (const char* id) { return parameters.getRawParameterValue (id)->load(); };
    const auto tension = value ("tension"), attack = value ("tensionatk"), release = value ("tensionrel");

    for (int i = 0; i < numPaintPatterns; ++i)
    {
        const auto text = file->getValue (paintPatternKey (i));
        if (text.isEmpty())
            continue;

        auto& pattern = *paintPatterns[(size_t) i];
        pattern.clear();
        pattern.clearHistory();
        for (const auto& p : parsePaintPatternPoints (text))
            pattern.insertPoint (p.x, p.y, p.tension, juce::jlimit (0, lastPointMode, (int) p.type), true, false);
        pattern.setTension (tension, attack, release, dualTension);
        pattern.buildSegments();
    }
}
