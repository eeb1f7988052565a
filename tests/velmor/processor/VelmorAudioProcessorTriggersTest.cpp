#include "ProcessorTestSupport.h"
#include "support/AllocationCounter.h"

namespace
{

using namespace velmortest;

std::vector<std::pair<int, juce::MidiMessage>> controllers (const Rendered& rendered)
{
    std::vector<std::pair<int, juce::MidiMessage>> found;
    for (const auto& event : rendered.midi)
        if (event.second.isController())
            found.push_back (event);
    return found;
}

std::vector<int> noteOnSamples (const Rendered& rendered)
{
    std::vector<int> found;
    for (const auto& event : rendered.midi)
        if (event.second.isNoteOn (true))
            found.push_back (event.first);
    return found;
}

// A burst of 0.9 from `at` on, silence before: the detector fires on its first sample when
// the sensitivity is low ("sense" 0.9 gives (1 - 0.9)^2 = 0.01).
using testsupport::burst;

std::unique_ptr<VelmorAudioProcessor> audioTriggered (double sampleRate, int blockSize)
{
    auto processor = std::make_unique<VelmorAudioProcessor>();
    setParameter (*processor, "trigger", 2.0f);
    setParameter (*processor, "sense", 0.9f);
    processor->prepareToPlay (sampleRate, blockSize);
    processor->editorLink().setHitNoteOutput (61);
    return processor;
}

TEST (VelmorAudioProcessorTriggers, LevelControllerOncePerBlock)
{
    struct Case { bool bipolar; double level; int expected; };
    // round(0.25 x 127) = 32; bipolar (32 - 64) & 0x7F = 96; 0.5 -> 64 -> 0; 1 -> 127 - 64 = 63.
    // The controller sends the level the last block ended on: "min" and "max" at the level and
    // no smoothing make every sample of a first block play exactly it.
    const Case cases[] = { { false, 0.25, 32 }, { true, 0.25, 96 }, { true, 0.5, 0 }, { true, 1.0, 63 }, { true, 0.0, 64 } };
    for (const auto& c : cases)
    {
        VelmorAudioProcessor processor;
        setParameter (processor, "min", (float) c.level);
        setParameter (processor, "max", (float) c.level);
        processor.prepareToPlay (44100.0, 64);
        auto& link = processor.editorLink();
        link.setOutputController (1);
        link.setOutputControllerChannel (3);
        link.setBipolarController (c.bipolar);
        juce::AudioBuffer<float> silence (2, 64);
        silence.clear();
        render (processor, silence, 64);
        ASSERT_EQ (link.envelopeLevel(), c.level);
        const auto rendered = render (processor, silence, 64);
        const auto found = controllers (rendered);
        ASSERT_EQ (found.size(), 1u);
        EXPECT_EQ (found[0].first, 0);
        EXPECT_EQ (found[0].second.getChannel(), 4);
        EXPECT_EQ (found[0].second.getControllerNumber(), 0);
        EXPECT_EQ (found[0].second.getControllerValue(), c.expected) << c.level << " " << c.bipolar;
    }
}

TEST (VelmorAudioProcessorTriggers, HostMidiNeverPassesThrough)
{
    VelmorAudioProcessor processor;
    processor.prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> silence (2, 128);
    silence.clear();
    const juce::uint8 sysex[] = { 0x7E, 0x01 };
    const auto rendered = render (processor, silence, 64,
                                  { { 3, juce::MidiMessage::controllerEvent (1, 7, 100) },
                                    { 5, juce::MidiMessage::createSysExMessage (sysex, 2) },
                                    { 70, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } });
    EXPECT_TRUE (rendered.midi.empty());
}

struct OffsetCase
{
    float offset;
    int expectedDelay;
};

TEST (VelmorAudioProcessorTriggers, HitSampleFollowsLatencyAndOffset)
{
    // 44100 Hz: latency 177; "offset" moves the restart by trunc(offset x 4 ms) = 176 samples.
    for (const OffsetCase c : { OffsetCase { 0.0f, 177 }, OffsetCase { -1.0f, 1 }, OffsetCase { 1.0f, 353 } })
    {
        auto processor = audioTriggered (44100.0, 64);
        setParameter (*processor, "offset", c.offset);
        const auto rendered = render (*processor, burst (4096, 1000), 64);
        const auto hits = noteOnSamples (rendered);
        ASSERT_EQ (hits.size(), 1u) << c.offset;
        EXPECT_EQ (hits[0], 1000 + c.expectedDelay) << c.offset;
        EXPECT_EQ (rendered.midi.front().second.getNoteNumber(), 60);
        // Velocity: hit level 0.9 -> round(114.3) = 114.
        EXPECT_EQ (rendered.midi.front().second.getVelocity(), 114);
    }
}

TEST (VelmorAudioProcessorTriggers, MainSignalIsDelayedByTheReportedLatency)
{
    // With the host compensating the reported latency, the transient and the envelope restart
    // scheduled for it meet at the same output sample.
    auto processor = audioTriggered (44100.0, 64);
    setParameter (*processor, "drywet", 0.0f);
    processor->prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> input (2, 2048);
    input.clear();
    input.setSample (0, 1000, 0.9f);
    input.setSample (1, 1000, 0.9f);
    const auto rendered = render (*processor, input, 64);
    EXPECT_EQ (processor->getLatencySamples(), 177);
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (rendered.audio.getSample (0, i), i == 1177 ? 0.9f : 0.0f) << i;
    ASSERT_EQ (noteOnSamples (rendered).size(), 1u);
    EXPECT_EQ (noteOnSamples (rendered)[0], 1177);
}

TEST (VelmorAudioProcessorTriggers, HitNoteOffComes100msLaterWhateverTheBlockSize)
{
    for (const auto blockSize : { 512, 100, 4096 })
    {
        auto processor = audioTriggered (44100.0, blockSize);
        setParameter (*processor, "offset", -1.0f); // restart 1 sample after detection
        const auto rendered = render (*processor, burst (12000, 499), blockSize);
        int on = -1, off = -1;
        for (const auto& [sample, message] : rendered.midi)
        {
            if (message.isNoteOn (true))
                on = sample;
            else if (message.isNoteOff (false))
                off = sample;
        }
        EXPECT_EQ (on, 500) << blockSize;
        EXPECT_EQ (off, 500 + 4410) << blockSize;
    }
}

TEST (VelmorAudioProcessorTriggers, SidechainWithoutBusDetectsNothing)
{
    auto processor = std::make_unique<VelmorAudioProcessor>();
    auto layout = processor->getBusesLayout();
    layout.getChannelSet (true, 1) = juce::AudioChannelSet::disabled();
    ASSERT_TRUE (processor->setBusesLayout (layout));
    setParameter (*processor, "trigger", 2.0f);
    setParameter (*processor, "sense", 0.9f);
    processor->prepareToPlay (44100.0, 64);
    auto& link = processor->editorLink();
    link.setHitNoteOutput (61);
    link.setTriggerUsesSidechain (true);
    EXPECT_TRUE (noteOnSamples (render (*processor, burst (4096, 1000), 64)).empty());

    link.setTriggerUsesSidechain (false);
    EXPECT_EQ (noteOnSamples (render (*processor, burst (4096, 1000), 64)).size(), 1u);
}

TEST (VelmorAudioProcessorTriggers, SidechainTriggersWhenChosen)
{
    auto processor = audioTriggered (44100.0, 64);
    processor->editorLink().setTriggerUsesSidechain (true);
    juce::AudioBuffer<float> silence (2, 4096);
    silence.clear();
    const auto side = burst (4096, 2000);
    const auto rendered = render (*processor, silence, 64, {}, nullptr, &side);
    const auto hits = noteOnSamples (rendered);
    ASSERT_EQ (hits.size(), 1u);
    EXPECT_EQ (hits[0], 2177);
}

TEST (VelmorAudioProcessorTriggers, LinesAt48kHz)
{
    // The look-ahead line delays a bypassed block's input, the monitor line the monitored
    // detection signal.
    auto processor = audioTriggered (48000.0, 64);
    EXPECT_EQ (bypassedImpulseDelay (*processor, 64, 256), 192);
    EXPECT_EQ (monitoredImpulseDelay (*processor, 64), 192);
}

TEST (VelmorAudioProcessorTriggers, MonitoredDetectionSignalLeavesAfterTheLatency)
{
    auto processor = audioTriggered (44100.0, 64);
    processor->setMonitor (Monitor::audioTrigger);
    juce::AudioBuffer<float> input (2, 1024);
    input.clear();
    input.setSample (0, 100, 0.5f);
    const auto output = render (*processor, input, 64).audio;
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (output.getSample (0, i), i == 277 ? 0.5f : 0.0f) << i;
}

TEST (VelmorAudioProcessorTriggers, IgnoringHitsWhilePlayingStillSendsTheirNotes)
{
    // Rate 1 Hz: a cycle is 44100 samples; a second hit 0.2 s later is ignored for the
    // envelope but still sends its note.
    auto processor = audioTriggered (44100.0, 64);
    setParameter (*processor, "sync", 0.0f);
    setParameter (*processor, "rate", 1.0f);
    processor->editorLink().setIgnoresHitsWhilePlaying (true);
    auto input = burst (20000, 1000);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (input.getWritePointer (c) + 9820, 0.0f, 100);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (input.getWritePointer (c) + 9920, 0.9f, 200);
    const auto rendered = render (*processor, input, 64);
    const auto hits = noteOnSamples (rendered);
    ASSERT_EQ (hits.size(), 2u);
    EXPECT_EQ (hits[0], 1177);
    EXPECT_EQ (hits[1], 9920 + 177);
    // The cycle restarts at phase 0 on the first hit (sample 1177) and advances once per later sample.
    EXPECT_NEAR (processor->editorLink().envelopePhase(), (19999.0 - 1177.0) / 44100.0, 1e-7);
}

TEST (VelmorAudioProcessorTriggers, AFloodOfNotesGrowsNothingOnTheAudioThread)
{
    // 2000 note-ons in one block, four times what the note list holds: the ones beyond its
    // capacity are dropped instead of growing the list on the audio thread. The first 512 are
    // still read: note 62 (D) selects pattern 3.
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    auto& link = processor.editorLink();
    link.setPatternChannel (16);
    juce::AudioBuffer<float> buffer (4, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    for (int i = 0; i < 2000; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), i % 256);

    size_t allocations = 0;
    {
        const allocation_test::ScopedAllocationCounter counter;
        processor.processBlock (buffer, midi);
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (link.currentPatternIndex(), 2);
}

} // namespace
