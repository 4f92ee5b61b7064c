// An allocation that fails inside an export ends that export with its
// failure result and the out-of-memory error; nothing raises past it into
// the host.
#include "ZVAPOCOMAPI.h"
#include "ZVDSPAPI.h"
#include "ZVMISCAPI.h"

#include "controlapi/APIContext.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/TraceCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Larger than any allocation the exports make for ordinary arguments, and
// smaller than what the long texts below take.
constexpr size_t kLargestAllocation = 1 << 20;
const std::wstring kLongText(2 << 20, L'a');
const std::string kLongNarrowText(2 << 20, 'a');
}

TEST(ExportAllocationFailure, ControlExportsReturnTheirFailureWithOutOfMemory)
{
    void* api = ZVAPOCOMAPI_InitializeAPIEx(0);
    ASSERT_NE(api, nullptr);
    {
        // Traced, the frame writes the long id into the scope's argument text.
        TraceCapture trace(static_cast<ZVAPOCOMAPI_APIContext*>(api)->GetTraceTarget());
        const AllocationLimit limit(kLargestAllocation);
        VARIANT value{};
        EXPECT_EQ(ZVAPOCOMAPI_GetEndpointFxPropertyValueEx(api, kLongText.c_str(), &GUID_NULL, 1, &value), 0);
    }
    EXPECT_EQ(ZVAPOCOMAPI_GetLastError(api), ZVAPOCOMAPI_ERROR_WINDOWS_ERRORCODE);
    EXPECT_EQ(ZVAPOCOMAPI_GetWindowsLastError(api), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(ZVAPOCOMAPI_FreeAPI(api), 1) << "the context stays usable";

    // Before any context: the process's error values say it.
    ZVAPOCOMAPI_SetLastError(nullptr, 0);
    {
        const AllocationLimit limit(kLargestAllocation);
        EXPECT_EQ(ZVAPOCOMAPI_InitializeEx(kLongNarrowText.c_str(), nullptr, 0), nullptr);
    }
    EXPECT_EQ(ZVAPOCOMAPI_GetLastError(nullptr), ZVAPOCOMAPI_ERROR_WINDOWS_ERRORCODE);
    EXPECT_EQ(ZVAPOCOMAPI_GetWindowsLastError(nullptr), ERROR_NOT_ENOUGH_MEMORY);
}

TEST(ExportAllocationFailure, DspAndBrowserExportsReturnTheirFailureWithOutOfMemory)
{
    const AllocationLimit limit(kLargestAllocation);
    SetLastError(0);
    EXPECT_EQ(ZVDSPAPI_InitializeLibrary(kLongNarrowText.c_str(), "Float", 0, "", nullptr, 48000, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(ZVMISCAPI_IsBrowserExtensionInstalled(kLongText.c_str(), L"Browser", L"extension"),
              static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
}
