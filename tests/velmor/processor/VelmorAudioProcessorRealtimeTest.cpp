#include "ProcessorTestSupport.h"
#include "support/AllocationCounter.h"
#include "velmor/engine/PatternTexts.h"

#include <cmath>
#include <thread>

namespace
{

using namespace velmortest;
using namespace allocation_test;

constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int warmUpBlocks = 20;
constexpr int measuredBlocks = 400;

// The locks the framework takes to tell listeners of a parameter change (the parameter's
// own, the parameter tree's, the processor's). A host takes them on the audio thread for
// every automated value; the processor takes them only when it sets "reverb", "send" or
// "irtrimleft" in a refresh.
void recordParameterNotificationLocks (VelmorAudioProcessor& processor, LockSet& locks)
{
    const ScopedLockRecorder recorder (locks);
    for (auto* parameter : processor.getParameters())
    {
        const auto value = parameter->getValue();
        parameter->setValueNotifyingHost (value < 0.5f ? 1.0f : 0.0f);
        parameter->setValueNotifyingHost (value);
    }
}

// Two states of their own: other patterns, levels and sequencer cells than the processor's.
juce::MemoryBlock makeState (const juce::File& response, int seed)
{
    VelmorAudioProcessor source;
    juce::Random random (seed);
    for (auto* parameter : source.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
    source.setIRFile (response.getFullPathName());
    juce::MemoryBlock state;
    source.getStateInformation (state);

    // Every pattern of both banks with points of its own, as a saved session holds them.
    auto document = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    for (int i = 0; i < VelmorAudioProcessor::numBankPatterns; ++i)
        for (const auto* prefix : { "pattern", "sendpattern" })
        {
            std::vector<PatternPoint> points;
            for (int p = 0; p < 8; ++p)
                points.push_back ({ 0, p / 8.0, random.nextDouble(), random.nextDouble() - 0.5, random.nextInt (9), p == 3 });
            document->setAttribute (prefix + juce::String (i), pointsToText (points));
        }
    juce::AudioProcessor::copyXmlToBinary (*document, state);
    return state;
}

// What a user and a host do on the message thread while the audio runs: pattern edits and
// undo steps, sequencer sessions, shown-pattern switches, state saves and restores, another
// response file, and the processor's own timer work and posted messages.
void workOnTheMessageThread (VelmorAudioProcessor& processor, juce::Random& random, const juce::MemoryBlock states[2],
                             const juce::File responses[2], int round)
{
    processor.handlePendingRequests();
    // A VST3 host asks for the tail on its own thread while blocks run.
    const auto tail = processor.getTailLengthSeconds();
    EXPECT_TRUE (std::isfinite (tail) && tail >= 0.0) << tail;
    auto& link = processor.editorLink();
    switch (round % 6)
    {
        case 0:
        {
            auto& pattern = link.shownPattern();
            const auto before = pattern.getPointsCopy();
            if (pattern.getNumPoints() > 32)
                pattern.clear();
            pattern.insertPoint (random.nextDouble(), random.nextDouble(), 0.0, random.nextInt (9), true, random.nextBool());
            pattern.buildSegments();
            link.recordEdit (pattern, before);
            break;
        }
        case 1:
        {
            // A switch on the audio side may close the sequencer again at any time, so this
            // waits for the posted mode change to have run, not for the mode to hold.
            link.setEditModeAsync (3);
            ASSERT_TRUE (runPostedMessages());
            link.setSequencerShape (CellShape::Triangle);
            paintSequencerStep (link, random.nextInt (480));
            link.setEditModeAsync (0);
            ASSERT_TRUE (runPostedMessages());
            link.clearSequencerCells();
            break;
        }
        case 2:
            ASSERT_TRUE (showSendPattern (link, ! link.showingSend()));
            processor.applyTension();
            break;
        case 3:
        {
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            break;
        }
        case 4:
            processor.setStateInformation (states[round % 2].getData(), (int) states[round % 2].getSize());
            break;
        default:
            processor.setIRFile (responses[round % 2].getFullPathName());
            break;
    }
    // A bounded number: timers keep posting.
    for (int message = 0; message < 100 && juce::dispatchNextMessageOnSystemQueue (true); ++message)
    {
    }
}

// The lock recorder sees the mutexes, read-write locks, conditions and semaphore waits of the C
// library, not spin locks, which live in the program's own memory: the one spin lock the
// audio thread takes (the response's shaping values) is tried, never waited for, as
// VelmorAudioProcessorParameterApplication.TheRefreshNeverWaitsForTheShapingValues shows. Wakes
// of the reload job and the convolver threads are posts, which take no lock.
TEST (VelmorAudioProcessorRealtime, UnderRandomAutomationTheAudioThreadAllocatesNothingAndTakesNoLock)
{
    // Every parameter but "trigger" moves at random before every block, the way a host hands
    // automation to the audio thread; "trigger" holds each of the four modes in turn. The
    // blocks run on a thread of their own while the test thread does the message thread's work.
    const juce::File responses[] = { writeImpulseFile ("realtime-a.wav", { 10, 300, 700, 1500 }, 0.5f, rate),
                                     writeImpulseFile ("realtime-b.wav", { 40, 900 }, 0.5f, rate) };
    // A file that could not be written would leave the embedded response playing instead.
    for (const auto& response : responses)
        ASSERT_TRUE (response.existsAsFile());
    const juce::MemoryBlock states[] = { makeState (responses[0], 1), makeState (responses[1], 2) };

    for (const auto trigger : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE ("trigger " + std::to_string (trigger));
        VelmorAudioProcessor processor;
        processor.setIRFile (responses[0].getFullPathName());
        setParameter (processor, "trigger", (float) trigger);
        processor.prepareToPlay (rate, blockSize);
        auto& link = processor.editorLink();
        link.setEqPanel (1);
        link.setBandsPanelShown (true);
        link.setOutputController (5);
        link.setHitNoteOutput (40);
        link.setPatternChannel (16);
        link.setRetriggerChannel (16);

        LockSet notificationLocks, audioLocks;
        recordParameterNotificationLocks (processor, notificationLocks);
        setParameter (processor, "trigger", (float) trigger);

        ManualPlayHead playHead;
        playHead.playing = true;
        processor.setPlayHead (&playHead);

        std::atomic<bool> audioDone { false };
        size_t allocations = 0;
        std::thread audio ([&]
        {
            juce::Random random (trigger + 7);
            juce::AudioBuffer<float> buffer (4, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (4096);
            const auto& parameters = processor.getParameters();
            auto* triggerParameter = processor.parameters.getParameter ("trigger");
            for (int block = 0; block < warmUpBlocks + measuredBlocks; ++block)
            {
                for (auto* parameter : parameters)
                    if (parameter != triggerParameter && random.nextInt (3) == 0)
                        parameter->setValueNotifyingHost (random.nextFloat());
                for (int c = 0; c < 4; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (c, i, (i % 97 == 0 ? 0.9f : 0.05f) * (random.nextFloat() - 0.5f));
                midi.clear();
                if (random.nextInt (4) == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1 + random.nextInt (16), random.nextInt (128), (juce::uint8) 100),
                                   random.nextInt (blockSize));
                playHead.playing = random.nextInt (50) != 0;

                const ScopedAllocationCounter counter;
                {
                    const ScopedLockRecorder recorder (audioLocks);
                    processor.processBlock (buffer, midi);
                }
                if (block >= warmUpBlocks)
                    allocations += counter.count();
                playHead.samplePosition += blockSize;
            }
            audioDone = true;
        });

        juce::Random random (trigger + 11);
        for (int round = 0; ! audioDone; ++round)
            workOnTheMessageThread (processor, random, states, responses, round);
        audio.join();
        processor.setPlayHead (nullptr);

        EXPECT_EQ (allocations, 0u);
        ASSERT_FALSE (audioLocks.overflowed());
        int taken = 0;
        for (const auto* lock : audioLocks.addresses())
            if (! notificationLocks.contains (lock))
                ++taken;
        EXPECT_EQ (taken, 0) << "locks the audio thread took besides those of a parameter's notification";
    }
}

} // namespace
