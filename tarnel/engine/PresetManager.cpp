/*
 * Keeps no preset list of its own: it reads the folder anew on each lookup and loads everything
 * through the processor, factory entries as their stored bytes and user files as parsed documents.
 * Stepping searches user files before factory entries, and any failure or unknown name ends on
 * factory entry 0.
 */
#include "tarnel/engine/PresetManager.h"

#include "tarnel/engine/FactoryPreset.h"
#include "tarnel/engine/TarnelAudioProcessor.h"

#include "common/plugin/StateDocument.h"

namespace
{

// Past either end of a list of `count` entries the step lands on the other end.
int wrapIndex (int index, int count)
{
    // With count 5, 5 becomes 0 and -1 becomes 4; other values pass unchanged.
    if (index >= count)
        return 0;
    if (index < 0)
        return count - 1;
    return index;
}

} // namespace

PresetManager::PresetManager (juce::String folder, TarnelAudioProcessor& owner)
    : presetFolder (std::move (folder)), processor (owner)
{
    const juce::File directory (presetFolder);
    if (! directory.exists())
        directory.createDirectory();
}

juce::String PresetManager::getStateAsXmlText()
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // The tempo attribute can only be dropped from the parsed document, so the binary state is
    // parsed first.
    const auto document = statedocument::parseBinary (state.getData(), (int) state.getSize());
    if (document == nullptr)
        return {};
    document->removeAttribute (TarnelAudioProcessor::tempoAttribute);
    return document->toString();
}

void PresetManager::loadFactoryPreset (int index)
{
    // Entry 0 doubles as the init preset, so a bad index and loadInitPreset give the same state.
    if (index < 0 || index >= numFactoryPresets)
        index = 0;
    const auto& preset = getFactoryPresets()[(size_t) index];
    processor.setStateInformation (preset.document, preset.size);
}

void PresetManager::loadInitPreset()
{
    loadFactoryPreset (0);
}

void PresetManager::stepPreset (juce::String name, int delta)
{
    if (name.isEmpty())
        name = processor.currentPresetName;

    // A user file that shares a factory preset's name shadows it. With three files and a match at
    // i = 2, delta 1 loads wrapIndex (3, 3) = 0, the first file.
    const auto files = getUserPresetFiles();
    for (int i = 0; i < files.size(); ++i)
    {
        if (files.getReference (i).getFileNameWithoutExtension() != name)
            continue;

        const auto document = statedocument::readFile (files.getReference (wrapIndex (i + delta, files.size())));
        if (document == nullptr || ! processor.loadStateDocument (*document))
            loadInitPreset();
        return;
    }

    const auto& presets = getFactoryPresets();
    for (int i = 0; i < numFactoryPresets; ++i)
    {
        if (presets[(size_t) i].name == name)
        {
            loadFactoryPreset (wrapIndex (i + delta, numFactoryPresets));
            return;
        }
    }

    loadInitPreset();
}

void PresetManager::previousPreset()
{
    stepPreset ({}, -1);
}

void PresetManager::nextPreset()
{
    stepPreset ({}, 1);
}

juce::Array<juce::File> PresetManager::getUserPresetFiles() const
{
    return juce::File (presetFolder).findChildFiles (juce::File::findFiles, false, "*.xml");
}
