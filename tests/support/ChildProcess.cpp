/*
 * Starts the running executable again in a given role and lets the two processes signal each other
 * through named events. Start keeps the process handle, and Wait, Kill and the destructor work on
 * it; before a successful Start, Wait gives -1 and the others do nothing.
 */
#include "tests/support/ChildProcess.h"

#include <objbase.h>

namespace {
// One word in quotes as the child's command-line parser splits it: the
// backslashes before the closing quote are doubled, or they would escape it
// (the words hold no quotes of their own).
std::wstring Quoted(const std::wstring& word)
{
    const size_t last = word.find_last_not_of(L'\\');
    const size_t trailing = word.size() - (last == std::wstring::npos ? 0 : last + 1);
    return L"\"" + word + std::wstring(trailing, L'\\') + L"\"";
}
}

ChildProcess::~ChildProcess()
{
    if (process) {
        // A zero time-out only asks whether the child still runs. Code 98 tells this ending from
        // Kill's 97.
        if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT)
            TerminateProcess(process, 98);
        CloseHandle(process);
    }
}

bool ChildProcess::Start(const std::wstring& role, const std::vector<std::wstring>& args)
{
    wchar_t exe[MAX_PATH];
    if (!GetModuleFileNameW(nullptr, exe, MAX_PATH))
        return false;
    std::wstring cmd = L"\"" + std::wstring(exe) + L"\" --zv-role=" + role;
    for (const auto& a : args)
        cmd += L" " + Quoted(a);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer.
    if (!CreateProcessW(exe, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    process = pi.hProcess;
    return true;
}

int ChildProcess::Wait(DWORD timeoutMs)
{
    if (!process || WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return static_cast<int>(code);
}

void ChildProcess::Kill()
{
    if (process)
        TerminateProcess(process, 97);
}

NamedEvent::NamedEvent(const std::wstring& name)
{
    // Manual reset and initially unset: once set it stays so, and a Wait that begins after Set
    // still succeeds.
    event = CreateEventW(nullptr, TRUE, FALSE, (L"Local\\" + name).c_str());
}

NamedEvent::~NamedEvent()
{
    if (event)
        CloseHandle(event);
}

void NamedEvent::Set()
{
    SetEvent(event);
}

bool NamedEvent::Wait(DWORD timeoutMs)
{
    return WaitForSingleObject(event, timeoutMs) == WAIT_OBJECT_0;
}

std::wstring TestBinFolder()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, length);
    return p.substr(0, p.find_last_of(L"\\/") + 1);
}
