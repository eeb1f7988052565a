#include "ImpulseResponseFixtures.h"

#include "support/AllocationCounter.h"
#include "velmor/engine/IRLoadJob.h"

#include <chrono>
#include <thread>

using namespace irtest;

namespace
{

constexpr double rate = 48000.0;
constexpr auto stateQueued = EngineSwap::loading;

struct JobTest : ::testing::Test
{
    explicit JobTest (ImpulseResponse::DefaultData defaultData = ImpulseResponse::embeddedDefault())
        : response (defaultData)
    {
        response.setHostSampleRate (rate);
        response.setShaping (neutralShaping());
    }

    void runOnce()
    {
        irState = stateQueued;
        job.run();
        EXPECT_EQ (irState.load(), EngineSwap::ready);
    }

    ResponseFolder folder;
    ImpulseResponse response;
    IRFilePath irFile;
    std::atomic<EngineSwap> irState { EngineSwap::idle };
    std::atomic<int> responseChanges { 0 };
    std::vector<std::shared_ptr<const ImpulseResponse::Processed>> engineLoads;
    IRLoadJob job { response, irFile, irState, [this] { ++responseChanges; },
                    [this] (const ImpulseResponse& loaded) { engineLoads.push_back (loaded.getProcessed()); } };
};

} // namespace

TEST_F (JobTest, LoadsTheChosenFileIntoTheStandbyEngine)
{
    const auto path = folder.writeWav ("Hall.wav", numberedChannels (2, 64), rate);
    irFile.set (path);
    runOnce();
    ASSERT_EQ (engineLoads.size(), 1u);
    EXPECT_EQ (engineLoads[0]->name, "Hall");
    EXPECT_EQ (engineLoads[0]->path, path);
    expectAll (engineLoads[0]->processedR, 0.02f, "R");
    EXPECT_EQ (irFile.get(), path);
}

// An unchanged path only reshapes: the file is not read again.
TEST_F (JobTest, SamePathOnlyReshapes)
{
    const auto path = folder.writeWav ("Hall.wav", numberedChannels (1, 64), rate);
    irFile.set (path);
    runOnce();

    folder.writeWav ("Hall.wav", numberedChannels (3, 64), rate);
    auto shaping = neutralShaping();
    shaping.gain = 2.0f;
    response.setShaping (shaping);
    runOnce();
    ASSERT_EQ (engineLoads.size(), 2u);
    EXPECT_EQ (engineLoads[1]->channelCount, 1);
    expectAll (engineLoads[1]->processedL, 0.02f, "reshaped, not reloaded");
    EXPECT_EQ (engineLoads[1]->version, engineLoads[0]->version + 1);
}

// A missing file plays the default but the user's path stays (an unplugged disk must not
// cost the project its reference); further shaping changes do not retry the file.
TEST_F (JobTest, FailedFileKeepsTheUsersPath)
{
    const auto missing = folder.file ("Unplugged.wav").getFullPathName();
    irFile.set (missing);
    runOnce();
    EXPECT_EQ (engineLoads.back()->name, "Default");
    EXPECT_EQ (engineLoads.back()->path, "");
    EXPECT_EQ (irFile.get(), missing);

    folder.writeWav ("Unplugged.wav", numberedChannels (1, 64), rate);
    runOnce();
    EXPECT_EQ (engineLoads.back()->name, "Default");
    EXPECT_EQ (irFile.get(), missing);

    irFile.set ({});
    runOnce();
    EXPECT_EQ (engineLoads.back()->name, "Default");
    EXPECT_EQ (response.getRequestedPath(), "");
}

// A file chosen while a job runs is not overwritten by that job.
TEST_F (JobTest, PathChosenDuringTheJobSurvives)
{
    const auto first = folder.writeWav ("First.wav", numberedChannels (1, 64), rate);
    const auto second = folder.writeWav ("Second.wav", numberedChannels (2, 64), rate);
    irFile.set (first);
    IRLoadJob choosing { response, irFile, irState, [] {}, [&] (const ImpulseResponse&) { irFile.set (second); } };
    irState = stateQueued;
    choosing.run();
    EXPECT_EQ (irFile.get(), second);
    EXPECT_EQ (response.getProcessed()->name, "First");
}

namespace
{

const char notFlac[] = "not a flac stream";

struct BrokenDefaultJobTest : JobTest
{
    BrokenDefaultJobTest() : JobTest (ImpulseResponse::DefaultData { notFlac, sizeof (notFlac) }) {}
};

} // namespace

// A default that cannot be decoded never escapes the job: the engine gets silence and the
// state still moves on to "ready".
TEST_F (BrokenDefaultJobTest, FailingDefaultLoadsSilence)
{
    irFile.set (folder.writeWav ("Hall.wav", numberedChannels (1, 64), rate));
    runOnce();
    EXPECT_FALSE (engineLoads.back()->processedL.empty());

    irFile.set (folder.file ("Missing.wav").getFullPathName());
    EXPECT_NO_THROW (runOnce());
    EXPECT_TRUE (engineLoads.back()->processedL.empty());
    EXPECT_TRUE (engineLoads.back()->processedR.empty());
}

