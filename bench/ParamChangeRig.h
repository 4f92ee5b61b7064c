// What the reader and the writers of the parameter-change benchmark share:
// the parameters they write and the names of their events. Both open Wine's
// render endpoint as the tests' own device (tests/controlapi/ProductEndpoint.h).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Each writer writes component kWriterComponent, parameter = its index,
// with the performance-counter time of the write as its 8 bytes.
inline constexpr int kWriterComponent = 7;

// On a burst request a writer writes its parameter at this rate for this
// long; the time of its last write carries kLastWriteMark.
inline constexpr double kBurstWritesPerSecond = 1000.0;
inline constexpr double kBurstSeconds = 1.0;
inline constexpr uint64_t kLastWriteMark = 1ull << 63;

inline std::wstring WriterEventName(const std::wstring& prefix, const wchar_t* what, int writer)
{
    return L"Local\\" + prefix + what + std::to_wstring(writer);
}
