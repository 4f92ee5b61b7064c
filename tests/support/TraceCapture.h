// Collects the lines one trace record writes, through an anonymous pipe in
// place of the log pipe, so a test sees the messages of the code it runs
// without serving a global pipe name.
#pragma once

#include <windows.h>

#include "zvdsplib/TraceFuncCallTarget.h"

#include <string>
#include <vector>

class TraceCapture {
public:
    // Enables the record and sends its lines here until destruction.
    explicit TraceCapture(const CRefPtr<ITraceFuncCallTarget>& target);
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    // Every message so far, without the line prefix and the indent.
    const std::vector<std::wstring>& Messages();
    // Whether a message equal to `message` was written.
    bool Saw(const std::wstring& message);
    // Forgets what was collected.
    void Clear();

private:
    CRefPtr<ITraceFuncCallTarget> target;
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    std::wstring partial;
    std::vector<std::wstring> messages;
};
