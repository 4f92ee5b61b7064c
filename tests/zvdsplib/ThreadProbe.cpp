// Test DLL built from the library's entry point, process-wide objects and
// worker threads, so that a test can unload it while workers still run.
#include "zvdsplib/Thread.h"

// Starts a worker that signals `started` and then waits (at most 5 s) for
// `release`; both events belong to the caller and outlive the worker.
extern "C" __declspec(dllexport) void ZvThreadProbe_Start(HANDLE started, HANDLE release)
{
    CThread::Create([started, release](std::stop_token) {
        if (started)
            SetEvent(started);
        if (release)
            WaitForSingleObject(release, 5000);
    });
}
