// The table is exported under its plain name and under the decorated name
// of its C++ signature; both must answer alike.
#include "ZVAPOCOMAPI.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <type_traits>

namespace {

using GetUserParamInfosFn = int (*)(const wchar_t*, _ZVAPOCOMAPI_UserParamInfo*, int);

// Lets unique_ptr own the module handle. The deleter isn't called for null, so a failed load frees
// nothing, and a failed ASSERT later in the test still unloads the DLL.
struct ModuleCloser {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};

}  // namespace

TEST(UserParamExport, PlainAndDecoratedNamesFillTheSameTable)
{
    std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleCloser> dll(LoadLibraryW(L"ZVCOMN64.dll"));
    ASSERT_TRUE(dll) << GetLastError();
    const char* names[] = {"ZVAPOCOMAPI_GetUserParamInfos",
                           "?_ZVAPOCOMAPI_GetUserParamInfos@@YAHPEB_WPEAU_ZVAPOCOMAPI_UserParamInfo@@H@Z"};
    _ZVAPOCOMAPI_UserParamInfo tables[2][28];
    for (int n = 0; n < 2; ++n) {
        const auto fn = reinterpret_cast<GetUserParamInfosFn>(
            reinterpret_cast<void (*)()>(GetProcAddress(dll.get(), names[n])));
        ASSERT_NE(fn, nullptr) << names[n];
        // Every byte starts as 0xFF, so a field the call skips reads as -1. That makes the zero
        // expected in row 1 below a proof of clearing, since this engine has no such row.
        std::memset(tables[n], 0xFF, sizeof(tables[n]));
        EXPECT_EQ(fn(L"ZVCRV", tables[n], 28), 1) << names[n];
    }
    // Comparing the raw bytes covers all 28 rows at once. The checks after it pin a filled row and
    // a cleared one, so two equally wrong tables can't pass.
    EXPECT_EQ(std::memcmp(tables[0], tables[1], sizeof(tables[0])), 0);
    EXPECT_EQ(tables[0][4].componentId, 1);
    EXPECT_EQ(tables[0][4].paramId, -12);
    EXPECT_EQ(tables[0][1].userParamId, 0);
}
