// Which module file an engine runs in, and what its second (hybrid) engine is
// built from. Plain tables, free of Windows types.
#pragma once

#include <cstdint>
#include <span>
#include <string>

enum class DspPlatformKind {
    Unknown,     // not a platform: nothing is loaded for it
    Float,       // float samples
    FixedPoint,  // 24-bit samples in the top bits of 32-bit words
};

// "Float" (or a null name), "HiFi2", "iSST" and "AIC326x", compared whole and
// case-sensitively.
DspPlatformKind GetPlatformKind(const char* platformName);

// The module file of an engine on a platform; empty for a null engine name.
std::string GetPlatformDllName(const char* engineName, const char* platformName, uint32_t HostType);

// "ZVCRV", "QNLMRA" or the default "ZVPLLS", by the engine name's beginning.
std::string GetEngineShortName(const char* engineName);

struct ISSTModuleFiles {
    const char* primary;
    const char* fallback;
};
ISSTModuleFiles GetISSTModuleFiles(const std::string& shortName);

struct DspComponentPair {
    uint32_t componentType;
    int32_t componentId;
};
// The components that the second engine is created with and disposed of.
std::span<const DspComponentPair> GetISSTComponents(const std::string& shortName);

// Rates that the second engine's components are created with.
inline constexpr uint32_t kISSTComponentSampleRate = 48000;
