#pragma once

#include <juce_core/juce_core.h>

class TarnelAudioProcessor;

// Steps through the user's preset files and the factory presets, and renders the current
// state in the text form the preset files use. Everything here runs on the message thread.
//
// User presets are the "*.xml" files directly in the preset folder, taken in the order the
// file system lists them; they come before the factory presets when a name is looked up.
// A preset file may come from anyone: it is read as at most 1 MiB of text from a regular
// file and refused when it declares a DOCTYPE or entities.
class PresetManager
{
public:
    // Creates the folder, with missing parents, when nothing of that path exists; a folder
    // that cannot be created leaves the user preset list empty.
    PresetManager (juce::String presetFolder, TarnelAudioProcessor& processor);

    // The current state as a preset file holds it, without the project's tempo; empty when the
    // state does not read back.
    juce::String getStateAsXmlText();

    // Loads factory entry index; an index outside the table loads "-- Init --".
    void loadFactoryPreset (int index);
    void loadInitPreset();

    // Loads the preset delta places away from the one called `name` (the current preset's
    // name when empty), wrapping at either end of its list: among the user files when a
    // file's base name matches, else among the factory presets. A name found in neither, or
    // a file that does not hold a usable state, loads "-- Init --". Delta 0 reloads the preset.
    void stepPreset (juce::String name, int delta);
    void previousPreset();
    void nextPreset();

    // The user preset files in the order stepping follows, for the editor's menu to list:
    // every one of them. The temporary file of a save cut short does not end in ".xml"; one
    // that earlier versions left ("<name>_temp<hex>.xml") cannot be told from a preset a user
    // named so, and is listed too.
    juce::Array<juce::File> getUserPresetFiles() const;

    const juce::String presetFolder;

private:
    TarnelAudioProcessor& processor;
};
