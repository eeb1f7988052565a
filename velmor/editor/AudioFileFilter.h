#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Which files count as impulse responses: those whose extension one of the framework's basic
// audio formats reads, as the formats report at run time (on Linux WAV, AIFF, FLAC and Ogg),
// compared without regard to case on every platform. The drop target and the browser share
// this one rule, so a file the browser lists is one the display accepts and the other way round.
class AudioFileFilter : public juce::FileFilter
{
public:
    AudioFileFilter();

    bool isFileSuitable (const juce::File& file) const override;
    bool isDirectorySuitable (const juce::File& folder) const override;

    // The extensions with their dots (".wav", ".bwf", ...), in the formats' order.
    static const juce::StringArray& getExtensions();

    // The extension is the name from its last "." on, when that lies after the last separator.
    static bool hasAudioExtension (const juce::String& path);

    // What may reach the engine: an existing regular file with an audio extension.
    static bool isLoadableFile (const juce::String& path);
};
