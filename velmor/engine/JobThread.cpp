/*
 * Forwards the thread's run to the job; stop signals the job to exit, then waits without a time
 * limit.
 */
#include "velmor/engine/JobThread.h"

JobThread::JobThread (const juce::String& name, juce::ThreadPoolJob& jobToRun) : juce::Thread (name), job (jobToRun)
{
}

JobThread::~JobThread()
{
    stop();
}

bool JobThread::start()
{
    return startThread();
}

void JobThread::stop()
{
    job.signalJobShouldExit();
    waitForThreadToExit (-1);
}

void JobThread::run()
{
    job.runJob();
}
