// The system queries of the trace code: version and product type, the root
// key of a device's settings, and error texts.
#include "tests/support/TempRegistryKey.h"
#include "tests/zvdsplib/LogSinkFixtures.h"

#include <cfgmgr32.h>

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

bool HasSubkey(HKEY key, const wchar_t* name)
{
    HKEY subkey = nullptr;
    if (RegOpenKeyExW(key, name, 0, KEY_READ | KEY_WOW64_64KEY, &subkey) != ERROR_SUCCESS)
        return false;
    RegCloseKey(subkey);
    return true;
}

// The first present device that has a software key, as the configuration
// manager lists them, and whether the key already holds the product's
// subkey; an empty id when no device node can be located.
struct DeviceNode {
    std::wstring id;
    bool hasProductKey = false;
};

DeviceNode DeviceWithASoftwareKey()
{
    ULONG size = 0;
    if (CM_Get_Device_ID_List_SizeW(&size, nullptr, CM_GETIDLIST_FILTER_PRESENT) != CR_SUCCESS || size == 0)
        return {};
    std::wstring list(size, L'\0');
    if (CM_Get_Device_ID_ListW(nullptr, list.data(), size, CM_GETIDLIST_FILTER_PRESENT) != CR_SUCCESS)
        return {};
    for (const wchar_t* id = list.c_str(); *id; id += wcslen(id) + 1) {
        DEVINST node = 0;
        HKEY key = nullptr;
        if (CM_Locate_DevNodeW(&node, const_cast<DEVINSTID_W>(id), CM_LOCATE_DEVNODE_NORMAL) == CR_SUCCESS &&
            CM_Open_DevNode_Key(node, KEY_READ, 0, RegDisposition_OpenExisting, &key, CM_REGISTRY_SOFTWARE) ==
                CR_SUCCESS) {
            const DeviceNode found{id, HasSubkey(key, L"Kestrava")};
            RegCloseKey(key);
            return found;
        }
    }
    return {};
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
        ScopedProductType forced(0xABCDABCD);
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
        ScopedProductType forced(0x1C);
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

TEST_F(PipeTracedTest, DeviceSettingsLiveInTheDeviceNodesSoftwareKeyOnRestrictedProducts)
{
    const DeviceNode device = DeviceWithASoftwareKey();
    if (device.id.empty())
        GTEST_SKIP() << "No device node can be located here (Wine has none): that a restricted product keeps its "
                        "settings in the device's software key is not checked";
    ScopedProductType forced(0xBD);
    const HKEY root = DBG_TRACE_GetAPORootRegKeyHandle(Record(), device.id.c_str());
    ASSERT_NE(root, HKEY_LOCAL_MACHINE);
    const auto lines = RootKeyQueryLines(server);
    const std::wstring prefix = trace->Prefix();
    const auto located = std::find_if(lines.begin(), lines.end(), [&](const std::wstring& line) {
        return line.rfind(prefix + L"  Located device instance ID: '", 0) == 0;
    });
    EXPECT_NE(located, lines.end());
    // With full access the library made its own subkey there: the device is
    // left as it was found.
    const std::wstring createdLine = prefix + L"  Created 'Kestrava' subkey.\n";
    if (std::find(lines.begin(), lines.end(), createdLine) != lines.end() && !device.hasProductKey)
        RegDeleteKeyExW(root, L"Kestrava", KEY_WOW64_64KEY, 0);
    RegCloseKey(root);
}

// The same through the device-node seam, which Wine cannot serve for real:
// the device's software key (a key of the test's here) becomes the root,
// opened with full access, with the library's subkey made in it.
TEST_F(PipeTracedTest, OnRestrictedProductsTheDevicesSoftwareKeyIsTheRoot)
{
    TempRegistryKey software;
    ScopedProductType forced(0xBD);
    ScopedDeviceNode node(software.Key());
    const HKEY root = DBG_TRACE_GetAPORootRegKeyHandle(Record(), L"HDAUDIO\\FUNC_01&VEN_1234&DEV_5678");
    ASSERT_NE(root, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(node.openings, std::vector<REGSAM>{KEY_ALL_ACCESS});
    HKEY product = nullptr;
    EXPECT_EQ(RegOpenKeyExW(root, L"Kestrava", 0, KEY_READ | KEY_WOW64_64KEY, &product), ERROR_SUCCESS);
    if (product)
        RegCloseKey(product);
    RegCloseKey(root);
    const auto lines = RootKeyQueryLines(server);
    const std::wstring prefix = trace->Prefix();
    EXPECT_NE(std::find(lines.begin(), lines.end(), prefix + L"  Located device instance ID: '1'\n"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), prefix + L"  Created 'Kestrava' subkey.\n"), lines.end());

    // A software key that cannot be opened leaves the machine key.
    ScopedDeviceNode closed(nullptr);
    EXPECT_EQ(DBG_TRACE_GetAPORootRegKeyHandle(Record(), L"HDAUDIO\\FUNC_01"), HKEY_LOCAL_MACHINE);
    EXPECT_EQ(closed.openings.size(), 2u) << "full access first, then reading only";
}

// Wine has no device nodes to locate, so on a restricted product type the
// look-up fails and the machine key stands in; an empty id, which would
// name the root of the device tree, fails the same way.
TEST_F(PipeTracedTest, DeviceSettingsFallBackToTheMachineKeyWithoutADeviceNode)
{
    ScopedProductType forced(0xBD);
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
