/*
 * Redirects a target's trace output into a pipe and turns what arrives into a list of messages.
 * The constructor saves the DBG_TRACE fields it changes, and the destructor restores them. Queries
 * first call Drain, which moves text from the pipe to pending and complete lines from pending to
 * messages. Clear forgets the lines, while Take only advances the index taken.
 */
#include "tests/support/TraceCapture.h"

#include <algorithm>

TraceCapture::TraceCapture(const CRefPtr<ITraceFuncCallTarget>& target_) : target(target_)
{
    // Large enough that a test never fills it between two reads.
    CreatePipe(&read, &write, nullptr, 1 << 20);
    DBG_TRACE* record = target->GetTraceData();
    previousPipe = record->hPipe;
    previousEnabled = record->enabled;
    previousNoDebugOutput = record->noDebugOutput;
    record->hPipe = write;
    record->enabled = 1;
    record->noDebugOutput = 1;
}

TraceCapture::~TraceCapture()
{
    DBG_TRACE* record = target->GetTraceData();
    // The target must stop pointing at the pipe before the handles are closed.
    record->hPipe = previousPipe;
    record->enabled = previousEnabled;
    record->noDebugOutput = previousNoDebugOutput;
    CloseHandle(write);
    CloseHandle(read);
}

void TraceCapture::Drain()
{
    DWORD available = 0;
    // ReadFile would block on an empty pipe, so it is called only for bytes that PeekNamedPipe
    // reports.
    while (PeekNamedPipe(read, nullptr, 0, nullptr, &available, nullptr) && available >= sizeof(wchar_t)) {
        std::wstring chunk(available / sizeof(wchar_t), L'\0');
        DWORD got = 0;
        if (!ReadFile(read, chunk.data(), static_cast<DWORD>(chunk.size() * sizeof(wchar_t)), &got, nullptr))
            break;
        pending.append(chunk.data(), got / sizeof(wchar_t));
    }
    // Each line arrives with its terminating zero.
    size_t start = 0;
    for (size_t end; (end = pending.find(L'\0', start)) != std::wstring::npos; start = end + 1) {
        std::wstring line = pending.substr(start, end - start);
        // Drops everything up to the first "]: " and then leading spaces: "[7]:   ready" becomes
        // "ready".
        const size_t colon = line.find(L"]: ");
        if (colon != std::wstring::npos)
            line.erase(0, colon + 3);
        const size_t text = line.find_first_not_of(L' ');
        line.erase(0, text == std::wstring::npos ? line.size() : text);
        messages.push_back(std::move(line));
    }
    // An unfinished line stays here until a later Drain brings its zero.
    pending.erase(0, start);
}

const std::vector<std::wstring>& TraceCapture::Messages()
{
    Drain();
    return messages;
}

bool TraceCapture::Saw(const std::wstring& message)
{
    const auto& all = Messages();
    return std::find(all.begin(), all.end(), message) != all.end();
}

size_t TraceCapture::CountStartingWith(const std::wstring& prefix)
{
    const auto& all = Messages();
    return static_cast<size_t>(
        std::count_if(all.begin(), all.end(), [&](const std::wstring& m) { return m.starts_with(prefix); }));
}

void TraceCapture::Clear()
{
    // Lines still in the pipe are discarded too, instead of turning up in the next query.
    Drain();
    messages.clear();
    taken = 0;
}

std::vector<std::wstring> TraceCapture::Take()
{
    Drain();
    // With 5 messages and taken at 3, this returns the last 2; they stay in messages, so Saw still
    // finds them.
    std::vector<std::wstring> lines(messages.begin() + static_cast<std::ptrdiff_t>(taken), messages.end());
    taken = messages.size();
    return lines;
}

std::wstring TraceCapture::TakeText()
{
    std::wstring text;
    for (const std::wstring& line : Take())
        text += line;
    return text;
}
