#include "common/plugin/StateDocument.h"

#include <sys/stat.h>

#include <cstring>
#include <limits>

namespace statedocument
{
namespace
{

constexpr char binaryMagic[] = "VC2!";
constexpr size_t binaryMagicBytes = 4;
constexpr size_t binaryHeaderBytes = 8;

bool startsWith (const char* p, const char* end, const char* prefix)
{
    const auto length = std::strlen (prefix);
    return (size_t) (end - p) >= length && std::memcmp (p, prefix, length) == 0;
}

// The position just past `terminator`, or nullptr when the text ends first.
const char* skipPast (const char* p, const char* end, const char* terminator)
{
    const auto length = std::strlen (terminator);
    for (; (size_t) (end - p) >= length; ++p)
        if (std::memcmp (p, terminator, length) == 0)
            return p + length;
    return nullptr;
}

} // namespace

bool isWithinLimits (const char* text, size_t numBytes, int maxDepth)
{
    const char* p = text;
    const char* const end = text + numBytes;
    int depth = 0;

    while (p < end)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, end, "<!--"))
            p = skipPast (p + 4, end, "-->");
        else if (startsWith (p, end, "<![CDATA["))
            p = skipPast (p + 9, end, "]]>");
        else if (startsWith (p, end, "<?"))
            p = skipPast (p + 2, end, "?>");
        else if (startsWith (p, end, "<!"))
            return false; // DOCTYPE, ENTITY and their kin: none of our documents has them
        else if (startsWith (p, end, "</"))
        {
            --depth;
            p = skipPast (p + 2, end, ">");
        }
        else
        {
            // A start tag: attribute values may hold '>' and '/', so step over quotes.
            ++p;
            char quote = 0;
            bool closed = false;
            for (; p < end; ++p)
            {
                if (quote != 0)
                {
                    if (*p == quote)
                        quote = 0;
                }
                else if (*p == '"' || *p == '\'')
                {
                    quote = *p;
                }
                else if (*p == '>')
                {
                    closed = true;
                    break;
                }
            }
            if (! closed)
                break;
            if (*(p - 1) != '/' && ++depth > maxDepth)
                return false;
            ++p;
        }

        // A text cut inside a comment or tag has nothing further to nest; the parser decides
        // what to make of the rest.
        if (p == nullptr)
            break;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parseText (const char* text, size_t numBytes, size_t maxBytes)
{
    if (text == nullptr)
        return nullptr;
    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, numBytes)))
        numBytes = (size_t) (zero - text);
    // What is left must be whole UTF-8 sequences, or the decoder would read past the data.
    if (numBytes == 0 || numBytes > maxBytes || numBytes > (size_t) std::numeric_limits<int>::max()
        || ! juce::CharPointer_UTF8::isValidString (text, (int) numBytes)
        || ! isWithinLimits (text, numBytes))
        return nullptr;

    juce::XmlDocument document (juce::String::fromUTF8 (text, (int) numBytes));
    document.setEmptyTextElementsIgnored (true);
    return document.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> parseBinary (const void* data, int sizeInBytes)
{
    // A host's size is the only bound on its data: a zero-terminated reading could run past it.
    if (data == nullptr || sizeInBytes <= (int) binaryHeaderBytes)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    if (std::memcmp (bytes, binaryMagic, binaryMagicBytes) != 0)
        return nullptr;

    // The length is a signed 32-bit count in the framework's form; a negative one holds nothing.
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + binaryMagicBytes);
    if (length == 0 || length > (size_t) std::numeric_limits<int>::max())
        return nullptr;
    const auto available = (size_t) sizeInBytes - binaryHeaderBytes;
    return parseText (bytes + binaryHeaderBytes, juce::jmin (length, available));
}

std::unique_ptr<juce::XmlElement> parseBinaryOrText (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return nullptr;
    if (auto xml = parseBinary (data, sizeInBytes))
        return xml;
    // A wrapped text that does not parse falls back to reading the whole data as text.
    return parseText (static_cast<const char*> (data), (size_t) sizeInBytes);
}

std::unique_ptr<juce::XmlElement> readFile (const juce::File& file, size_t maxBytes)
{
    // Only a regular file: a FIFO or device would block or never end.
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode)
        || (size_t) info.st_size > maxBytes)
        return nullptr;

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return nullptr;

    juce::MemoryBlock bytes;
    stream.readIntoMemoryBlock (bytes, (ssize_t) maxBytes + 1);
    if (bytes.getSize() > maxBytes)
        return nullptr;
    return parseText (static_cast<const char*> (bytes.getData()), bytes.getSize(), maxBytes);
}

} // namespace statedocument
