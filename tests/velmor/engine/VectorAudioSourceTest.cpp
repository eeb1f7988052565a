/*
 * Tests a source that copies two vectors into a JUCE buffer at each call's start and count. Its
 * read position carries over from call to call, and prepareToPlay sets it back to the beginning.
 */
#include "velmor/engine/VectorAudioSource.h"

#include <gtest/gtest.h>

// Reads left into channel 0 and right into channel 1 up to the shorter length, silence
// after it and in any further channel.
TEST (VectorAudioSource, CopiesThenYieldsSilence)
{
    const std::vector<float> left { 1, 2, 3, 4, 5 };
    const std::vector<float> right { 6, 7, 8, 9 };
    VectorAudioSource source (left, right);
    source.prepareToPlay (3, 48000.0);

    juce::AudioBuffer<float> buffer (3, 4);
    buffer.clear();
    // The 42 in the third channel checks that channels past the second are cleared over the pulled
    // range.
    buffer.setSample (2, 0, 42.0f);

    struct Pull
    {
        int start, count;
        std::array<float, 4> left, right;
    };
    // Trace: the first pull writes 1, 2, 3 and 6, 7, 8 into samples 1 to 3. The second writes 4
    // and 9, then silence past the right length of 4, and sample 3 keeps its earlier 3 and 8. The
    // third pull is all silence.
    for (const auto& pull : { Pull { 1, 3, { 0, 1, 2, 3 }, { 0, 6, 7, 8 } }, Pull { 0, 3, { 4, 0, 0, 3 }, { 9, 0, 0, 8 } },
                              Pull { 0, 4, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } } })
    {
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, pull.start, pull.count));
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (buffer.getSample (0, i), pull.left[(size_t) i]) << i;
            EXPECT_EQ (buffer.getSample (1, i), pull.right[(size_t) i]) << i;
        }
        EXPECT_EQ (buffer.getSample (2, pull.start), 0.0f);
    }

    // After prepareToPlay, reading starts again from the first sample.
    source.prepareToPlay (3, 48000.0);
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, 1));
    EXPECT_EQ (buffer.getSample (0, 0), 1.0f);
}
