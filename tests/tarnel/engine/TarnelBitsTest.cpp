#include "tests/tarnel/TarnelTestSupport.h"

#include "common/dsp/Random15.h"
#include "tarnel/engine/FactoryPreset.h"
#include "tarnel/engine/PresetManager.h"
#include "tests/support/DigestText.h"
#include "vapella/Sha256.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

using namespace tarneltest;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int renderLength = 96000;
constexpr int burstLength = 12000;
// The diffuser's modulation and the tape wow draw from generators seeded with it.
constexpr uint32_t seed = 5;

// A fresh processor at 48 kHz in 512-sample blocks: a full-scale
// impulse, a quarter second of seeded noise at half scale, then silence, 2 s in all. The
// digest covers the left channel, then the right, as raw floats.
std::string renderDigest (TarnelAudioProcessor& processor)
{
    processor.setNonRealtime (true);
    processor.prepareToPlay (sampleRate, blockSize);
    std::vector<float> left ((size_t) renderLength), right ((size_t) renderLength);
    Random15 random (11);
    left[0] = right[0] = 1.0f;
    for (int i = 1; i < burstLength; ++i)
    {
        left[(size_t) i] = (float) random.nextUnit() - 0.5f;
        right[(size_t) i] = (float) random.nextUnit() - 0.5f;
    }
    juce::MidiBuffer midi;
    for (int start = 0; start < renderLength; start += blockSize)
    {
        float* channels[] { left.data() + start, right.data() + start };
        juce::AudioBuffer<float> block (channels, 2, std::min (blockSize, renderLength - start));
        processor.processBlock (block, midi);
    }
    left.insert (left.end(), right.begin(), right.end());
    return digestText (vapella::sha256 (reinterpret_cast<const std::uint8_t*> (left.data()), left.size() * sizeof (float)));
}

std::string tailText (double seconds)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%a", seconds);
    return text;
}

using TarnelBitsTest = TarnelTest;

// The sound and the tail told of every factory preset, as this build makes them: a change to
// the DSP that is meant to leave them alone must leave these bits alone.
TEST_F (TarnelBitsTest, FactoryPresetsRenderTheirRecordedBits)
{
    const struct
    {
        const char* digest;
        const char* tail;
    } expected[numFactoryPresets] = {
        { "ec9bd1781a10a46fb1ae5357e92286de149cc3e58da4533ef4de13c2d1f96b4d", "0x1p+2" },
        { "11cf192b11c9a0c729e04690f2634f5430453c1349962c4f8d4bd45b5a4ed1b6", "0x1.87222bf7e953dp+0" },
        { "66c1d91afcba10bbcd8d8f0d7f70de9f080477999eb483891cbb9f901e41036d", "0x1.0024d85390b4p+2" },
        { "fba1914b55922dd311eca5e4f9213a98ce0999e17ecb7ec0bcd4d142c4f89449", "0x1.1030b94108854p+3" },
        { "f80a42669b6a28dc4610aa575159120638966ea28e83b5d740970843f37e1442", "0x1.527cacc60c11p+3" },
        { "82f5d3a333192935d40f13ef847728e7496a08adda364894b025c3fafaf37d5e", "0x1.0aaea52fa19fep+4" },
        { "7d6d4dd21702aad5ea93c664aa9f467a637695d218475377e14ebdfa19a0bb61", "0x1.a2adb5d84ad9cp+3" },
        { "7f7aa5dd71d7b72f8e1792bb3893a75e81c7dfe8a740983b6c45ed7141549942", "0x1.657043a5612b6p+2" },
        { "1baa282af2069f4549388a4eb58e73f5162dc94395757a8b1065a55c47b1ed13", "0x1.c845f6f98bbbcp+2" },
        { "a922e1255e5cc28873f6b48cb9d13e6a6fa089f0097d3e7b1ca11018175a0ae6", "0x1.3524c3ad8b1b3p-3" },
        { "58d49e47f890c4ad4ba585e900cf62095503121af6c87612cec373bdc996d843", "0x1.132c1325a51dcp+3" },
        { "3c54b7164e9985a9e6af9d8fed894b265cbbcf6dbb1811d61733d86fa3b1eb67", "0x1.42c2bca590705p+1" },
        { "2888b351313a5e1e7a4697c5821f9c1b29bf0f112df3ce395a84b0338280c4c2", "0x1.ef3113a768891p+1" },
        { "97cf6ce3c26903babcbb833bfb34dedb7ab5af0a636eb585e016af6e792136ca", "0x1.9c6711a2a0decp+0" },
        { "9affebcf86369dcc79a67ada639464e0499878b3a5fca07efab95661850e3661", "0x1.ad5f366ca72d6p-4" },
        { "fd6dae75952f79996a12bcbfd47fa199ba8af1c44dc320f52cddf5c33933af56", "0x1.225b6b198c083p+2" },
        { "f151225d49bb7147e703536dccac9f1373374bbb2718f762bfe14363faed3480", "0x1.1fcf35947cc6ap+3" },
        { "c8dfacd713b6ff3339cd9483ba94f53e1a8d8302ffac736043ae1a12aa823ae0", "0x1.c1fc1411f1184p+1" },
        { "a76acde7af8bdf16e86ef21615d395d37ebed1c345a412181a80398e32cc0d42", "0x1.890f91eab5e24p+2" },
        { "f1d9a333e1dc824a3a3b15597b14bf4ca092efca1260596ac9de4079fade0697", "0x1.5db22d0e56042p-5" },
        { "567cc9ecce8b5e41a931330914442c22ab3be5a2ceef6b97da474af660538740", "0x1.813b533029833p+2" },
        { "d8fe67e999d5a55da286139820792a87e7e23953bcdd02c2480f0d3efefef162", "0x1.fc8f93bac3de7p+1" },
        { "37eda23a52c1aebd9e9aded5a1c15394b870f066673968d59e03bbf5aee23a88", "0x1.0c98aa77bc6bap-3" },
        { "7d2c02d67756118de240a619f13fd97b54c57bf573a33dead13ffe4822a1b993", "0x1.bc3e6aed7094fp-2" },
        { "2955fd998340d63ed47f3522da4ebb3cfa48e325f740a7b6652f5188f907b710", "0x1.0424807088594p+3" },
        { "c2affc91e96aa77412b775dc5ded63214fbe1f5d07ebc916edff98bf6fb788df", "0x1.2e113a4607214p-3" },
    };
    for (int index = 0; index < numFactoryPresets; ++index)
    {
        TarnelAudioProcessor processor (seed);
        processor.presetManager->loadFactoryPreset (index);
        const auto digest = renderDigest (processor);
        const auto tail = tailText (processor.getTailLengthSeconds());
        EXPECT_EQ (digest, expected[index].digest) << "preset " << index;
        EXPECT_EQ (tail, expected[index].tail) << "preset " << index;
    }
}

