// The lines a trace record writes, caught through a pipe of the test's own
// that stands in for the record's log pipe, so that no global pipe name is
// served and tests in the same prefix see nothing of it.
#pragma once

#include <windows.h>

#include "zvdsplib/TraceFuncCallTarget.h"

#include <string>
#include <vector>

class TraceCapture {
public:
    // Enables the record and sends its lines here while this lives; keeps
    // the record's owner alive meanwhile.
    explicit TraceCapture(const CRefPtr<ITraceFuncCallTarget>& target);
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    // The lines written since the last call, without the record's prefix
    // ("name{instance}[thread]: " and the indent).
    std::vector<std::wstring> Take();
    // Take() joined, one line after the other.
    std::wstring TakeText();

private:
    CRefPtr<ITraceFuncCallTarget> target;
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    HANDLE previousPipe = nullptr;
    uint8_t previousEnabled = 0;
    uint8_t previousNoDebugOutput = 0;
    std::wstring pending;
};
