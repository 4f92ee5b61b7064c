// Stores for the tests of the change receiver: one endpoint's key names
// under a test's own registry root, and a store that records what its
// receiver hands it.
#pragma once

#include "store/APOPresetFileBase.h"
#include "store/ModuleVersions.h"
#include "store/RegistryKeyNames.h"

#include "tests/store/RegistryValues.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/ChildProcess.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

inline constexpr uint64_t kReceiverTestVersion = PackModuleVersion(2, 0, 10, 37);

// The keys of endpoint 0 of a device, EFX, engine layout.
struct EndpointKeys {
    std::wstring config;
    std::wstring ioConfig;
    std::wstring userProfile;
    std::wstring param;

    // A device id no other test uses, so that parallel tests never meet.
    static EndpointKeys Unique()
    {
        const std::wstring devIdx = MakeDeviceIDAndEndpointIndex(L"ZVTEST" + UniqueName(), 0);
        EndpointKeys keys;
        keys.config = L"Software\\Kestrava\\APO\\" + devIdx + L"\\EFX\\{6D4F1C1B-7E6A-4E53-9C70-1A2B3C4D5E6F}";
        keys.ioConfig = GetIOConfigRegKeyName(devIdx, L"EFX", L"ZVPLLS", L"AnyOutput");
        keys.userProfile = GetUserProfileRegKeyName(devIdx, L"EFX", L"ZVPLLS", L"AnyOutput", L"GlobalProfile");
        keys.param = GetParamRegKeyName(devIdx, L"EFX", L"ZVPLLS", L"AnyOutput", L"GlobalProfile", L"AnyContent");
        return keys;
    }
    // The four names as one argument list for a second process.
    std::vector<std::wstring> Args() const { return {config, ioConfig, userProfile, param}; }
    static EndpointKeys FromArgs(const std::vector<std::wstring>& args, size_t first)
    {
        return {args.at(first), args.at(first + 1), args.at(first + 2), args.at(first + 3)};
    }
};

// One value as the receiver handed it to its store.
struct Delivery {
    int32_t component;
    int32_t param;
    std::vector<uint8_t> bytes;
    GUID source;
    uint64_t time;
    uint32_t clientValue;
};

inline std::vector<uint8_t> U32Bytes(uint32_t value)
{
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

inline uint32_t AsU32(const std::vector<uint8_t>& bytes)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data(), bytes.size() < 4 ? bytes.size() : 4);
    return value;
}

class ReceiverStore : public TestStore {
public:
    // A handle of its own to `root` and the endpoint's key names.
    void UseKeys(HKEY root, const EndpointKeys& keys)
    {
        UseRoot(root);
        EndpointGUIDStrRegKeyName.set(keys.config);
        IOConfigRegKeyName.set(keys.ioConfig);
        UserProfileRegKeyName.set(keys.userProfile);
        ParamRegKeyName.set(keys.param);
    }

    CRefPtr<CUpdateParamsFromRegistry> Receiver()
    {
        CRefPtr<CUpdateParamsFromRegistry> receiver;
        GetUpdateParamsFromRegistry(receiver);
        return receiver;
    }

    // This store's own write of a value under its parameter key.
    bool Write(int32_t component, int32_t param, const std::vector<uint8_t>& bytes, bool transient = false)
    {
        return SetParameterAtKey(RootRegKeyHandle.value, ParamRegKeyName.value.c_str(), component, param, -1,
                                 bytes.data(), static_cast<uint32_t>(bytes.size()), &GetSourceID(),
                                 GetSourceIDText().c_str(), transient, nullptr, kReceiverTestVersion, true);
    }

    void OnAsyncUpdateParamsFromRegistry(CUpdateParamsFromRegistry* receiver) override
    {
        TestStore::OnAsyncUpdateParamsFromRegistry(receiver);
        std::lock_guard<std::mutex> guard(deliveredLock);
        for (const auto& [priority, records] : receiver->GetPendingValues()) {
            for (const auto& r : records)
                delivered.push_back({r.componentID, r.paramID,
                                     std::vector<uint8_t>(r.data.get(), r.data.get() + r.size), r.source, r.time,
                                     r.clientValue});
        }
        ++handOvers;
    }
    bool EnsureParametersAreInRegistry() override
    {
        ++ensureCalls;
        return TestStore::EnsureParametersAreInRegistry();
    }
    // `afterKeyNames`, when set, runs once right after the receiver has
    // copied the root and the key names.
    bool GetRegKeyNames(HKEY* root, std::wstring& ioConfigKey, std::wstring& userProfileKey, std::wstring& paramKey,
                        std::wstring& configKey) override
    {
        const bool named = CAPOPresetFileBase::GetRegKeyNames(root, ioConfigKey, userProfileKey, paramKey, configKey);
        if (std::function<void()> hook = std::exchange(afterKeyNames, nullptr))
            hook();
        return named;
    }
    void OnParamsPolled(CUpdateParamsFromRegistry*, bool configChanged, bool paramsChanged) override
    {
        polls += 1;
        polledChanges += paramsChanged ? 1 : 0;
    }

    // What was handed over since the last Take.
    std::vector<Delivery> Take()
    {
        std::lock_guard<std::mutex> guard(deliveredLock);
        return std::exchange(delivered, {});
    }
    int HandOvers() const { return handOvers.load(); }

    std::function<void()> afterKeyNames;
    std::atomic<int> ensureCalls{0};
    std::atomic<int> polls{0};
    std::atomic<int> polledChanges{0};

private:
    std::mutex deliveredLock;
    std::vector<Delivery> delivered;
    std::atomic<int> handOvers{0};
};

inline CRefPtr<ReceiverStore> MakeReceiverStore(HKEY root, const EndpointKeys& keys)
{
    CRefPtr<ReceiverStore> store = MakeRef<ReceiverStore>();
    store->UseKeys(root, keys);
    return store;
}

// A second process's arguments: the root's path below HKLM, the four key
// names, then the role's own (from index kStoreArgs on).
inline constexpr size_t kStoreArgs = 5;

inline std::vector<std::wstring> StoreArgs(const std::wstring& rootPath, const EndpointKeys& keys,
                                           std::initializer_list<std::wstring> own)
{
    std::vector<std::wstring> args = {rootPath};
    const std::vector<std::wstring> names = keys.Args();
    args.insert(args.end(), names.begin(), names.end());
    args.insert(args.end(), own);
    return args;
}

// The store of a second process, from its arguments.
inline CRefPtr<ReceiverStore> StoreFromArgs(const std::vector<std::wstring>& args)
{
    const HKEY root = OpenTestRoot(args.at(0));
    CRefPtr<ReceiverStore> store = MakeReceiverStore(root, EndpointKeys::FromArgs(args, 1));
    RegCloseKey(root);
    return store;
}
