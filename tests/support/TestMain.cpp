/*
 * Runs the named role when the first argument starts with --zv-role=, and otherwise hands the
 * command line to GoogleTest.
 */
#include "tests/support/TestRole.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

// Registrars run during static initialisation, in no fixed order across files, so the map is built
// on first use.
std::map<std::wstring, TestRoleFn>& TestRoles()
{
    static std::map<std::wstring, TestRoleFn> roles;
    return roles;
}

int main(int argc, char** argv)
{
    int wargc = 0;
    LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
    if (wargv && wargc >= 2 && std::wstring(wargv[1]).rfind(L"--zv-role=", 0) == 0) {
        const std::wstring role = std::wstring(wargv[1]).substr(10);
        std::vector<std::wstring> args(wargv + 2, wargv + wargc);
        LocalFree(wargv);
        auto it = TestRoles().find(role);
        // 99 tells the parent that no such role is registered.
        return it == TestRoles().end() ? 99 : it->second(args);
    }
    if (wargv)
        LocalFree(wargv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
