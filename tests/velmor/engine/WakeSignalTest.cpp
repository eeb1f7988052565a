#include "SystemRefusals.h"
#include "velmor/engine/VelmorAudioProcessor.h"
#include "velmor/engine/WakeSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

namespace
{

using systemrefusals::ScopedSemInitFailure;

TEST (WakeSignal, EachPostLetsOneWaitThrough)
{
    WakeSignal signal;
    EXPECT_FALSE (signal.tryWait());
    signal.post();
    signal.post();
    EXPECT_TRUE (signal.tryWait());
    signal.wait(); // the second post, made before the wait: returns at once
    EXPECT_FALSE (signal.tryWait());
}

TEST (WakeSignal, AWaitSleepsUntilAPostFromAnotherThread)
{
    WakeSignal signal;
    std::atomic<bool> woken { false };
    std::thread sleeper ([&]
    {
        signal.wait();
        woken = true;
    });
    EXPECT_FALSE (woken.load());
    signal.post();
    sleeper.join();
    EXPECT_TRUE (woken.load());
}

// Posts from several threads at once, each let through exactly once: the waiter takes as many
// as were made, sleeping whenever it has caught up, and none is left over.
TEST (WakeSignal, PostsFromManyThreadsEachLetOneWaitThrough)
{
    constexpr int posters = 4, postsEach = 20000;
    WakeSignal signal;
    std::atomic<int> taken { 0 };
    std::thread waiter ([&]
    {
        for (int i = 0; i < posters * postsEach; ++i)
        {
            signal.wait();
            ++taken;
        }
    });
    std::vector<std::thread> threads;
    for (int p = 0; p < posters; ++p)
        threads.emplace_back ([&]
        {
            for (int i = 0; i < postsEach; ++i)
            {
                signal.post();
                if (i % 64 == 0)
                    std::this_thread::yield();
            }
        });
    for (auto& thread : threads)
        thread.join();
    waiter.join();
    EXPECT_EQ (taken.load(), posters * postsEach);
    EXPECT_FALSE (signal.tryWait());
}

// A signal asks the system for no semaphore: where the system refuses them (run out, or not
// offered), one is made as ever and wakes its waiter.
TEST (WakeSignal, IsMadeAndWakesWhereTheSystemRefusesSemaphores)
{
    for (const auto error : { ENOSPC, ENOSYS, EINVAL })
    {
        SCOPED_TRACE (error);
        ScopedSemInitFailure failure (error);
        WakeSignal signal;
        signal.post();
        EXPECT_TRUE (signal.tryWait());
        EXPECT_FALSE (signal.tryWait());
        std::thread sleeper ([&] { signal.wait(); });
        signal.post();
        sleeper.join();
        EXPECT_FALSE (signal.tryWait());
    }
}

// The processor's convolver threads and reload job sleep on wake signals. Where the system
// refuses semaphores the processor is still created (a host that creates it while scanning
// survives) and works: the tail of a response longer than one tail block comes from the
// convolver threads, and a chosen response is loaded by the reload thread.
TEST (WakeSignal, AProcessorIsCreatedAndPlaysWhereTheSystemRefusesSemaphores)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512, echoAt = 20000, length = 21504;
    auto processor = [&]
    {
        ScopedSemInitFailure failure (ENOSPC);
        return std::make_unique<VelmorAudioProcessor>();
    }();
    ASSERT_NE (processor, nullptr);
    EXPECT_EQ (processor->getName(), "Velmor");

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("velmor-wake-" + juce::String (juce::Time::currentTimeMillis()));
    folder.createDirectory();
    const auto file = folder.getChildFile ("late.wav");
    {
        // Mono: one impulse of 0.5 echoAt samples late, past the first 8192-sample tail block.
        juce::AudioBuffer<float> response (1, echoAt + 1);
        response.clear();
        response.setSample (0, echoAt, 0.5f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), rate, 1, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (response, 0, response.getNumSamples());
    }

    auto setParameter = [&] (const char* id, float plain)
    {
        auto* parameter = processor->parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    };
    setParameter ("drywet", 1.0f);
    setParameter ("irlowcut", 20.0f);
    processor->prepareToPlay (rate, blockSize);
    processor->setIRFile (file.getFullPathName());

    // The first block starts the reload on the reload thread; silence follows until the new
    // response has swapped in, then the impulse. Level 1, width 1: each side at half of 0.5.
    juce::AudioBuffer<float> block (4, blockSize);
    juce::MidiBuffer midi;
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (processor->impulseResponse().getProcessed()->name != "late" && juce::Time::getMillisecondCounter() < deadline)
    {
        block.clear();
        processor->processBlock (block, midi);
        juce::Thread::sleep (1);
    }
    ASSERT_EQ (processor->impulseResponse().getProcessed()->name, "late") << "the reload thread never loaded it";
    processor->runIRLoadJob(); // returns once the thread's reload is over
    for (int i = 0; i < 8; ++i) // past the 50 ms crossfade
    {
        block.clear();
        processor->processBlock (block, midi);
    }

    float echo = 0.0f;
    for (int start = 0; start < length; start += blockSize)
    {
        block.clear();
        if (start == 0)
            block.setSample (0, 0, 1.0f);
        processor->processBlock (block, midi);
        if (start <= echoAt && echoAt < start + blockSize)
            echo = block.getSample (0, echoAt - start);
    }
    EXPECT_NEAR (echo, 0.25f, 1e-5f);
    processor.reset();
    folder.deleteRecursively();
}

} // namespace
