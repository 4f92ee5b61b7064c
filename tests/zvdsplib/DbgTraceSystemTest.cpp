// The system queries of the trace code: version and product type, the root
// key of a device's settings, and error texts.
#include "tests/zvdsplib/LogSinkFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {
// The lines of one traced call of the root-key query, up to its exit line.
std::vector<std::wstring> RootKeyQueryLines(LogPipeServer& server)
{
    std::vector<std::wstring> lines;
    while (auto message = server.ReadMessage(2000)) {
        auto line = PipeLine(*message);
        lines.push_back(line ? *line : L"<malformed>");
        if (lines.back().ends_with(L"} DBG_TRACE_GetAPORootRegKeyHandle()\n"))
            break;
    }
    return lines;
}
}

TEST_F(PipeTracedTest, SystemInfoReportsVersionAndProductType)
{
    OSVERSIONINFOEXW info{};
    DWORD productType = 0;
    ASSERT_TRUE(DBG_TRACE_GetSystemInfo(Record(), &info, &productType));
    EXPECT_EQ(info.dwOSVersionInfoSize, 284u);
    EXPECT_GE(info.dwMajorVersion, 6u);
    DWORD systemType = 0;
    ASSERT_TRUE(GetProductInfo(info.dwMajorVersion, info.dwMinorVersion, info.wServicePackMajor,
                               info.wServicePackMinor, &systemType));
    EXPECT_EQ(productType, systemType);

    const std::wstring prefix = trace->Prefix();
    wchar_t version[64];
    swprintf(version, 64, L"%lu.%lu.%lu", info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber);
    wchar_t type[16];
    swprintf(type, 16, L"%lX", systemType);
    EXPECT_EQ(NextLine(), prefix + L"{ DBG_TRACE_GetSystemInfo()\n");
    EXPECT_EQ(NextLine(), prefix + L"  Windows verson: " + version + L"\n");
    EXPECT_EQ(NextLine(), prefix + L"  Windows product type: 0x" + type + L"\n");
    EXPECT_EQ(NextLine(), prefix + L"} DBG_TRACE_GetSystemInfo()\n");

    {
        ProductTypeForTest forced(0xABCDABCD);
        ASSERT_TRUE(DBG_TRACE_GetSystemInfo(nullptr, &info, &productType));
        EXPECT_EQ(productType, 0xABCDABCDu);
    }
    ASSERT_TRUE(DBG_TRACE_GetSystemInfo(nullptr, &info, &productType));
    EXPECT_EQ(productType, systemType);
    EXPECT_FALSE(DBG_TRACE_GetSystemInfo(nullptr, nullptr, &productType));
    EXPECT_FALSE(DBG_TRACE_GetSystemInfo(nullptr, &info, nullptr));
}

TEST(DbgTraceSystem, RestrictedProductTypes)
{
    const struct {
        DWORD type;
        BOOL restricted;
    } cases[] = {{0xBD, TRUE}, {0xABCDABCD, TRUE}, {0x1C, FALSE}, {0, FALSE}, {0xBC, FALSE}, {0xBE, FALSE}};
    for (const auto& c : cases)
        EXPECT_EQ(DBG_TRACE_IsRestrictedProductType(nullptr, c.type), c.restricted) << std::hex << c.type;
}

TEST_F(PipeTracedTest, DeviceSettingsLiveUnderTheMachineKeyOutsideRestrictedProducts)
{
    {
        ProductTypeForTest forced(0x1C);
        EXPECT_EQ(DBG_TRACE_GetAPORootRegKeyHandle(Record(), L"ROOT\\MEDIA\\0000"), HKEY_LOCAL_MACHINE);
    }
    const auto lines = RootKeyQueryLines(server);
    ASSERT_FALSE(lines.empty());
    const std::wstring prefix = trace->Prefix();
    EXPECT_EQ(lines.front(), prefix + L"{ DBG_TRACE_GetAPORootRegKeyHandle()\n");
    EXPECT_EQ(lines.back(), prefix + L"} DBG_TRACE_GetAPORootRegKeyHandle()\n");
    for (const auto& line : lines)
        EXPECT_EQ(line.find(L"device node"), std::wstring::npos) << line;
}

// Wine has no device nodes to locate, so on a restricted product type the
// look-up fails and the machine key stands in; an empty id, which would
// name the root of the device tree, fails the same way.
TEST_F(PipeTracedTest, DeviceSettingsFallBackToTheMachineKeyWithoutADeviceNode)
{
    ProductTypeForTest forced(0xBD);
    const std::wstring prefix = trace->Prefix();
    for (const wchar_t* id : {L"ROOT\\MEDIA\\0000", L"", static_cast<const wchar_t*>(nullptr)}) {
        EXPECT_EQ(DBG_TRACE_GetAPORootRegKeyHandle(Record(), id), HKEY_LOCAL_MACHINE);
        const auto lines = RootKeyQueryLines(server);
        const auto failure = std::find_if(lines.begin(), lines.end(), [&](const std::wstring& line) {
            return line.rfind(prefix + L"  Failed to access endpoint's device node with error code: ", 0) == 0;
        });
        EXPECT_NE(failure, lines.end()) << (id ? "id" : "null id");
    }
}

TEST(DbgTraceSystem, SystemErrorTextHasNoTrailingLineBreaks)
{
    EXPECT_EQ(GetSystemErrorText(0), L"");
    const std::wstring denied = GetSystemErrorText(ERROR_ACCESS_DENIED);
    EXPECT_FALSE(denied.empty());
    EXPECT_EQ(denied.find_first_of(L"\r\n"), std::wstring::npos) << denied.size();
    EXPECT_EQ(GetSystemErrorText(0x2000BEEF), L"");
}
