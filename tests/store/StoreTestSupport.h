// A store for tests: its protected fields reachable, its root key a handle
// of its own to a test's registry key.
#pragma once

#include "store/APOPresetFileBase.h"

#include <windows.h>

class TestStore : public CAPOPresetFileBase {
public:
    TestStore() : CAPOPresetFileBase(0, 0, 1) {}

    // Gives the store a handle of its own to `key`, which it closes when it goes.
    void UseRoot(HKEY key)
    {
        HKEY own = nullptr;
        RegOpenKeyExW(key, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &own);
        RootRegKeyHandle.set(own);
    }

    using CAPOPresetFileBase::ContentTypePropertyKey;
    using CAPOPresetFileBase::DetectedContentTypePropertyKey;
    using CAPOPresetFileBase::DisableDevicePropertySync;
    using CAPOPresetFileBase::EndpointID;
    using CAPOPresetFileBase::HardwareOnly;
    using CAPOPresetFileBase::LoadedPresetHash;
    using CAPOPresetFileBase::LoadedPresetVersion;
    using CAPOPresetFileBase::PollingOption;
    using CAPOPresetFileBase::UserParamIndex;
    using CAPOPresetFileBase::UserParamInfos;
};

// An engine configuration of `pairs` pairs (type, id): types from
// `firstType` on, ids from 0.
inline _ZVAPOCOMAPI_EngineConfig EngineRecord(int32_t pairs, int32_t firstType = 10)
{
    _ZVAPOCOMAPI_EngineConfig config{};
    config.Count = pairs;
    config.Size = 12 + 8 * pairs;
    for (int32_t i = 0; i < pairs; ++i)
        config.Pairs[i] = {firstType + i, i};
    return config;
}

inline CRefPtr<TestStore> MakeTestStore()
{
    return MakeRef<TestStore>();
}
