/*
 * Checks how paths are judged as audio. The extension list comes in a fixed order. A path counts
 * as audio when the text after its last dot matches an entry, ignoring case. A path is loadable
 * only if it is absolute and names an existing regular file with such an extension. The browser
 * filter accepts every folder but only audio files.
 */
#include "velmor/editor/AudioFileFilter.h"
#include "velmor/engine/ImpulseResponseFixtures.h"

#include <gtest/gtest.h>

namespace
{

// On Linux the framework's basic formats are WAV, AIFF, FLAC and Ogg Vorbis, in this order.
TEST (AudioFileFilter, ExtensionsAreTheBasicFormatsOfThisPlatform)
{
    EXPECT_EQ (AudioFileFilter::getExtensions(), juce::StringArray ({ ".wav", ".bwf", ".aiff", ".aif", ".flac", ".ogg" }));
}

TEST (AudioFileFilter, ExtensionFollowsTheLastDotOfTheName)
{
    struct Case
    {
        const char* path;
        bool audio;
    };
    // Upper- and mixed-case extensions match. Only the last dot counts, so "x.txt.ogg" passes and
    // "hall.wav.txt" fails. A dot in a folder name counts for nothing, so "/irs.wav/readme" fails.
    // An empty path fails.
    const Case cases[] = {
        { "/irs/hall.wav", true },      { "/irs/hall.WAV", true },     { "/irs/plate.Flac", true },
        { "room.aif", true },           { "/irs/take.bwf", true },     { "/irs/x.txt.ogg", true },
        { "/irs/hall.mp3", false },     { "/irs/notes.txt", false },   { "/irs/hall.wav.txt", false },
        { "/irs.wav/readme", false },   { "/irs/hall", false },        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (AudioFileFilter::hasAudioExtension (c.path), c.audio) << c.path;
}

TEST (AudioFileFilter, OnlyExistingRegularAudioFilesAreLoadable)
{
    irtest::ResponseFolder folder;
    // This is the only real audio file here, and it is the one case expected to load.
    const auto wav = folder.writeWav ("hall.wav", { irtest::constant (16, 0.1f) }, 44100.0);
    folder.file ("notes.txt").replaceWithText ("not audio");
    // A directory whose name ends in ".wav" shows that the extension alone does not make a path
    // loadable.
    folder.file ("folder.wav").createDirectory();

    struct Case
    {
        juce::String path;
        bool loadable;
    };
    const Case cases[] = {
        { wav, true },
        { folder.file ("notes.txt").getFullPathName(), false },
        { folder.file ("folder.wav").getFullPathName(), false },
        { folder.file ("missing.wav").getFullPathName(), false },
        { "hall.wav", false }, // relative: it would name a file of whatever folder the host runs in
    };
    for (const auto& c : cases)
        EXPECT_EQ (AudioFileFilter::isLoadableFile (c.path), c.loadable) << c.path;
}

TEST (AudioFileFilter, ListsFoldersAndAudioFiles)
{
    const AudioFileFilter filter;
    EXPECT_EQ (filter.getDescription(), "Audio Files");
    // Folders are accepted whatever their name, so the browser can go into any of them.
    EXPECT_TRUE (filter.isDirectorySuitable (juce::File ("/irs/anything")));
    EXPECT_TRUE (filter.isFileSuitable (juce::File ("/irs/hall.AIFF")));
    EXPECT_FALSE (filter.isFileSuitable (juce::File ("/irs/notes.txt")));
}

} // namespace
