#include "ImpulseResponseFixtures.h"

#include <VelmorBinaryData.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace irtest;

namespace
{

constexpr double rate = 44100.0; // the default's own rate: its fallbacks need no resampling
constexpr int length = 64;

struct LoadTest : ::testing::Test
{
    LoadTest()
    {
        response.setHostSampleRate (rate);
        response.setShaping (neutralShaping());
    }

    std::shared_ptr<const ImpulseResponse::Processed> load (const juce::String& path)
    {
        response.loadFile (path);
        return response.getProcessed();
    }

    static void expectDefault (const ImpulseResponse::Processed& p)
    {
        EXPECT_EQ (p.name, "Default");
        EXPECT_EQ (p.path, "");
        EXPECT_EQ (p.fileCount, 1);
        EXPECT_EQ (p.channelCount, 4);
        EXPECT_TRUE (p.trueStereo);
        EXPECT_FALSE (p.processedL.empty());
    }

    ResponseFolder folder;
    ImpulseResponse response;
};

} // namespace

TEST_F (LoadTest, EmptyPathLoadsTheEmbeddedDefault)
{
    expectDefault (*load (""));
    EXPECT_EQ (response.getRequestedPath(), "");
}

// The default is a four-channel, 24-bit FLAC at 44.1 kHz of about 2.53 s, decoded by the
// system FLAC library through the framework's reader. Its tail stays above the silence
// threshold until about 2.5 s, so the trim keeps nearly all of it.
TEST_F (LoadTest, DefaultDecodesThroughTheFlacReader)
{
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (
        new juce::MemoryInputStream (VelmorBinaryData::DefaultIR_flac, (size_t) VelmorBinaryData::DefaultIR_flacSize, false),
        true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 4u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_NEAR ((double) reader->lengthInSamples / 44100.0, 2.53, 0.005);

    response.setHostSampleRate (44100.0);
    const auto p = load ("");
    expectDefault (*p);
    EXPECT_GT (p->lengthSeconds, 2.49);
    EXPECT_LE (p->lengthSeconds, 2.53);
    EXPECT_EQ (p->processedL.size(), p->processedR.size());
    EXPECT_EQ (p->processedL.size(), p->processedLtoR.size());
    EXPECT_EQ (p->processedL.size(), p->processedRtoL.size());
}

// Channel layouts: channel c of each file holds 0.01 * (c + 1).
struct LayoutCase
{
    int fileChannels;
    int channelCount;
    bool trueStereo;
    float l, lToR, rToL, r; // expected first samples; 0 where the channel is unused
};

struct LayoutTest : LoadTest, ::testing::WithParamInterface<LayoutCase> {};

TEST_P (LayoutTest, ChannelsLandAsTheLayoutSays)
{
    const auto& c = GetParam();
    const auto p = load (folder.writeWav ("Hall.wav", numberedChannels (c.fileChannels, length), rate));
    EXPECT_EQ (p->name, "Hall");
    EXPECT_EQ (p->fileCount, 1);
    EXPECT_EQ (p->channelCount, c.channelCount);
    EXPECT_EQ (p->trueStereo, c.trueStereo);
    expectAll (p->processedL, c.l, "L");
    expectAll (p->processedR, c.r, "R");
    if (c.trueStereo)
    {
        expectAll (p->processedLtoR, c.lToR, "LtoR");
        expectAll (p->processedRtoL, c.rToL, "RtoL");
    }
}

INSTANTIATE_TEST_SUITE_P (Files, LayoutTest,
                          ::testing::Values (LayoutCase { 1, 1, false, 0.01f, 0, 0, 0.01f },
                                             LayoutCase { 2, 2, false, 0.01f, 0, 0, 0.02f },
                                             LayoutCase { 3, 1, false, 0.01f, 0, 0, 0.01f },
                                             LayoutCase { 4, 4, true, 0.01f, 0.02f, 0.03f, 0.04f },
                                             LayoutCase { 5, 4, true, 0.01f, 0.02f, 0.03f, 0.04f }));

// The kept length is one past the last sample at or above 0.001 in any channel. 0.001f is
// slightly above 0.001 in double, so a sample of exactly 0.001f stays.
TEST_F (LoadTest, TrailingSilenceIsCut)
{
    Channels channels { constant (100, 0.0009f), constant (100, 0.0009f) };
    std::fill (channels[0].begin(), channels[0].begin() + 60, 0.01f);
    channels[1][80] = 0.001f;
    const auto p = load (folder.writeWav ("Tail.wav", channels, rate));
    EXPECT_EQ (p->processedL.size(), 81u);
    EXPECT_EQ (p->processedR.size(), 81u);
    EXPECT_FLOAT_EQ (p->processedR[80], 0.001f);
}

TEST_F (LoadTest, AllSilentFileGivesEmptyChannels)
{
    // After a response of its own, so that the empty one has to replace something.
    const auto before = load (folder.writeWav ("Loud.wav", { constant (100, 0.5f) }, rate));
    const auto p = load (folder.writeWav ("Quiet.wav", { constant (100, 0.0005f) }, rate));
    EXPECT_EQ (p->name, "Quiet");
    EXPECT_TRUE (p->processedL.empty());
    EXPECT_EQ (response.getProcessedLength(), 0);
    EXPECT_EQ (p->lengthSeconds, 0.0);
    EXPECT_GT (p->version, before->version) << "a new response, which the editor draws";
}

TEST_F (LoadTest, ZeroLengthFilesLoadTheDefault)
{
    expectDefault (*load (folder.writeWav ("Empty.wav", { {} }, rate)));
    folder.file ("Nothing.wav").create();
    expectDefault (*load (folder.file ("Nothing.wav").getFullPathName()));
}

TEST_F (LoadTest, FailedLoadKeepsTheRequestedPath)
{
    const auto missing = folder.file ("Missing.wav").getFullPathName();
    expectDefault (*load (missing));
    EXPECT_EQ (response.getRequestedPath(), missing);
}

// True-stereo pairs: the left file holds L->L and L->R, the right file R->L and R->R.
struct PairCase
{
    const char* left;
    const char* right;
};

struct PairTest : LoadTest, ::testing::WithParamInterface<PairCase>
{
    void writePair (int rightLength = length, double rightRate = rate, int rightChannels = 2)
    {
        leftPath = folder.writeWav (juce::String (GetParam().left) + ".wav", numberedChannels (2, length), rate);
        Channels right { constant (rightLength, 0.03f), constant (rightLength, 0.04f) };
        right.resize ((size_t) rightChannels, constant (rightLength, 0.05f));
        rightPath = folder.writeWav (juce::String (GetParam().right) + ".wav", right, rightRate);
    }

    juce::String leftPath, rightPath;
};

TEST_P (PairTest, EitherFileLoadsThePairInTheSameOrder)
{
    writePair();
    for (const auto& chosen : { leftPath, rightPath })
    {
        const auto p = load (chosen);
        EXPECT_TRUE (p->trueStereo) << chosen;
        EXPECT_EQ (p->fileCount, 2);
        EXPECT_EQ (p->channelCount, 4);
        expectAll (p->processedL, 0.01f, "L");
        expectAll (p->processedLtoR, 0.02f, "LtoR");
        expectAll (p->processedRtoL, 0.03f, "RtoL");
        expectAll (p->processedR, 0.04f, "R");
    }

    const auto fromLeft = ImpulseResponse::loadTrueStereoPair (leftPath, length, rate);
    EXPECT_EQ (fromLeft.path, rightPath);
    EXPECT_TRUE (fromLeft.chosenIsLeft);
    const auto fromRight = ImpulseResponse::loadTrueStereoPair (rightPath, length, rate);
    EXPECT_EQ (fromRight.path, leftPath);
    EXPECT_FALSE (fromRight.chosenIsLeft);
}

TEST_P (PairTest, MismatchedPartnerIsIgnored)
{
    struct Mismatch
    {
        int length;
        double rate;
        int channels;
    };
    for (const auto& m : { Mismatch { length + 1, rate, 2 }, Mismatch { length, 48000.0, 2 }, Mismatch { length, rate, 1 },
                           Mismatch { length, rate, 3 } })
    {
        writePair (m.length, m.rate, m.channels);
        const auto p = load (leftPath);
        EXPECT_FALSE (p->trueStereo);
        EXPECT_EQ (p->fileCount, 1);
        EXPECT_EQ (p->channelCount, 2);
        EXPECT_TRUE (ImpulseResponse::loadTrueStereoPair (leftPath, length, rate).path.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P (Tokens, PairTest,
                          ::testing::Values (PairCase { "Room_L", "Room_R" }, PairCase { "LRoom", "RRoom" },
                                             PairCase { "Room_l", "Room_r" }, PairCase { "lRoom", "rRoom" },
                                             PairCase { "Room_Left", "Room_Right" }, PairCase { "LeftRoom", "RightRoom" },
                                             PairCase { "Room_LEFT", "Room_RIGHT" }, PairCase { "LEFTRoom", "RIGHTRoom" },
                                             PairCase { "room_left", "room_right" }, PairCase { "leftroom", "rightroom" }));

// Tokens count only at the start or the end of the stem, and only in their own case.
TEST_F (LoadTest, TokensInsideTheNameOrInAnotherCaseDoNotPair)
{
    struct NoPair
    {
        const char* chosen;
        const char* other;
    };
    for (const auto& c : { NoPair { "RoomL_1", "RoomR_1" }, NoPair { "Room_L", "Room_r" }, NoPair { "Room_left", "Room_Right" } })
    {
        const auto chosen = folder.writeWav (juce::String (c.chosen) + ".wav", numberedChannels (2, length), rate);
        folder.writeWav (juce::String (c.other) + ".wav", numberedChannels (2, length), rate);
        const auto p = load (chosen);
        EXPECT_FALSE (p->trueStereo) << c.chosen;
        EXPECT_EQ (p->channelCount, 2) << c.chosen;
    }
}

TEST_F (LoadTest, ReadPairedFileTriesStartThenEnd)
{
    const auto partner = folder.writeWav ("RHallL.wav", numberedChannels (2, length), rate);
    // "LHallL" starting with "L" proposes "RHallL"; ending with "L", "LHallR" (absent).
    EXPECT_EQ (ImpulseResponse::readPairedFile ("LHallL", ".wav", folder.get(), "L", "R", length, rate), partner);
    EXPECT_EQ (ImpulseResponse::readPairedFile ("LHallL", ".wav", folder.get(), "L", "R", length + 1, rate), "");
    EXPECT_EQ (ImpulseResponse::readPairedFile ("Hall", ".wav", folder.get(), "L", "R", length, rate), "");
}

// Paths from exchanged projects: only absolute paths to regular files of bounded size.
TEST_F (LoadTest, HostilePathsLoadTheDefault)
{
    const auto fifo = folder.file ("Pipe_L.wav").getFullPathName();
    ASSERT_EQ (::mkfifo (fifo.toRawUTF8(), 0600), 0);

    const auto huge = folder.file ("Huge.wav");
    huge.create();
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), ImpulseResponse::maxFileBytes + 1), 0);

    const auto real = folder.writeWav ("Real.wav", numberedChannels (1, length), rate);

    for (const auto& path : { folder.get().getFullPathName(), fifo, juce::String ("/dev/null"), juce::String ("/dev/zero"),
                              huge.getFullPathName(), juce::String ("Real.wav"), juce::String ("~/Real.wav"),
                              juce::String ("relative/Real.wav") })
    {
        EXPECT_FALSE (ImpulseResponse::isUsableFile (path)) << path;
        expectDefault (*load (path));
    }
    EXPECT_TRUE (ImpulseResponse::isUsableFile (real));
}

// A FIFO named as the partner of a pair is skipped without being opened.
TEST_F (LoadTest, FifoPartnerIsSkipped)
{
    const auto chosen = folder.writeWav ("Room_L.wav", numberedChannels (2, length), rate);
    ASSERT_EQ (::mkfifo (folder.file ("Room_R.wav").getFullPathName().toRawUTF8(), 0600), 0);
    const auto p = load (chosen);
    EXPECT_FALSE (p->trueStereo);
    EXPECT_EQ (p->channelCount, 2);
}

namespace
{

// A PCM WAV header with whatever the test claims, followed by `frames` frames of silence.
juce::String writeRawWav (const juce::File& file, int channels, int sampleRate, uint32_t claimedDataBytes, int frames)
{
    juce::MemoryOutputStream out;
    const auto bytesPerFrame = channels * 2;
    out.write ("RIFF", 4);
    out.writeInt (36 + frames * bytesPerFrame);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt (sampleRate);
    out.writeInt (sampleRate * bytesPerFrame);
    out.writeShort ((short) bytesPerFrame);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt ((int) claimedDataBytes);
    for (int i = 0; i < frames * channels; ++i)
        out.writeShort (1000);
    file.replaceWithData (out.getData(), out.getDataSize());
    return file.getFullPathName();
}

} // namespace

// Headers are not trusted: rates outside 8..768 kHz, more than eight channels or more than
// 60 s of audio fail the load (and so load the default) before anything is allocated.
TEST_F (LoadTest, HostileHeadersLoadTheDefault)
{
    struct Header
    {
        int channels;
        int sampleRate;
        uint32_t claimedBytes;
        bool accepted;
    };
    const int frames = 100;
    for (const auto& h : { Header { 1, 1, 200, false }, Header { 1, 7999, 200, false }, Header { 1, 768001, 200, false },
                           Header { 9, 48000, 1800, false }, Header { 1, 8000, 8000u * 61u * 2u, false },
                           Header { 1, 8000, 0x7fffffffu, false }, Header { 8, 8000, 1600, true },
                           Header { 1, 768000, 200, true }, Header { 1, 8000, 8000u * 59u * 2u, true } })
    {
        const auto p = load (writeRawWav (folder.file ("Header.wav"), h.channels, h.sampleRate, h.claimedBytes, frames));
        EXPECT_EQ (p->name, h.accepted ? "Header" : "Default") << h.channels << " ch, " << h.sampleRate << " Hz";
    }
}

TEST_F (LoadTest, BrokenDefaultThrowsAndLoadFileOrSilenceSilences)
{
    const char garbage[] = "not a flac stream";
    ImpulseResponse broken (ImpulseResponse::DefaultData { garbage, sizeof (garbage) });
    broken.setHostSampleRate (rate);
    EXPECT_THROW (broken.loadFile (""), std::runtime_error);
    try
    {
        broken.loadFile (folder.file ("Missing.wav").getFullPathName());
        ADD_FAILURE() << "a failing default must throw";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "Failed to load default IR");
    }

    // A file that loads first, then a failing default: nothing of the file stays audible.
    broken.loadFileOrSilence (folder.writeWav ("Hall.wav", numberedChannels (1, length), rate));
    EXPECT_EQ (broken.getProcessed()->processedL.size(), (size_t) length);
    EXPECT_NO_THROW (broken.loadFileOrSilence (""));
    EXPECT_TRUE (broken.getProcessed()->processedL.empty());
    EXPECT_EQ (broken.getProcessedLength(), 0);
}

