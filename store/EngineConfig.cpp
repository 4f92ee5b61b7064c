/*
 * Compares, checks, builds and prints engine configuration records, which carry their own pair
 * count and byte size in front of a fixed array of pairs. MakeEngineConfig sets both fields so
 * that its records pass IsSafeEngineConfig. EngineConfigToString limits its loop itself and so can
 * print a record that was not checked.
 */
#include "store/EngineConfig.h"

#include "zvdsplib/observable_property.h"

#include <cstring>
#include <new>

bool operator==(const _ZVAPOCOMAPI_EngineConfig& a, const _ZVAPOCOMAPI_EngineConfig& b)
{
    // The store's properties compare size-prefixed records the same way.
    return size_prefixed_record_equal<_ZVAPOCOMAPI_EngineConfig>::equal(a, b);
}

bool IsSafeEngineConfig(const _ZVAPOCOMAPI_EngineConfig& config)
{
    // The cast turns a negative Size into a huge one, -1 into 4294967295, so one comparison
    // rejects both.
    return config.Count >= 0 && config.Count <= ZVAPOCOMAPI_ENGINE_CONFIG_MAX_PAIRS &&
           static_cast<uint32_t>(config.Size) <= sizeof(_ZVAPOCOMAPI_EngineConfig);
}

EngineConfigPtr MakeEngineConfig(const void* pairs, size_t byteLength)
{
    EngineConfigPtr config(new (std::nothrow) _ZVAPOCOMAPI_EngineConfig);
    if (!config)
        return nullptr;
    std::memset(config.get(), 0, sizeof(*config));
    // A longer block would run past the record's 64 pairs.
    size_t count = byteLength / sizeof(_ZVAPOCOMAPI_ComponentPair);
    if (count > ZVAPOCOMAPI_ENGINE_CONFIG_MAX_PAIRS)
        count = ZVAPOCOMAPI_ENGINE_CONFIG_MAX_PAIRS;
    // With no pairs the source may be null, which memcpy does not allow.
    if (count > 0)
        std::memcpy(config->Pairs, pairs, count * sizeof(_ZVAPOCOMAPI_ComponentPair));
    config->Count = static_cast<int32_t>(count);
    // Counts whole pairs only: 20 bytes give 2 pairs and a Size of 28.
    config->Size = static_cast<int32_t>(offsetof(_ZVAPOCOMAPI_EngineConfig, Pairs) +
                                        count * sizeof(_ZVAPOCOMAPI_ComponentPair));
    return config;
}

std::wstring EngineConfigToString(const _ZVAPOCOMAPI_EngineConfig& config)
{
    std::wstring text;
    const int32_t count = config.Count < ZVAPOCOMAPI_ENGINE_CONFIG_MAX_PAIRS ? config.Count
                                                                             : ZVAPOCOMAPI_ENGINE_CONFIG_MAX_PAIRS;
    for (int32_t k = 0; k < count; ++k) {
        if (k > 0)
            text += L", ";
        text += L"{ " + std::to_wstring(config.Pairs[k].componentId) + L", " +
                std::to_wstring(config.Pairs[k].componentType) + L" }";
    }
    return text;
}
