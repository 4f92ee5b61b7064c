/*
 * Gives tests a message-mode pipe server, a log directory at a fixed path, and trace records that
 * are already open. Connects and reads on the pipe are overlapped and share one event, so one
 * operation at a time may be in flight, and each method completes or cancels its own before it
 * returns. A line travels from ReadMessage as raw bytes through PipeLine, which checks and
 * converts it, to NextLine, which turns either failure into a marker string. The folder functions
 * share their state through the disk, not through the object.
 */
#include "tests/zvdsplib/LogSinkFixtures.h"

#include <cstring>

namespace {
constexpr wchar_t kLogFolder[] = L"c:\\KestravaLogs";
constexpr DWORD kPipeBuffer = 64 * 1024;
}

std::wstring LogPipeName(int instance)
{
    return L"\\\\.\\pipe\\{68327F92-4C65-4484-860D-DA80B61FCDBA}.Kestrava_Log_" + std::to_wstring(instance);
}

LogPipeServer::LogPipeServer(int instance)
{
    // At most one instance of the name may exist, so a second server with the same number gets
    // INVALID_HANDLE_VALUE while the first one lives. The overlapped flag is what lets the later
    // waits have a time limit.
    pipe = CreateNamedPipeW(LogPipeName(instance).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, kPipeBuffer, kPipeBuffer, 0,
                            nullptr);
    event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

LogPipeServer::~LogPipeServer()
{
    if (pipe != INVALID_HANDLE_VALUE) {
        CancelIo(pipe);
        CloseHandle(pipe);
    }
    if (event)
        CloseHandle(event);
}

bool LogPipeServer::WaitForClient(DWORD timeoutMs)
{
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    ResetEvent(event);
    if (ConnectNamedPipe(pipe, &overlapped))
        return true;
    lastError = GetLastError();
    // A client that connected between the creation of the pipe and this call makes
    // ConnectNamedPipe fail with this code, yet the connection is ready to use.
    if (lastError == ERROR_PIPE_CONNECTED)
        return true;
    if (lastError != ERROR_IO_PENDING)
        return false;
    DWORD ignored = 0;
    if (WaitForSingleObject(event, timeoutMs) == WAIT_OBJECT_0)
        return GetOverlappedResult(pipe, &overlapped, &ignored, FALSE) != FALSE;
    CancelIo(pipe);
    // Waits for the cancelled operation to end, because the system may write to the OVERLAPPED on
    // this stack frame until then.
    GetOverlappedResult(pipe, &overlapped, &ignored, TRUE);
    lastError = WAIT_TIMEOUT;
    return false;
}

std::optional<std::string> LogPipeServer::ReadMessage(DWORD timeoutMs)
{
    // Room for 196608 bytes. A longer message ends the read with ERROR_MORE_DATA, which gives no
    // result.
    std::string buffer(3 * kPipeBuffer, '\0');
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    ResetEvent(event);
    DWORD read = 0;
    if (!ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &read, &overlapped)) {
        lastError = GetLastError();
        if (lastError != ERROR_IO_PENDING)
            return std::nullopt;
        if (WaitForSingleObject(event, timeoutMs) != WAIT_OBJECT_0) {
            CancelIo(pipe);
            // The cancelled read must have ended before buffer and overlapped go out of scope. The
            // error is set afterwards so that callers see a time-out and not the earlier
            // ERROR_IO_PENDING.
            GetOverlappedResult(pipe, &overlapped, &read, TRUE);
            lastError = WAIT_TIMEOUT;
            return std::nullopt;
        }
        if (!GetOverlappedResult(pipe, &overlapped, &read, FALSE)) {
            lastError = GetLastError();
            return std::nullopt;
        }
    }
    buffer.resize(read);
    return buffer;
}

DWORD LogPipeServer::Pending() const
{
    DWORD available = 0;
    PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr);
    return available;
}

std::optional<std::wstring> PipeLine(const std::string& message)
{
    // Rejects an empty message and an odd byte count such as 5; it also guarantees the one
    // character that back() needs.
    if (message.size() < sizeof(wchar_t) || message.size() % sizeof(wchar_t) != 0)
        return std::nullopt;
    std::wstring text(message.size() / sizeof(wchar_t), L'\0');
    memcpy(text.data(), message.data(), message.size());
    if (text.back() != L'\0')
        return std::nullopt;
    text.pop_back();
    // With the final terminator gone, another null means that several strings came in one message,
    // as in "a\0b\0".
    if (text.find(L'\0') != std::wstring::npos)
        return std::nullopt;
    return text;
}

bool LogFolderExists()
{
    const DWORD attributes = GetFileAttributesW(kLogFolder);
    // INVALID_FILE_ATTRIBUTES has all bits set, so the directory bit alone would also match a
    // missing path.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

LogFolder::LogFolder()
{
    created = CreateDirectoryW(kLogFolder, nullptr) != FALSE;
}

LogFolder::~LogFolder()
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((std::wstring(kLogFolder) + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // Skips "." and ".." along with real subdirectories. RemoveDirectoryW only removes an
            // empty directory, so a subdirectory would keep the folder in place.
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileW(PathOf(found.cFileName).c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(kLogFolder);
}

std::wstring LogFolder::PathOf(const std::wstring& name)
{
    return std::wstring(kLogFolder) + L"\\" + name;
}

bool LogFolder::CreateLog(const std::wstring& name, const std::string& content)
{
    HANDLE file = CreateFileW(PathOf(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // Empty content needs no write; otherwise a short write counts as failure, though the file
    // stays on disk.
    const bool ok = content.empty() ||
                    (WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
                     written == content.size());
    CloseHandle(file);
    return ok;
}

std::optional<std::string> LogFolder::ReadLog(const std::wstring& name)
{
    // Sharing write access lets a log be read while its writer still has it open.
    HANDLE file = CreateFileW(PathOf(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string content;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read > 0)
        content.append(chunk, read);
    CloseHandle(file);
    return content;
}

size_t LogFolder::FileCount()
{
    size_t count = 0;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((std::wstring(kLogFolder) + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                ++count;
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    return count;
}

OpenedTrace::OpenedTrace(const wchar_t* name, const wchar_t* group) : target(MakeRef<CTraceFuncCallTarget>())
{
    DBG_TRACE* record = target->GetTraceData();
    openResult = DBG_TRACE_Open(record, group, name);
    record->enabled = openResult != 0;
    DBG_TRACE_SetName(record, name);
}

std::wstring OpenedTrace::Prefix() const
{
    // For a record named PipeTrace with instance 7 on thread 1234 this gives "PipeTrace{7}[1234]:
    // " and then the indent. The id is the caller's, so call it on the thread that writes the
    // line.
    const DBG_TRACE* record = get();
    return std::wstring(record->name) + L"{" + std::to_wstring(record->instanceID) + L"}[" +
           std::to_wstring(GetCurrentThreadId()) + L"]: " + record->indentTextW;
}

void PipeTracedTest::SetUp()
{
    // The server member exists before SetUp runs, so the pipe is there when the record opens. The
    // client may have connected by the time of the wait, which WaitForClient accepts.
    ASSERT_TRUE(server.IsServing()) << GetLastError();
    trace.emplace(L"PipeTrace");
    ASSERT_EQ(trace->openResult, 1);
    ASSERT_TRUE(server.WaitForClient(5000));
}

std::wstring PipeTracedTest::NextLine(DWORD timeoutMs)
{
    auto message = server.ReadMessage(timeoutMs);
    if (!message)
        return L"<none>";
    auto line = PipeLine(*message);
    return line ? *line : L"<malformed>";
}
