#include "tests/support/TestRole.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdio>

// Registrars run during static initialisation, in no fixed order across files, so the map is built
// on first use.
std::map<std::wstring, TestRoleFn>& TestRoles()
{
    static std::map<std::wstring, TestRoleFn> roles;
    return roles;
}

namespace {
// Under Wine a process that has run a thread and then faults on its main
// thread exits with 0, which its test (or a parent judging a role) would
// take for success: a fault nobody handles ends the process with its code.
LONG WINAPI EndOnUnhandledException(EXCEPTION_POINTERS* exception)
{
    const DWORD code = exception && exception->ExceptionRecord ? exception->ExceptionRecord->ExceptionCode : 0;
    char line[96];
    const int length = std::snprintf(line, sizeof(line), "Unhandled exception 0x%08lX: the process ends.\n",
                                     static_cast<unsigned long>(code));
    DWORD written = 0;
    if (length > 0)
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
    TerminateProcess(GetCurrentProcess(), code != 0 ? code : 1);
    return EXCEPTION_EXECUTE_HANDLER;
}
}

int main(int argc, char** argv)
{
    SetUnhandledExceptionFilter(&EndOnUnhandledException);
    int wargc = 0;
    LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
    if (wargv && wargc >= 2 && std::wstring(wargv[1]).rfind(L"--zv-role=", 0) == 0) {
        const std::wstring role = std::wstring(wargv[1]).substr(10);
        std::vector<std::wstring> args(wargv + 2, wargv + wargc);
        LocalFree(wargv);
        auto it = TestRoles().find(role);
        return it == TestRoles().end() ? 99 : it->second(args);
    }
    if (wargv)
        LocalFree(wargv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