// Settings whose loop cannot lift a repeat above its feedback: a shifter that is fully dry or
// fully wet, one after the delay, none at all, one mixed in the loop at a feedback low enough
// that dry and shifted halves meeting in phase keep less than 0.9 of a repeat a pass (the
// normal mode at 0.23 and 0.31 s keeps 0.598 (cos + sin) = 0.846 on its shorter side); and the
// loop at twice the rate (the saturation's path in the loop), whose sound is pinned but whose
// tail is not (empty). The tail of a frequency shifter in the loop counts its shifted half as
// its guard passes it (+0.0002 dB at most), not with its low-passes' 6 % ripple, which the
// guard holds down: a fully wet one at feedback 0.8 is told 11.81 s, as the feedback alone
// says, not 15.92 s.
TEST_F (TarnelBitsTest, SettingsWhoseLoopCannotLiftRenderTheirRecordedBits)
{
    using Settings = std::vector<std::pair<const char*, float>>;
    const struct
    {
        const char* name;
        Settings settings;
        const char* digest;
        const char* tail;
    } cases[] = {
        { "loop pitch shifter +12, fully dry",
          { { "pitch_path", 0 }, { "pitch_shift", 12.0f }, { "pitch_mix", 0.0f }, { "feedback", 0.9f } },
          "ff54c646c778c61070d65714a12c38e36c74a74b90574d6db612ecee6b8d147d", "0x1.b82bb0cf87d9cp+4" },
        { "loop pitch shifter +12, fully wet",
          { { "pitch_path", 0 }, { "pitch_shift", 12.0f }, { "pitch_mix", 1.0f }, { "feedback", 0.9f } },
          "a87cf8555d4448efdd748acd4265580a96b3c276d9ec29bd7e021b171663b873", "0x1.b82bb0cf87d9cp+4" },
        { "loop frequency shifter +100 Hz, fully dry",
          { { "pitch_path", 0 }, { "shifter_mode", 1 }, { "freq_shift", 100.0f }, { "pitch_mix", 0.0f }, { "feedback", 0.85f } },
          "201c98f4cb9fb9364a353e6ece1c79b1f3f8c4d0bce8e56787060290503b4bb1", "0x1.fd7983c131d5bp+3" },
        { "loop frequency shifter -200 Hz, fully wet",
          { { "pitch_path", 0 }, { "shifter_mode", 1 }, { "freq_shift", -200.0f }, { "pitch_mix", 1.0f }, { "feedback", 0.8f } },
          "8fa0d3769043b121724f5a375c324c306d3fa78e61f1c5d39158dcad3992e382", "0x1.79ff513cc1e0ap+3" },
        { "no shift, feedback 0.9",
          { { "pitch_path", 0 }, { "pitch_mix", 0.5f }, { "feedback", 0.9f } },
          "ff54c646c778c61070d65714a12c38e36c74a74b90574d6db612ecee6b8d147d", "0x1.78p+4" },
        { "pitch shifter +7 after the delay, mix 0.5",
          { { "pitch_path", 1 }, { "pitch_shift", 7.0f }, { "pitch_mix", 0.5f }, { "feedback", 0.8f } },
          "f5a8ec3cfffac4e2f26a55186aa0a9a296b614392518f4dbdbdc29708830d0e2", "0x1.715d867c3ece3p+3" },
        { "frequency shifter +100 Hz after the delay, mix 0.5",
          { { "pitch_path", 1 }, { "shifter_mode", 1 }, { "freq_shift", 100.0f }, { "pitch_mix", 0.5f }, { "feedback", 0.85f } },
          "3f45621776bd2d7a6f7f6ae5bc4fb92b343d1f75f67b486c439d501bbbd7b279", "0x1.03ce7ceae7225p+4" },
        { "loop pitch shifter +12, mix 0.5, feedback 0.5",
          { { "pitch_path", 0 }, { "pitch_shift", 12.0f }, { "pitch_mix", 0.5f }, { "feedback", 0.5f } },
          "f203e84b51caeea054af596ac5334c7a5ccc3df476b1d1bb029b449a0ab44cb0", "0x1.18f5c28f5c28fp+3" },
        { "loop pitch shifter -12, mix 0.7, feedback -0.45",
          { { "pitch_path", 0 }, { "pitch_shift", -12.0f }, { "pitch_mix", 0.7f }, { "feedback", -0.45f } },
          "b3229f15472c4b17d86e794211bd74834514c8172c2eb59cd7f2a480177edcef", "0x1.769d0369d036ap+2" },
        { "loop frequency shifter +100 Hz, mix 0.33, feedback 0.55",
          { { "pitch_path", 0 }, { "shifter_mode", 1 }, { "freq_shift", 100.0f }, { "pitch_mix", 0.33f }, { "feedback", 0.55f } },
          "873f9460cd2d511a2919b5f195c4cc5c4a309c02afa0e1cdfff1963bbdbd40c6", "0x1.27d2f1a9fbe77p+3" },
        { "loop frequency shifter +4 Hz, mix 0.1, feedback 0.7, 1/4",
          { { "pitch_path", 0 }, { "shifter_mode", 1 }, { "freq_shift", 4.0f }, { "pitch_mix", 0.1f }, { "feedback", 0.7f }, { "rate_sync_l", 4 }, { "rate_sync_r", 4 } },
          "16f44a243505885e5070ac18ea8c1453ee1d96d0b5e228c7f279a3363d715fc1", "0x1.74ffa89e60f05p+4" },
        { "ping-pong, loop pitch shifter +7, mix 0.33, feedback 0.5",
          { { "mode", 1 }, { "pitch_path", 0 }, { "pitch_shift", 7.0f }, { "pitch_mix", 0.33f }, { "feedback", 0.5f } },
          "ea33e58ef62873ccd8a7285159d739721a07cf2a07494a3ccf9abfa981be4faf", "0x1.e6ff513cc1e0ap+2" },
        { "normal, 0.23 and 0.31 s, loop pitch shifter +7, mix 0.5, feedback 0.5",
          { { "link", 0 }, { "pitch_path", 0 }, { "pitch_shift", 7.0f }, { "pitch_mix", 0.5f }, { "feedback", 0.5f }, { "sync_l", 0 },
            { "rate_l", 0.23f }, { "sync_r", 0 }, { "rate_r", 0.31f } },
          "0039cb1a5030f5d25598765ae21d71ab352fb866ff1e763f3cdd5f523904c965", "0x1.05c28f5c28f5cp+4" },
        { "loop at twice the rate, feedback 0.9",
          { { "dist_pre_path", 1 }, { "feedback", 0.9f } },
          "ba0146415ddad64816301dd0abfc2debc08cc6b4aeeba9ebcee88003659935ea", "" },
        { "loop at twice the rate, feedback -0.9, free 0.37 s",
          { { "dist_pre_path", 1 }, { "feedback", -0.9f }, { "sync_l", 0 }, { "rate_l", 0.37f }, { "sync_r", 0 }, { "rate_r", 0.37f } },
          "d4c1792a65d0a0a85f8488e99d43bb5e0c40aa79754b87c01d2da97aae073923", "" },
        { "loop at twice the rate, saturation 0.5, loop pitch shifter +12 fully wet",
          { { "dist_pre_path", 1 }, { "dist_pre", 0.5f }, { "pitch_path", 0 }, { "pitch_shift", 12.0f }, { "feedback", 0.7f } },
          "10342eaa2b7ed4a658cc2c6dfeafb366b3014f1a36aaf8d5e49b85c735108d5c", "" },
    };
    for (const auto& c : cases)
    {
        TarnelAudioProcessor processor (seed);
        setParameter (processor, "mix", 1.0f);
        for (const auto& [id, value] : c.settings)
            setParameter (processor, id, value);
        const auto digest = renderDigest (processor);
        EXPECT_EQ (digest, c.digest) << c.name;
        if (*c.tail != 0)
            EXPECT_EQ (tailText (processor.getTailLengthSeconds()), c.tail) << c.name;
    }
}

} // namespace

