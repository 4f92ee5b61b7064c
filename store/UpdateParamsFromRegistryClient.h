// The interface through which a change receiver calls the store that owns it.
#pragma once

#include <windows.h>

#include "zvdsplib/GlobalSyncMutex"
#include "zvdsplib/TraceFuncCallTarget.h"

#include <cstdint>
#include <string>

class CUpdateParamsFromRegistry;

class IUpdateParamsFromRegistryClient {
public:
    // Writers of the configuration values; each passes out the write time
    // of its timed value when `outTime` is given and returns a Windows code.
    virtual uint32_t WriteEngineToReg(uint64_t* outTime) = 0;
    virtual uint32_t WriteForcedEngineToReg(uint64_t* outTime) = 0;
    virtual uint32_t WriteIOConfigToReg(uint64_t* outTime) = 0;
    virtual uint32_t WriteForcedIOConfigToReg(uint64_t* outTime) = 0;
    virtual uint32_t WriteUserProfileToReg(uint64_t* outTime) = 0;
    virtual uint32_t WriteContentTypeToReg(uint64_t* outTime) = 0;
    virtual uint32_t WriteDetectedContentTypeToReg(uint64_t* outTime) = 0;
    // Reconciles the parameter tree with the preset; true when it reset it.
    virtual bool EnsureParametersAreInRegistry() = 0;
    // The store's lock, with one more share for the caller.
    virtual void GetCSLock(CSharedCSPtr& out) = 0;
    // The store's cross-process mutex; the store keeps owning it.
    virtual GlobalSyncMutex* GetGlobalSyncMutex() = 0;
    virtual void OnConfigUpdated(CUpdateParamsFromRegistry* receiver, int flag) = 0;
    // Takes the values the receiver read and holds as pending.
    virtual void OnAsyncUpdateParamsFromRegistry(CUpdateParamsFromRegistry* receiver) = 0;
    virtual void OnParamsPolled(CUpdateParamsFromRegistry* receiver, bool configChanged, bool paramsChanged) = 0;
    virtual void GetTraceTarget(CRefPtr<ITraceFuncCallTarget>& out) = 0;
    // The root key and the I/O-configuration, user-profile, parameter and
    // configuration key names; true only when all four names are set.
    virtual bool GetRegKeyNames(HKEY* root, std::wstring& ioConfigKey, std::wstring& userProfileKey,
                                std::wstring& paramKey, std::wstring& configKey) = 0;
    virtual ~IUpdateParamsFromRegistryClient() = default;
};
