#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reading the documents our plug-ins store: host state blobs and preset files. All of it is
// untrusted input, so before any XML parser runs the text is bounded in size, checked to be
// whole UTF-8, free of DOCTYPE and entity declarations (no external files, no entity
// expansion) and no deeper than any document we write; anything else reads as nothing.
namespace statedocument
{

// More than any state we write: a Velmor state with a six-figure count of pattern points
// stays well below it.
constexpr size_t maxStateBytes = 64u * 1024u * 1024u;
// Preset files are small documents that travel between people.
constexpr size_t maxPresetFileBytes = 1024u * 1024u;
// Our documents nest a handful of levels; the parser recurses once per level.
constexpr int maxNestingDepth = 32;

// The framework's binary form: "VC2!", a 32-bit little-endian length, the UTF-8 XML text.
std::unique_ptr<juce::XmlElement> parseBinary (const void* data, int sizeInBytes);

// The binary form, or else the whole data as XML text (with or without a header).
std::unique_ptr<juce::XmlElement> parseBinaryOrText (const void* data, int sizeInBytes);

// XML text of at most maxBytes; it ends at its first zero byte.
std::unique_ptr<juce::XmlElement> parseText (const char* text, size_t numBytes, size_t maxBytes = maxStateBytes);

// A regular file of at most maxBytes, read as bytes and parsed as text (never through a
// file-based parser that could open other files named in it).
std::unique_ptr<juce::XmlElement> readFile (const juce::File& file, size_t maxBytes = maxPresetFileBytes);

// True when the text has no DOCTYPE or entity declaration and its elements nest no deeper
// than maxDepth. A text cut short is judged on what it holds.
bool isWithinLimits (const char* text, size_t numBytes, int maxDepth = maxNestingDepth);

} // namespace statedocument
