// What a log viewer and a person collecting logs provide: a served log pipe
// name and the log folder with files in it; and a trace record opened the
// way its owners open it.
#pragma once

#include "tests/support/ScopedPlatformSeams.h"

#include <windows.h>

#include "zvdsplib/TraceFuncCallTarget.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

// The group the trace tests open their records with; its logging key is
// theirs alone.
inline constexpr wchar_t kTestLogGroup[] = L"ZvTraceTests";
inline constexpr wchar_t kTestLoggingKey[] = L"Software\\Kestrava\\Logging\\ZvTraceTests";

std::wstring LogPipeName(int instance);

// One message-mode server instance of a log pipe name.
class LogPipeServer {
public:
    explicit LogPipeServer(int instance);
    ~LogPipeServer();
    LogPipeServer(const LogPipeServer&) = delete;
    LogPipeServer& operator=(const LogPipeServer&) = delete;

    bool IsServing() const { return pipe != INVALID_HANDLE_VALUE; }
    // True once a client has connected (at once when one already has).
    bool WaitForClient(DWORD timeoutMs);
    // One message as the bytes that arrived; nothing on time-out or when the
    // client has closed its end (LastError() then says which).
    std::optional<std::string> ReadMessage(DWORD timeoutMs);
    DWORD LastError() const { return lastError; }
    // Bytes waiting to be read.
    DWORD Pending() const;
    HANDLE Handle() const { return pipe; }

private:
    HANDLE pipe = INVALID_HANDLE_VALUE;
    HANDLE event = nullptr;
    DWORD lastError = 0;
};

// A message of a log pipe as text: the UTF-16 line without its terminator,
// or nothing when the message is not one terminated UTF-16 line.
std::optional<std::wstring> PipeLine(const std::string& message);

// c:\KestravaLogs, created for one test and removed with its files afterwards.
class LogFolder {
public:
    LogFolder();
    ~LogFolder();
    LogFolder(const LogFolder&) = delete;
    LogFolder& operator=(const LogFolder&) = delete;

    bool Created() const { return created; }
    static std::wstring PathOf(const std::wstring& name);
    bool CreateLog(const std::wstring& name, const std::string& content = {});
    std::optional<std::string> ReadLog(const std::wstring& name);
    // The number of files in the folder.
    size_t FileCount();

private:
    bool created = false;
};

// True when c:\KestravaLogs exists.
bool LogFolderExists();

// A trace target whose record is opened as its owners do: open, keep the
// result as the enabled flag, then name it.
struct OpenedTrace {
    OpenedTrace(const wchar_t* name, const wchar_t* group = kTestLogGroup);

    DBG_TRACE* operator->() const { return target->GetTraceData(); }
    DBG_TRACE* get() const { return target->GetTraceData(); }
    // The prefix of this thread's lines at the record's current indent.
    std::wstring Prefix() const;

    CRefPtr<CTraceFuncCallTarget> target;
    int openResult = 0;
};

// A record of this process traced through a log pipe that the test serves.
class PipeTracedTest : public ::testing::Test {
protected:
    void SetUp() override;
    // The next line that arrived, "<none>" after a time-out or a close, and
    // "<malformed>" for a message that is not one terminated UTF-16 line.
    std::wstring NextLine(DWORD timeoutMs = 5000);
    DBG_TRACE* Record() const { return trace->get(); }

    LogPipeServer server{7};
    std::optional<OpenedTrace> trace;
};
