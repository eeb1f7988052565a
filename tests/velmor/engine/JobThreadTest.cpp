#include "velmor/engine/JobThread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{

// Runs until asked to exit, then takes its time to finish what it was writing.
struct SlowToEndJob : juce::ThreadPoolJob
{
    explicit SlowToEndJob (int endingMs) : juce::ThreadPoolJob ("slow"), endingMs (endingMs) {}

    JobStatus runJob() override
    {
        started = true;
        while (! shouldExit())
            juce::Thread::sleep (1);
        juce::Thread::sleep (endingMs);
        ended = true;
        return jobHasFinished;
    }

    const int endingMs;
    std::atomic<bool> started { false }, ended { false };
};

bool waitForStart (const SlowToEndJob& job)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (! job.started && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);
    return job.started;
}

// Stopping returns only once the job has ended, however long it takes: well beyond the half
// second after which a pool would stop its thread by force. The destructor stops the same way,
// and a thread stopped already stops again at once.
TEST (JobThread, StoppingWaitsForTheJobToEnd)
{
    for (const int endingMs : { 0, 700 })
    {
        SlowToEndJob job (endingMs);
        JobThread thread ("slow", job);
        EXPECT_FALSE (job.started) << "started before start()";
        thread.start();
        ASSERT_TRUE (waitForStart (job)) << endingMs;
        EXPECT_FALSE (job.ended) << endingMs;
        thread.stop();
        EXPECT_TRUE (job.ended) << endingMs;
        EXPECT_TRUE (job.shouldExit()) << endingMs;
    }

    SlowToEndJob job (700);
    {
        JobThread thread ("slow", job);
        thread.start();
        ASSERT_TRUE (waitForStart (job));
    }
    EXPECT_TRUE (job.ended);
}

} // namespace
