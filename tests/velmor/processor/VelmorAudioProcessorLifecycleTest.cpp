#include "../engine/SystemRefusals.h"
#include "ProcessorTestSupport.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using namespace velmortest;

constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// The rounds CI runs; the soak tests (DISABLED_, run by hand with
// --gtest_also_run_disabled_tests) run 200 of each.
constexpr int rounds = 20;
constexpr int forkedRounds = 8;
constexpr int soakRounds = 200;

// A forked instance that has not finished after this long is taken as hung.
constexpr unsigned childTimeLimitSeconds = 120;

uint32_t responseVersion (VelmorAudioProcessor& processor)
{
    return processor.editorLink().response()->version;
}

// An instance as a host has it: prepared on a small response file, playing (transport
// running, a pattern switch queued), and just asked for the embedded response. Its next block
// starts the reload (TheFirstBlockAfterAChosenResponseStartsItsReload).
void prepareToReload (VelmorAudioProcessor& processor, ManualPlayHead& playHead, const juce::File& response, int seed)
{
    processor.setIRFile (response.getFullPathName());
    processor.prepareToPlay (rate, blockSize);
    playHead.playing = true;
    processor.setPlayHead (&playHead);
    setParameter (processor, "pattern", (float) (1 + seed % 12));
    setParameter (processor, "trigger", (float) (seed % 4));
    processor.setIRFile ({});
}

// One instance's life: played for a block, which starts the reload, and destroyed in the
// middle of that reload. Returns whether the reload was indeed under way at the end: its
// reshaped response not published yet.
bool liveOnce (const juce::File& response, int seed)
{
    VelmorAudioProcessor processor;
    ManualPlayHead playHead;
    prepareToReload (processor, playHead, response, seed);
    const auto versionBefore = responseVersion (processor);
    render (processor, noise (2, blockSize, seed), blockSize, {}, &playHead);
    const auto reloading = responseVersion (processor) == versionBefore;
    processor.setPlayHead (nullptr);
    return reloading;
}

void liveInThisProcess (int count)
{
    const auto response = writeImpulseFile ("lifecycle.wav", { 0, 300 }, 0.5f, rate);
    int reloading = 0;
    for (int round = 0; round < count; ++round)
        reloading += liveOnce (response, round) ? 1 : 0;
    // The embedded response takes far longer to load than a block: nearly every instance
    // goes with its reload running.
    EXPECT_GT (reloading, count / 2);
}

// The test a forked process runs, and the variable that gives it the round.
constexpr const char* oneLifeTest = "VelmorAudioProcessorLifecycle.DISABLED_OneLifeInAProcessOfItsOwn";
constexpr const char* roundVariable = "VELMOR_LIFECYCLE_ROUND";

// Each instance lives in a process of its own: a fork of this one that starts this program
// anew, so that it inherits none of this process's threads. (A fork alone keeps the
// framework's objects, the timer thread's among them, without their threads; destroying them
// waits for those threads forever.) The program runs the one test below and exits: the
// sanitizers check that exit (leaks included), and any report, crash or hang shows in its
// exit status.
void liveInForkedProcesses (int count)
{
    std::vector<std::string> arguments { "/proc/self/exe", std::string ("--gtest_filter=") + oneLifeTest,
                                         "--gtest_also_run_disabled_tests" };
    std::vector<char*> argumentPointers;
    for (auto& argument : arguments)
        argumentPointers.push_back (argument.data());
    argumentPointers.push_back (nullptr);
    const auto quiet = open ("/dev/null", O_WRONLY);
    ASSERT_GE (quiet, 0);

    int failed = 0;
    for (int round = 0; round < count; ++round)
    {
        // Made before the fork: between fork and exec the child may call only what is safe
        // in a signal handler.
        std::vector<std::string> variables { std::string (roundVariable) + "=" + std::to_string (round) };
        for (auto** variable = environ; *variable != nullptr; ++variable)
            if (std::strncmp (*variable, roundVariable, std::strlen (roundVariable)) != 0)
                variables.emplace_back (*variable);
        std::vector<char*> variablePointers;
        for (auto& variable : variables)
            variablePointers.push_back (variable.data());
        variablePointers.push_back (nullptr);

        const auto child = fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            alarm (childTimeLimitSeconds);
            dup2 (quiet, STDOUT_FILENO);
            execve (argumentPointers[0], argumentPointers.data(), variablePointers.data());
            _exit (127);
        }

        int status = 0;
        ASSERT_EQ (waitpid (child, &status, 0), child);
        if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        {
            ++failed;
            ADD_FAILURE() << "round " << round << ": "
                          << (WIFSIGNALED (status) ? "signal " + std::to_string (WTERMSIG (status))
                                                   : "exit status " + std::to_string (WEXITSTATUS (status)));
        }
    }
    close (quiet);
    EXPECT_EQ (failed, 0);
}

