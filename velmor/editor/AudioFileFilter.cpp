/*
 * Implements the impulse-response file rule: the extension list is built once from the basic
 * formats, and hasAudioExtension tests a path's last suffix against it. isLoadableFile adds the
 * engine's own check only after the name passes.
 */
#include "velmor/editor/AudioFileFilter.h"

#include "velmor/engine/ImpulseResponse.h"

#include <juce_audio_formats/juce_audio_formats.h>

AudioFileFilter::AudioFileFilter()
    : juce::FileFilter ("Audio Files")
{
}

bool AudioFileFilter::isFileSuitable (const juce::File& file) const
{
    return hasAudioExtension (file.getFullPathName());
}

bool AudioFileFilter::isDirectorySuitable (const juce::File&) const
{
    return true;
}

const juce::StringArray& AudioFileFilter::getExtensions()
{
    // Built on the first call; removeDuplicates (true) drops entries that differ only by case.
    static const juce::StringArray extensions = [] {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        juce::StringArray list;
        for (int i = 0; i < formats.getNumKnownFormats(); ++i)
            list.addArray (formats.getKnownFormat (i)->getFileExtensions());
        list.removeDuplicates (true);
        return list;
    }();
    return extensions;
}

bool AudioFileFilter::hasAudioExtension (const juce::String& path)
{
    const auto lastSeparator = path.lastIndexOfChar (juce::File::getSeparatorChar());
    const auto lastDot = path.lastIndexOfChar ('.');
    // With no dot, -1 > -1 is false; a dot inside a folder name, as in "/a.b/ir", lies before the
    // last separator and is rejected.
    return lastDot > lastSeparator && getExtensions().contains (path.substring (lastDot), true);
}

bool AudioFileFilter::isLoadableFile (const juce::String& path)
{
    return hasAudioExtension (path) && ImpulseResponse::isUsableFile (path);
}
