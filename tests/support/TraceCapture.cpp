#include "tests/support/TraceCapture.h"

#include <algorithm>

TraceCapture::TraceCapture(const CRefPtr<ITraceFuncCallTarget>& target_) : target(target_)
{
    // Large enough that the writer never waits for the test to read.
    CreatePipe(&readEnd, &writeEnd, nullptr, 1 << 20);
    DBG_TRACE* record = target->GetTraceData();
    record->hPipe = writeEnd;
    record->noDebugOutput = 1;
    record->enabled = 1;
}

TraceCapture::~TraceCapture()
{
    DBG_TRACE* record = target->GetTraceData();
    record->enabled = 0;
    record->hPipe = nullptr;
    CloseHandle(writeEnd);
    CloseHandle(readEnd);
}

const std::vector<std::wstring>& TraceCapture::Messages()
{
    DWORD available = 0;
    while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        std::wstring chunk(available / sizeof(wchar_t) + 1, L'\0');
        DWORD read = 0;
        if (!ReadFile(readEnd, chunk.data(), available, &read, nullptr))
            break;
        partial.append(chunk.data(), read / sizeof(wchar_t));
    }
    // Each line arrives with its terminating zero.
    size_t end;
    while ((end = partial.find(L'\0')) != std::wstring::npos) {
        std::wstring line = partial.substr(0, end);
        partial.erase(0, end + 1);
        const size_t prefix = line.find(L"]: ");
        if (prefix != std::wstring::npos)
            line.erase(0, prefix + 3);
        const size_t text = line.find_first_not_of(L' ');
        line.erase(0, text == std::wstring::npos ? line.size() : text);
        messages.push_back(std::move(line));
    }
    return messages;
}

bool TraceCapture::Saw(const std::wstring& message)
{
    const auto& all = Messages();
    return std::find(all.begin(), all.end(), message) != all.end();
}

void TraceCapture::Clear()
{
    Messages();
    messages.clear();
}
