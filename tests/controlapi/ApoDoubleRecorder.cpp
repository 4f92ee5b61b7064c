/*
 * Keeps one process-wide list of reported calls and one result for initialisation to return, and
 * exports the recorder so that a module loaded into this process can reach it. One mutex guards
 * both, so calls may come from several threads.
 */
#include "tests/controlapi/ApoDoubleRecorder.h"

// Found by the double in the executable that loads it.
extern "C" __declspec(dllexport) IApoDoubleHub* ZvApoDoubleHub()
{
    return &CApoDoubleRecorder::Instance();
}

CApoDoubleRecorder& CApoDoubleRecorder::Instance()
{
    static CApoDoubleRecorder recorder;
    return recorder;
}

HRESULT CApoDoubleRecorder::InitializeResult()
{
    std::lock_guard<std::mutex> guard(lock);
    return initializeResult;
}

void CApoDoubleRecorder::Record(const ApoDoubleCall& call)
{
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(call);
}

void CApoDoubleRecorder::Reset()
{
    std::lock_guard<std::mutex> guard(lock);
    calls.clear();
    initializeResult = S_OK;
}

void CApoDoubleRecorder::SetInitializeResult(HRESULT result)
{
    std::lock_guard<std::mutex> guard(lock);
    initializeResult = result;
}

std::vector<ApoDoubleCall> CApoDoubleRecorder::Calls() const
{
    std::lock_guard<std::mutex> guard(lock);
    // The copy is made while the lock is held, so later calls cannot change the caller's list.
    return calls;
}
