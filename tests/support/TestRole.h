// Second processes of a test executable: a test starts its own executable
// again with a role, and main() runs that role instead of the tests.
#pragma once

#include <map>
#include <string>
#include <vector>

using TestRoleFn = int (*)(const std::vector<std::wstring>& args);

std::map<std::wstring, TestRoleFn>& TestRoles();

struct TestRoleRegistrar {
    TestRoleRegistrar(const wchar_t* name, TestRoleFn fn) { TestRoles()[name] = fn; }
};

// ZV_TEST_ROLE(name) { ... return exitCode; }  (args: the words after the role)
#define ZV_TEST_ROLE(name)                                                        \
    static int ZvRole_##name(const std::vector<std::wstring>& args);              \
    static TestRoleRegistrar zvRoleRegistrar_##name(L## #name, &ZvRole_##name);   \
    static int ZvRole_##name([[maybe_unused]] const std::vector<std::wstring>& args)