// A reload of seconds: a stereo response of 20 s, stretched to twice its length and given a
// decay EQ, whose spectral processing transforms every 1024 samples of it. Destroying or
// preparing the processor meanwhile must not wait for it: the reload stops at its next step.
// What one step takes (a chunk of decoding, one channel's pass of a shaping step, one
// transform) depends on the build and the machine as much as the whole reload does (a
// sanitizer makes both many times slower), so the wait is bounded by a share of the whole
// reload, measured in the same run. Waiting for the rest of the reload takes nearly all of it.
constexpr int slowResponseSeconds = 20;
constexpr double stopShareOfReload = 0.25;

struct SlowReload
{
    SlowReload()
        : small (writeImpulseFile ("lifecycle.wav", { 0, 300 }, 0.5f, rate)),
          slow (writeImpulseFile ("slow-reload.wav", { slowResponseSeconds * (int) rate / 2, slowResponseSeconds * (int) rate - 1 },
                                  0.5f, rate))
    {
        // The preparation loads the chosen response itself, as the job would.
        VelmorAudioProcessor processor;
        processor.setIRFile (slow.getFullPathName());
        makeSlow (processor);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        processor.prepareToPlay (rate, blockSize);
        reloadMs = juce::Time::getMillisecondCounterHiRes() - start;
    }

    static void makeSlow (VelmorAudioProcessor& processor)
    {
        setParameter (processor, "irstretch", 1.0f);
        setParameter (processor, "decayeq_band2_gain", 12.0f);
    }

    // A processor prepared on the small response with the slow shaping, then asked for the
    // slow one and played on (as a host does) until its reload is under way.
    std::unique_ptr<VelmorAudioProcessor> reloading() const
    {
        auto processor = std::make_unique<VelmorAudioProcessor>();
        processor->setIRFile (small.getFullPathName());
        makeSlow (*processor);
        processor->prepareToPlay (rate, blockSize);
        processor->setIRFile (slow.getFullPathName());
        const auto versionBefore = responseVersion (*processor);
        // The first block starts the reload (TheFirstBlockAfterAChosenResponseStartsItsReload).
        const auto input = noise (2, blockSize, 1);
        for (int block = 0; block < 11; ++block)
            render (*processor, input, blockSize);
        EXPECT_EQ (responseVersion (*processor), versionBefore) << "the reload is slow";
        return processor;
    }

    double allowedMs() const { return reloadMs * stopShareOfReload; }

    juce::File small, slow;
    double reloadMs = 0.0;
};

double millisecondsSince (double startMs)
{
    return juce::Time::getMillisecondCounterHiRes() - startMs;
}

TEST (VelmorAudioProcessorLifecycle, DestroyingDuringASlowReloadDoesNotWaitForIt)
{
    const SlowReload reload;
    auto processor = reload.reloading();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    processor.reset();
    EXPECT_LT (millisecondsSince (start), reload.allowedMs()) << "the whole reload takes " << reload.reloadMs << " ms";
}

TEST (VelmorAudioProcessorLifecycle, PreparingDuringASlowReloadWaitsOnlyForItsOwnLoad)
{
    // The host prepares again while the slow response loads, after the user chose the small
    // one: the preparation loads the small one itself, and the job serves later reloads.
    const SlowReload reload;
    const auto other = writeImpulseFile ("lifecycle-other.wav", { 0, 200 }, 0.5f, rate);
    auto processor = reload.reloading();

    processor->setIRFile (reload.small.getFullPathName());
    const auto start = juce::Time::getMillisecondCounterHiRes();
    processor->prepareToPlay (rate, blockSize);
    EXPECT_LT (millisecondsSince (start), reload.allowedMs()) << "the whole reload takes " << reload.reloadMs << " ms";
    EXPECT_EQ (processor->editorLink().response()->name, "lifecycle");
    // No reload is left pending: there is nothing for the job to run.
    const auto versionPrepared = responseVersion (*processor);
    processor->runIRLoadJob();
    EXPECT_EQ (responseVersion (*processor), versionPrepared);

    processor->setIRFile (other.getFullPathName());
    const auto input = noise (2, blockSize, 2);
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (processor->editorLink().response()->name != "lifecycle-other"
           && juce::Time::getMillisecondCounter() < deadline)
        render (*processor, input, blockSize);
    EXPECT_EQ (processor->editorLink().response()->name, "lifecycle-other");
}

