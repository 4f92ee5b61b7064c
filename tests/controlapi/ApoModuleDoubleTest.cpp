// The APO module double as the Wine set-up installs it: found in System32
// under both of its names, at the version above the store's thresholds,
// recording what it is called with and failing on request.
#include "store/ModuleFileVersion.h"

#include "tests/controlapi/ApoDoubleRecorder.h"
#include "tests/support/LibraryUnderTest.h"

#include <gtest/gtest.h>
#include <propsys.h>

#include <string>

namespace {
using ApoInitializeFn = HRESULT(int, void**, const wchar_t*, const GUID*, IPropertyStore*, int);
using ApoFreeFn = void(void*);

std::wstring System32File(const wchar_t* name)
{
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // The returned length leaves out the terminating null, so it gives the exact size of the
    // string. The folder comes without a trailing backslash, hence the separator.
    return std::wstring(folder, length) + L"\\" + name;
}

// The two constants name the same GUID: the first two of the eight last bytes form the group 0102,
// the other six form 030405060708.
const GUID kEndpointGuid = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr wchar_t kEndpointGuidText[] = L"{12345678-9ABC-DEF0-0102-030405060708}";

class ApoModuleDouble : public testing::Test {
protected:
    void SetUp() override
    {
        // The recorder is one object for the whole process, so calls and a forced E_FAIL from an
        // earlier test would otherwise carry over into this one.
        CApoDoubleRecorder::Instance().Reset();
        ASSERT_NE(module.Module(), nullptr) << path;
        initialize = module.Proc<ApoInitializeFn>("ZVAPOAPI_Initialize");
        free = module.Proc<ApoFreeFn>("ZVAPOAPI_Free");
        ASSERT_TRUE(initialize && free);
    }

    // Must stay declared before `module`: members are built in order of declaration, and the
    // library is loaded from this string.
    const std::wstring path = System32File(L"ZVAPO64.dll");
    LibraryUnderTest module{path.c_str()};
    ApoInitializeFn* initialize = nullptr;
    ApoFreeFn* free = nullptr;
};
}

TEST_F(ApoModuleDouble, RecordsKindEndpointAndFlagsAndHandsOutAnInstance)
{
    // Never called by the double; only whether one was given is recorded.
    int notAStore = 0;
    auto* properties = reinterpret_cast<IPropertyStore*>(&notAStore);
    void* first = nullptr;
    void* second = nullptr;
    EXPECT_EQ(initialize(2, &first, kEndpointGuidText, &kEndpointGuid, properties, 1), S_OK);
    // Differs from the first call in each recorded argument, so a record filled with fixed values
    // could not match both.
    EXPECT_EQ(initialize(1, &second, nullptr, nullptr, nullptr, 0), S_OK);
    free(first);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);

    const std::vector<ApoDoubleCall> calls = CApoDoubleRecorder::Instance().Calls();
    ASSERT_EQ(calls.size(), 3u);
    // Compared without case, as Windows file names are: the recorded path may be spelled in
    // another case than the one built here.
    EXPECT_EQ(_wcsicmp(calls[0].module, path.c_str()), 0) << calls[0].module;
    EXPECT_EQ(calls[0].entry, ApoDoubleEntry::Initialize);
    EXPECT_EQ(calls[0].kind, 2);
    EXPECT_STREQ(calls[0].endpointGuidText, kEndpointGuidText);
    EXPECT_TRUE(calls[0].hasEndpointGuid);
    EXPECT_TRUE(IsEqualGUID(calls[0].endpointGuid, kEndpointGuid));
    EXPECT_TRUE(calls[0].hasDeviceProperties);
    EXPECT_EQ(calls[0].hardwareOnly, 1);
    EXPECT_EQ(calls[0].instance, first);

    EXPECT_EQ(calls[1].kind, 1);
    // A null text is recorded as an empty one; whether a GUID was given is told by the flag
    // instead.
    EXPECT_STREQ(calls[1].endpointGuidText, L"");
    EXPECT_FALSE(calls[1].hasEndpointGuid);
    EXPECT_FALSE(calls[1].hasDeviceProperties);
    EXPECT_EQ(calls[1].hardwareOnly, 0);

    EXPECT_EQ(calls[2].entry, ApoDoubleEntry::Free);
    EXPECT_EQ(calls[2].instance, first);
}

TEST_F(ApoModuleDouble, FailsOnRequestWithoutAnInstance)
{
    CApoDoubleRecorder::Instance().SetInitializeResult(E_FAIL);
    // Starts out non-null, so the null checked after the call shows that a failing initialisation
    // clears it.
    void* instance = &instance;
    EXPECT_EQ(initialize(3, &instance, kEndpointGuidText, &kEndpointGuid, nullptr, 1), E_FAIL);
    EXPECT_EQ(instance, nullptr);
    // E_FAIL is still requested here, yet E_POINTER comes back: a missing out pointer takes
    // precedence over the requested result. The call is recorded all the same.
    EXPECT_EQ(initialize(3, nullptr, kEndpointGuidText, &kEndpointGuid, nullptr, 1), E_POINTER);
    const std::vector<ApoDoubleCall> calls = CApoDoubleRecorder::Instance().Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].result, E_FAIL);
    EXPECT_EQ(calls[0].instance, nullptr);
    EXPECT_EQ(calls[1].result, E_POINTER);
}

TEST(ApoModuleInstallation, BothNamesInSystem32CarryTheCurrentVersion)
{
    for (const wchar_t* name : {L"ZVAPO64.dll", kThisLibrary64FileName}) {
        // Starts with numbers other than the expected ones, so a read that reports success without
        // filling the array fails the comparison.
        uint16_t version[4] = {9, 9, 9, 9};
        EXPECT_TRUE(ReadModuleFileVersion(version, System32File(name).c_str()));
        EXPECT_EQ(std::vector<uint16_t>(version, version + 4), (std::vector<uint16_t>{2, 0, 9, 12})) << name;
    }
}
