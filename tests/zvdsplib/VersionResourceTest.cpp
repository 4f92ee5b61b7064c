// The DLL's version resource, read back with the version functions as hosts
// and the library itself read it.
#include "tests/support/ChildProcess.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {
// Laid over the raw bytes of the Translation value by a cast, so the order and width of the two
// fields must stay: the language word comes first, then the code page.
struct Translation {
    WORD language;
    WORD codePage;
};

class VersionResource : public testing::Test {
protected:
    // Loads the whole resource into the buffer before each test. A fatal assertion here makes the
    // test body be skipped, so the tests can query without checking the buffer.
    void SetUp() override
    {
        const std::wstring dll = TestBinFolder() + L"ZVCOMN64.dll";
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(dll.c_str(), &ignored);
        ASSERT_GT(size, 0u) << GetLastError();
        data.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(dll.c_str(), 0, size, data.data()));
    }

    // The result points into the fixture's buffer and must not be kept beyond it. A missing block
    // gives null and leaves the length untouched. The length counts bytes for the binary values,
    // but characters for strings.
    template <class T>
    const T* Query(const std::wstring& block, UINT* length = nullptr)
    {
        void* value = nullptr;
        UINT size = 0;
        if (!VerQueryValueW(data.data(), block.c_str(), &value, &size))
            return nullptr;
        if (length)
            *length = size;
        return static_cast<const T*>(value);
    }

    std::vector<BYTE> data;
};
}

TEST_F(VersionResource, FixedInfoHoldsTheVersionOfTheBuild)
{
    UINT length = 0;
    const auto* fixed = Query<VS_FIXEDFILEINFO>(L"\\", &length);
    ASSERT_NE(fixed, nullptr);
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    const WORD expected[4] = {ZV_EXPECTED_VERSION_PARTS};
    const WORD file[4] = {HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                          HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(file[i], expected[i]) << "part " << i;
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
}

TEST_F(VersionResource, StringsNameTheProductAndTheFile)
{
    UINT length = 0;
    const auto* translation = Query<Translation>(L"\\VarFileInfo\\Translation", &length);
    ASSERT_NE(translation, nullptr);
    // The value may list several pairs, hence at least one is required and the first is used.
    ASSERT_GE(length, sizeof(Translation));
    wchar_t block[64];
    // String tables are keyed by language and code page as eight hex digits: 0x0409 and 0x04B0
    // give "\StringFileInfo\040904b0\". The path takes 25 characters, well within the buffer.
    swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language, translation->codePage);
    const struct {
        const wchar_t* name;
        const wchar_t* expected;
    } cases[] = {
        {L"CompanyName", ZV_EXPECTED_COMPANY_NAME},
        {L"FileDescription", ZV_EXPECTED_FILE_DESCRIPTION},
        {L"FileVersion", ZV_EXPECTED_VERSION},
        {L"InternalName", L"ZVCOMN64"},
        {L"OriginalFilename", L"ZVCOMN64.dll"},
        {L"ProductName", ZV_EXPECTED_PRODUCT_NAME},
        {L"ProductVersion", ZV_EXPECTED_VERSION},
    };
    for (const auto& c : cases) {
        const auto* text = Query<wchar_t>(block + std::wstring(c.name));
        // Fatal, because the comparison below would otherwise report a missing entry as a mere
        // difference in text.
        ASSERT_NE(text, nullptr) << c.name;
        EXPECT_STREQ(text, c.expected) << c.name;
    }
}