// The instances above go in the middle of a reload because the first block after a chosen
// response starts it: after a preparation no reload or cooldown is under way. Whatever the
// trigger mode, the job then has one reload to run, and nothing before that block.
TEST (VelmorAudioProcessorLifecycle, TheFirstBlockAfterAChosenResponseStartsItsReload)
{
    const auto response = writeImpulseFile ("lifecycle.wav", { 0, 300 }, 0.5f, rate);
    for (int seed = 0; seed < 4; ++seed)
    {
        VelmorAudioProcessor processor;
        ManualPlayHead playHead;
        prepareToReload (processor, playHead, response, seed);
        const auto versionBefore = responseVersion (processor);
        processor.runIRLoadJob();
        EXPECT_EQ (responseVersion (processor), versionBefore) << seed;
        render (processor, noise (2, blockSize, seed), blockSize, {}, &playHead);
        processor.runIRLoadJob();
        EXPECT_EQ (responseVersion (processor), versionBefore + 1) << seed;
        EXPECT_NE (processor.editorLink().response()->name, "lifecycle") << seed;
        processor.setPlayHead (nullptr);
    }
}

// Where the system gives the processor none of its threads, it is still created, and still plays
// and reloads: the convolvers compute their tails on the audio thread, and a reload the audio
// thread asks for runs on the message thread (here: the requests it handles, run by hand).
TEST (VelmorAudioProcessorLifecycle, AProcessorWithoutThreadsOfItsOwnPlaysAndReloads)
{
    // An instance made first starts the framework's timer thread, which the one below then shares.
    VelmorAudioProcessor first;
    constexpr int echoAt = 20000; // past the first 8192-sample tail block
    const auto response = writeImpulseFile ("threadless.wav", { echoAt }, 0.5f, rate);
    auto processor = []
    {
        const systemrefusals::ScopedThreadStartFailure failure;
        return std::make_unique<VelmorAudioProcessor>();
    }();
    openSendPath (*processor);
    setParameter (*processor, "drywet", 1.0f);
    processor->prepareToPlay (rate, blockSize);

    processor->setIRFile (response.getFullPathName());
    juce::AudioBuffer<float> silence (2, 4096);
    silence.clear();
    render (*processor, silence, blockSize);
    EXPECT_EQ (processor->editorLink().response()->name, "Default") << "no thread ran the reload";
    processor->handlePendingRequests();
    ASSERT_EQ (processor->editorLink().response()->name, "threadless");
    render (*processor, silence, blockSize); // past the 50 ms crossfade

    // A mono response: the left impulse through the left path at level 1, width 1 (each side
    // at half level) x 0.5.
    juce::AudioBuffer<float> input (2, echoAt + blockSize);
    input.clear();
    input.setSample (0, 0, 1.0f);
    const auto output = render (*processor, input, blockSize).audio;
    EXPECT_NEAR (output.getSample (0, echoAt), 0.25f, 1e-5f);
    EXPECT_NEAR (output.getSample (1, echoAt), 0.0f, 1e-5f);
}

TEST (VelmorAudioProcessorLifecycle, InstancesDestroyedDuringAReloadInOneProcess)
{
    liveInThisProcess (rounds);
}

TEST (VelmorAudioProcessorLifecycle, InstancesDestroyedDuringAReloadInForkedProcesses)
{
    liveInForkedProcesses (forkedRounds);
    // The children's exit leaves this process's response files to the tests that follow.
    EXPECT_TRUE (responseFolder().isDirectory());
}

// The life one forked process lives (liveInForkedProcesses), with the round it was given.
TEST (VelmorAudioProcessorLifecycle, DISABLED_OneLifeInAProcessOfItsOwn)
{
    const auto* round = std::getenv (roundVariable);
    liveOnce (writeImpulseFile ("lifecycle.wav", { 0, 300 }, 0.5f, rate), round != nullptr ? std::atoi (round) : 0);
}

TEST (VelmorAudioProcessorLifecycle, DISABLED_SoakInOneProcess)
{
    liveInThisProcess (soakRounds);
}

TEST (VelmorAudioProcessorLifecycle, DISABLED_SoakInForkedProcesses)
{
    liveInForkedProcesses (soakRounds);
}

} // namespace