// Non-finite samples of a float file read as silence.
TEST_F (LoadTest, NonFiniteSamplesReadAsSilence)
{
    auto channel = constant (length, 0.01f);
    channel[3] = std::numeric_limits<float>::quiet_NaN();
    channel[4] = std::numeric_limits<float>::infinity();
    const auto p = load (folder.writeWav ("Nan.wav", { channel }, rate));
    EXPECT_EQ (p->processedL[3], 0.0f);
    EXPECT_EQ (p->processedL[4], 0.0f);
    EXPECT_FLOAT_EQ (p->processedL[5], 0.01f);
}

// A load asked to stop at its k-th step, for every step it takes: decoding (three chunks of
// this file), shaping (the stretch runs in blocks). Each stops there, publishes nothing and
// leaves the raw channels to no path, so the next reload reads the file again. A reshape
// stopped at any of its steps publishes nothing either and keeps the loaded file.
TEST_F (LoadTest, ALoadOrReshapeStoppedAtAnyStepPublishesNothing)
{
    const auto first = folder.writeWav ("First.wav", numberedChannels (1, length), rate);
    const auto second = folder.writeWav ("Second.wav", numberedChannels (2, 150000), rate);
    auto shaping = neutralShaping();
    shaping.stretch = 0.5f;
    response.setShaping (shaping);
    load (first);
    const auto before = response.getProcessed();

    int steps = 0;
    const ImpulseResponse::StopCheck counting = [&] { ++steps; return false; };
    ImpulseResponse counted;
    counted.setHostSampleRate (rate);
    counted.setShaping (shaping);
    counted.loadFile (second, counting);
    ASSERT_GT (steps, 3 + 10) << "three chunks of decoding, more blocks of stretching";

    for (int k = 1; k <= steps; ++k)
    {
        int asked = 0;
        const ImpulseResponse::StopCheck stopAtK = [&] { return ++asked == k; };
        EXPECT_FALSE (response.loadFileOrSilence (second, stopAtK)) << k;
        EXPECT_EQ (response.getProcessed().get(), before.get()) << k;
        EXPECT_FALSE (response.hasLoaded (second)) << k;
        EXPECT_FALSE (response.hasLoaded (first)) << k;
    }
    EXPECT_TRUE (response.loadFile (second));
    EXPECT_TRUE (response.hasLoaded (second));
    const auto loaded = response.getProcessed();
    EXPECT_EQ (loaded->name, "Second");

    for (int k = 1;; ++k)
    {
        int asked = 0;
        const ImpulseResponse::StopCheck stopAtK = [&] { return ++asked == k; };
        if (! response.reshape (stopAtK))
        {
            EXPECT_EQ (response.getProcessed().get(), loaded.get()) << k;
            EXPECT_TRUE (response.hasLoaded (second)) << k;
            continue;
        }
        EXPECT_GT (k, 10) << "the reshape ran to the end only past its last step";
        EXPECT_EQ (response.getProcessed()->version, loaded->version + 1);
        EXPECT_EQ (response.getProcessed()->processedL, loaded->processedL);
        break;
    }
}
