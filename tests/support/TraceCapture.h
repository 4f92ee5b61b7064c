// The lines a trace record writes, caught through a pipe of the test's own
// that stands in for the record's log pipe, so that no global pipe name is
// served and tests in the same prefix see nothing of it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "zvdsplib/RefPtr.h"
#include "zvdsplib/TraceFuncCallTarget.h"

class TraceCapture {
public:
    // Enables the record and sends its lines here while this lives; keeps
    // the record's owner alive meanwhile and restores its sinks afterwards.
    explicit TraceCapture(const CRefPtr<ITraceFuncCallTarget>& target);
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    // Every message so far, without the record's prefix
    // ("name{instance}[thread]: " and the indent).
    const std::vector<std::wstring>& Messages();
    // Whether a message equal to `message` was written.
    bool Saw(const std::wstring& message);
    // How many messages written so far start with `prefix`.
    size_t CountStartingWith(const std::wstring& prefix);
    // Forgets what was collected.
    void Clear();
    // The messages written since the last Take().
    std::vector<std::wstring> Take();
    // Take() joined, one line after the other.
    std::wstring TakeText();

private:
    void Drain();

    CRefPtr<ITraceFuncCallTarget> target;
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    HANDLE previousPipe = nullptr;
    uint8_t previousEnabled = 0;
    uint8_t previousNoDebugOutput = 0;
    std::wstring pending;
    std::vector<std::wstring> messages;
    size_t taken = 0;
};
