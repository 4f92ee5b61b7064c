// What the reader and the writers of the parameter-change benchmark share:
// Wine's render endpoint as one of the product's (the tests' own device),
// opened with APO type "EFX", and the names of their events.
#pragma once

#include "ZVAPOCOMAPI.h"

#include <windows.h>

#include <string>

// Each writer writes component kWriterComponent, parameter = its index,
// with the performance-counter time of the write as its 8 bytes.
inline constexpr int kWriterComponent = 7;

inline uint64_t PerformanceCounter()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<uint64_t>(now.QuadPart);
}

inline std::wstring WriterEventName(const std::wstring& prefix, const wchar_t* what, int writer)
{
    return L"Local\\" + prefix + what + std::to_wstring(writer);
}

// The endpoint through an API context of its own, its APO type set.
struct CBenchEndpoint {
    explicit CBenchEndpoint(const std::wstring& id)
    {
        api = ZVAPOCOMAPI_InitializeAPIEx(0);
        endpoint = api ? ZVAPOCOMAPI_GetEndpoint(api, id.c_str(), 0) : nullptr;
        ok = endpoint && ZVAPOCOMAPI_SetAPOType(endpoint, "EFX") == 1;
    }
    ~CBenchEndpoint() { ZVAPOCOMAPI_FreeAPI(api); }
    CBenchEndpoint(const CBenchEndpoint&) = delete;
    CBenchEndpoint& operator=(const CBenchEndpoint&) = delete;

    void* api = nullptr;
    void* endpoint = nullptr;
    bool ok = false;
};