// The pool asks a running job to exit when the processor goes. A job asked before it read
// the file reads nothing; one asked once the response is loaded leaves the standby engine
// alone; neither reports "ready".
TEST_F (JobTest, AJobAskedToExitStopsAtItsNextStep)
{
    const auto path = folder.writeWav ("Hall.wav", numberedChannels (2, 64), rate);
    irFile.set (path);
    const auto before = response.getProcessed();
    job.signalJobShouldExit();
    irState = stateQueued;
    job.run();
    EXPECT_EQ (response.getProcessed().get(), before.get()) << "no file read";
    EXPECT_EQ (responseChanges.load(), 0);
    EXPECT_EQ (irState.load(), stateQueued);

    IRLoadJob* self = nullptr;
    IRLoadJob exiting { response, irFile, irState, [&] { self->signalJobShouldExit(); },
                        [this] (const ImpulseResponse& loaded) { engineLoads.push_back (loaded.getProcessed()); } };
    self = &exiting;
    exiting.run();
    EXPECT_TRUE (engineLoads.empty());
    EXPECT_EQ (irState.load(), stateQueued);
}

// prepareToPlay's hold keeps a queued job from running until it is released.
TEST_F (JobTest, HoldOffKeepsTheJobWaiting)
{
    irFile.set (folder.writeWav ("Hall.wav", numberedChannels (1, 64), rate));
    irState = stateQueued;
    auto hold = job.holdOff();
    std::thread pool ([this] { job.run(); });
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_EQ (irState.load(), stateQueued);
    EXPECT_TRUE (engineLoads.empty());
    hold.unlock();
    pool.join();
    EXPECT_EQ (irState.load(), EngineSwap::ready);
}

// The job, the parameter refresh, the editor and the tail length all at once: every reader
// sees whole responses. Run under ThreadSanitizer to check the hand-over.
TEST_F (JobTest, ConcurrentUseSeesWholeResponses)
{
    const juce::String paths[] = { folder.writeWav ("Mono.wav", numberedChannels (1, 300), rate),
                                   folder.writeWav ("Quad.wav", numberedChannels (4, 700), rate) };
    irFile.set (paths[0]);
    std::atomic<bool> done { false };

    std::thread refresh ([&] {
        auto shaping = neutralShaping();
        for (int i = 0; ! done; ++i)
        {
            shaping.gain = 1.0f + (float) (i % 3);
            shaping.stretch = (i % 2) * 0.25f;
            response.setShapingIfChanged (shaping, [] (const auto& a, const auto& b) { return a.size() == b.size(); });
            std::this_thread::yield();
        }
    });
    std::thread editor ([&] {
        for (int i = 0; ! done; ++i)
        {
            irFile.set (paths[i % 2]);
            const auto p = response.getProcessed();
            EXPECT_EQ (p->processedL.size(), p->processedR.size());
            if (p->trueStereo)
            {
                EXPECT_EQ (p->processedL.size(), p->processedLtoR.size());
                EXPECT_EQ (p->processedL.size(), p->processedRtoL.size());
            }
            // Nothing yet, or one of the two files at one of the two stretches: the length
            // of a stretched file is its own times 2^0.25, rounded up.
            const auto length = response.getProcessedLength();
            EXPECT_TRUE (length == 0 || length == 300 || length == 357 || length == 700 || length == 833) << length;
            std::this_thread::yield();
        }
    });

    for (int i = 0; i < 40; ++i)
        runOnce();
    done = true;
    refresh.join();
    editor.join();
    EXPECT_EQ (engineLoads.size(), 40u);
}

// The job lives in the pool and sleeps until asked: each request moves the state from idle
// to queued and is served once, however soon it follows the previous one; a request in any
// other state changes nothing. The pool ends the job when it is told to.
TEST_F (JobTest, RequestsAreServedByTheJobInThePool)
{
    irFile.set (folder.writeWav ("Hall.wav", numberedChannels (1, 64), rate));
    juce::ThreadPool pool (1);
    pool.addJob (&job, false);

    for (int reload = 0; reload < 100; ++reload)
    {
        ASSERT_TRUE (job.request()) << reload;
        EXPECT_FALSE (job.request()) << "already queued";
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (irState.load() != EngineSwap::ready && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();
        ASSERT_EQ (irState.load(), EngineSwap::ready) << "request " << reload << " never served";
        EXPECT_FALSE (job.request()) << "ready, not idle";
        irState = EngineSwap::idle;
    }
    EXPECT_EQ (engineLoads.size(), 100u);
    EXPECT_EQ (responseChanges.load(), 100);

    EXPECT_TRUE (pool.removeAllJobs (true, 5000));
    EXPECT_EQ (pool.getNumJobs(), 0);
}

// The audio thread asks for a reload while the job sleeps: the wake is a post, which takes no
// lock the sleeping (or just waking) job could hold.
TEST_F (JobTest, ARequestTakesNoLock)
{
    juce::ThreadPool pool (1);
    pool.addJob (&job, false);
    size_t locks = 0;
    {
        const allocation_test::ScopedAllocationCounter counter;
        ASSERT_TRUE (job.request());
        locks = counter.locks();
    }
    EXPECT_EQ (locks, 0u);
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (irState.load() != EngineSwap::ready && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::yield();
    EXPECT_EQ (irState.load(), EngineSwap::ready);
    EXPECT_TRUE (pool.removeAllJobs (true, 5000));
}
