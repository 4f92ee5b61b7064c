// Packed module versions: a.b.c.d as (a << 48) | (b << 32) | (c << 16) | d,
// compared as unsigned integers.
#pragma once

#include <cstdint>

constexpr uint64_t PackModuleVersion(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
{
    return (uint64_t{a} << 48) | (uint64_t{b} << 32) | (uint64_t{c} << 16) | uint64_t{d};
}

inline void UnpackModuleVersion(uint64_t packed, uint16_t parts[4])
{
    for (int i = 0; i < 4; ++i)
        parts[i] = static_cast<uint16_t>(packed >> (48 - 16 * i));
}

// Above it: 64-bit performance-counter times and "Source" values in parameter records.
extern const uint64_t g_apoVersionQpcTime;
// At or above it: the engine layout of the registry tree.
extern const uint64_t g_apoVersionEngineLevel;
// Used by the DSP host.
extern const uint64_t g_apoVersionDsp;

// The registry layout and the record format an APO module's packed version
// selects; a version of 0 (unknown) selects the legacy layout and
// millisecond times.
inline bool UsesEngineLayout(uint64_t apoModuleVersion)
{
    return apoModuleVersion >= g_apoVersionEngineLevel;
}
inline bool UsesQpcTimeFormat(uint64_t apoModuleVersion)
{
    return apoModuleVersion > g_apoVersionQpcTime;
}
