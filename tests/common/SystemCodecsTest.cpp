/*
 * Encodes four channels of sine audio as 24-bit FLAC into memory, reads them back through the
 * basic formats, and compares the reader's format, shape and every sample with the input. A second
 * test only checks that the ogg and flac extensions map to a registered format, with no round trip
 * for Ogg Vorbis.
 */
#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{

// The FLAC and Ogg Vorbis codecs come from the system libraries rather than the copies
// JUCE carries; a 24-bit FLAC round trip shows the linked decoder really works.
TEST (SystemCodecs, FlacRoundTripsTwentyFourBitAudio)
{
    constexpr int channels = 4;
    constexpr int length = 3000;
    juce::AudioBuffer<float> audio (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            audio.setSample (c, i, 0.5f * std::sin (0.01f * (float) (i * (c + 1))));

    juce::MemoryBlock encoded;
    {
        juce::FlacAudioFormat flac;
        // The writer owns the memory stream, and the block destroys the writer so that the encoder
        // finishes writing into encoded before anything reads it.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            flac.createWriterFor (new juce::MemoryOutputStream (encoded, false), 44100.0, channels, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, length));
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (encoded, false)));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->getFormatName(), "FLAC file");
    EXPECT_EQ ((int) reader->numChannels, channels);
    EXPECT_EQ ((int) reader->bitsPerSample, 24);
    ASSERT_EQ ((int) reader->lengthInSamples, length);

    juce::AudioBuffer<float> decoded (channels, length);
    // The tolerance 1 / 2^22 is two steps of 24-bit quantisation on a full scale of ±1, where one
    // step is 2^-23.
    ASSERT_TRUE (reader->read (&decoded, 0, length, 0, true, true));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            ASSERT_NEAR (decoded.getSample (c, i), audio.getSample (c, i), 1.0f / (1 << 22)) << c << ":" << i;
}

TEST (SystemCodecs, OggVorbisIsRegistered)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    EXPECT_NE (formats.findFormatForFileExtension ("ogg"), nullptr);
    EXPECT_NE (formats.findFormatForFileExtension ("flac"), nullptr);
}

} // namespace
