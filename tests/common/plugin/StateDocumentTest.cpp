#include "common/plugin/StateDocument.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace
{

const std::string document = "<PluginState version=\"1.4.0\"><PARAMETERS/></PluginState>";

// The framework's binary form: magic, little-endian length, text.
std::string wrap (const std::string& text, juce::uint32 length)
{
    std::string blob = "VC2!";
    for (int shift = 0; shift < 32; shift += 8)
        blob += (char) ((length >> shift) & 0xff);
    return blob + text;
}

std::string wrap (const std::string& text)
{
    return wrap (text, (juce::uint32) text.size());
}

std::string nested (int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

struct BlobCase
{
    const char* name;
    std::string data;
    const char* rootTag; // nullptr: no element
};

TEST (StateDocument, ReadsWrappedAndPlainDocumentsAndRefusesTheRest)
{
    std::string random;
    for (int i = 0; i < 512; ++i)
        random += (char) ((i * 97 + 13) % 251);

    const BlobCase cases[] = {
        { "wrapped", wrap (document), "PluginState" },
        { "plain with header", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n" + document + "\n", "PluginState" },
        { "plain without header", document, "PluginState" },
        // The length names more bytes than follow: the bytes that are there are read.
        { "length beyond the data", wrap (document, 100000), "PluginState" },
        // The framework's reader closes what a cut text leaves open; the restore copes with the rest.
        { "cut inside the document", wrap (document).substr (0, 30), "PluginState" },
        // Even a tag cut short by the length is an element to the framework's reader.
        { "length too short", wrap (document, 5), "Plug" },
        { "cut inside the header", wrap (document).substr (0, 6), nullptr },
        { "zero length", wrap (document, 0), nullptr },
        { "negative length", wrap (document, 0x80000010u), nullptr },
        { "wrong magic", "VC3!" + wrap (document).substr (4), nullptr },
        { "header only", wrap ("", 0), nullptr },
        { "random bytes", random, nullptr },
        { "random bytes after the magic", wrap (random), nullptr },
        { "text that is not XML", "PluginState version=1.4.0", nullptr },
        { "invalid UTF-8", document.substr (0, 20) + "\xc3", nullptr },
        { "lead byte at the very end", wrap (document + "\xe2"), nullptr },
        // The text ends at the zero byte.
        { "zero byte inside the text", std::string ("<Plugin\0State/>", 15), "Plugin" },
        // Deeper than any document of ours: the recursive parser would exhaust a host thread's stack.
        { "60000 levels", wrap (nested (60000)), nullptr },
        { "33 levels", wrap (nested (33)), nullptr },
        { "32 levels", wrap (nested (32)), "a" },
        { "DOCTYPE", wrap ("<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&x;</a>"), nullptr },
        { "entity declaration after the root", "<a/><!ENTITY x \"y\">", nullptr },
        // Markup inside attribute values, comments and CDATA neither nests nor ends a tag.
        { "markup in quotes, comments and CDATA",
          "<!-- <b><b><b> --><a v=\"<b>\" w='/>'><![CDATA[<b><b>]]><?pi <b>?><c/></a>", "a" },
    };

    for (const auto& c : cases)
    {
        const auto xml = statedocument::parseBinaryOrText (c.data.data(), (int) c.data.size());
        ASSERT_EQ (xml != nullptr, c.rootTag != nullptr) << c.name;
        if (xml != nullptr)
            EXPECT_TRUE (xml->hasTagName (c.rootTag)) << c.name;
    }
}

TEST (StateDocument, BinaryReaderTakesOnlyTheWrappedForm)
{
    const auto plain = document;
    const auto wrapped = wrap (document);
    EXPECT_EQ (statedocument::parseBinary (plain.data(), (int) plain.size()), nullptr);
    EXPECT_NE (statedocument::parseBinary (wrapped.data(), (int) wrapped.size()), nullptr);
}

TEST (StateDocument, ReadsNothingWithoutDataOrSize)
{
    EXPECT_EQ (statedocument::parseBinaryOrText (nullptr, 10), nullptr);
    EXPECT_EQ (statedocument::parseBinaryOrText (document.data(), 0), nullptr);
    // A negative size would mean reading up to a zero byte the host never promised.
    EXPECT_EQ (statedocument::parseBinaryOrText (document.c_str(), -1), nullptr);
}

TEST (StateDocument, TextsOverTheCapAreRefused)
{
    const std::string padded = "<a>" + std::string (100, ' ') + "</a>";
    EXPECT_NE (statedocument::parseText (padded.data(), padded.size(), padded.size()), nullptr);
    EXPECT_EQ (statedocument::parseText (padded.data(), padded.size(), padded.size() - 1), nullptr);
}

class StateDocumentFile : public ::testing::Test
{
protected:
    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder = juce::File::createTempFile ("state-document");

    juce::File write (const juce::String& name, const std::string& bytes)
    {
        folder.createDirectory();
        auto file = folder.getChildFile (name);
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }
};

TEST_F (StateDocumentFile, ReadsARegularFileWithinTheCap)
{
    const auto file = write ("preset.xml", "<?xml version=\"1.0\"?>\r\n" + document + "\r\n");
    const auto xml = statedocument::readFile (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PluginState"));
}

TEST_F (StateDocumentFile, RefusesWhatIsNotASmallRegularFileOfOurs)
{
    const auto tooLarge = write ("large.xml", "<a>" + std::string (statedocument::maxPresetFileBytes, ' ') + "</a>");
    EXPECT_EQ (statedocument::readFile (tooLarge), nullptr);

    // An external entity would make the parser open the file it names.
    const auto secret = write ("secret.txt", "secret");
    const auto external = write ("external.xml", "<!DOCTYPE a [<!ENTITY x SYSTEM \"" + secret.getFullPathName().toStdString()
                                                     + "\">]><a>&x;</a>");
    EXPECT_EQ (statedocument::readFile (external), nullptr);

    EXPECT_EQ (statedocument::readFile (folder.getChildFile ("missing.xml")), nullptr);
    EXPECT_EQ (statedocument::readFile (folder), nullptr);

    // A FIFO with no writer would block a reader for ever.
    const auto fifo = folder.getChildFile ("fifo.xml");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (statedocument::readFile (fifo), nullptr);
}

} // namespace
