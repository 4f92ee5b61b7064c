// The engine and I/O configuration exports: reading them as the registry
// has them (the forced forms while their enforcers live), forcing them for
// as long as the endpoint lives, the I/O configurations the preset offers
// and the engines' built-in default configurations.
#include "ZVAPOCOMAPI.h"
#include "controlapi/ConfigurationExportSteps.h"
#include "controlapi/ExportFrame.h"
#include "controlapi/ExportedNameLists.h"
#include "store/EngineConfig.h"
#include "store/RegistryKeyNames.h"

#include <initializer_list>
#include <string>

namespace {
using Endpoint = ZVAPOCOMAPI_EndpointContext;

// The size both name getters pass along with the caller's buffer. The exports take no size
// parameter, so this number is part of their contract with callers.
constexpr size_t kNameBytes = 1024;

// The forced values other processes follow while this endpoint lives; its
// store deletes them when it goes.
void RemoveWhenGone(Endpoint& endpoint, std::initializer_list<const wchar_t*> valueNames)
{
    const std::wstring configKey = endpoint.EndpointGUIDStrRegKeyName.value;
    for (const wchar_t* name : valueNames)
        endpoint.AddRegValueToRemove(endpoint.RootRegKeyHandle.value, configKey.c_str(), name);
}

// A forced name: UTF-8 for one level of the tree. Null or empty would
// stand for the level above, in this process and in every one that follows
// the forced value.
bool TakeForcedName(Endpoint& endpoint, const char* utf8, std::wstring& name)
{
    if (!TakeUtf8Name(endpoint, utf8, name))
        return false;
    return IsKeyLevel(name) || FailWith(endpoint, ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE);
}

// Everything that can be refused (an unset APO type, a null config, a bad name) is checked before
// the first property changes, so a rejected call leaves the endpoint's engine as it was.
BOOL SetEngine(Endpoint& endpoint, DBG_TRACE* rec, const char* engineName, const _ZVAPOCOMAPI_EngineConfig* config)
{
    if (!APOTypeSet(endpoint))
        return FailAPOTypeNotSet(endpoint);
    if (!config)
        return FailWith(endpoint, ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE);
    std::wstring name;
    if (!TakeForcedName(endpoint, engineName, name))
        return FALSE;
    endpoint.ErrorContext().RecordError(0);
    // Through the empty engine, so that the handlers run even when the same
    // engine is set again.
    endpoint.EngineShortName.set(std::wstring());
    endpoint.EngineConfig.set(_ZVAPOCOMAPI_EngineConfig{});
    // At this point the new name is paired with the empty config until the next line. A handler
    // that runs on the name and reads both must cope with that.
    endpoint.EngineShortName.set(name);
    endpoint.EngineConfig.set(*config);
    DBG_TRACE_Line(rec, L"Engine Name = %s\n", endpoint.EngineShortName.value.c_str());
    if (!FinishConfigWrite(endpoint, endpoint.WriteForcedEngineToReg(nullptr)))
        return FALSE;
    // Registered only after the write succeeded. The list has to match the value names
    // WriteForcedEngineToReg writes: a name left out here would outlive the endpoint and go on
    // forcing the engine in other processes.
    RemoveWhenGone(endpoint, {L"EngineEnforcerID", L"ForcedEngineName", L"ForcedEngineConfig"});
    return TRUE;
}

// Follows the order of SetEngine: check, set, write, then register the values for removal. The
// name is set directly, without first passing through an empty one.
BOOL SetIOConfig(Endpoint& endpoint, const char* ioConfig)
{
    if (!APOTypeSet(endpoint))
        return FailAPOTypeNotSet(endpoint);
    std::wstring name;
    if (!TakeForcedName(endpoint, ioConfig, name))
        return FALSE;
    endpoint.ErrorContext().RecordError(0);
    endpoint.IOConfigName.set(name);
    if (!FinishConfigWrite(endpoint, endpoint.WriteForcedIOConfigToReg(nullptr)))
        return FALSE;
    RemoveWhenGone(endpoint, {L"IOConfigEnforcerID", L"ForcedIOConfig"});
    return TRUE;
}
}  // namespace

// The error is reset first so that one recorded by a later step survives. UpdateEngine has to run
// before EngineShortName is read, since it is what brings the name in line with the registry;
// without it the caller could get a stale engine.
extern "C" int ZVAPOCOMAPI_GetEngine(void* epHandle, char* engineName)
{
    return RunLocked<Endpoint>(epHandle, FALSE, [&](Endpoint& endpoint) {
        endpoint.ErrorContext().RecordError(0);
        ReceiverOf(endpoint)->UpdateEngine(&endpoint);
        return HandOutUtf8Name(endpoint, epHandle, L"ZVAPOCOMAPI_GetEngine", endpoint.EngineShortName.value,
                               endpoint.LastEngine, true, nullptr, engineName, kNameBytes);
    });
}

// Works like ZVAPOCOMAPI_GetEngine: refresh first, then hand out the name. LastIOConfig is this
// getter's own record, separate from LastEngine, so that reading one does not affect the other.
extern "C" int ZVAPOCOMAPI_GetIOConfig(void* epHandle, char* ioConfig)
{
    return RunLocked<Endpoint>(epHandle, FALSE, [&](Endpoint& endpoint) {
        endpoint.ErrorContext().RecordError(0);
        ReceiverOf(endpoint)->UpdateIOConfig(&endpoint, false);
        return HandOutUtf8Name(endpoint, epHandle, L"ZVAPOCOMAPI_GetIOConfig", endpoint.IOConfigName.value,
                               endpoint.LastIOConfig, false, L"I/O Config = %s\n", ioConfig, kNameBytes);
    });
}

extern "C" int ZVAPOCOMAPI_SetEngine(void* epHandle, const char* engineName, const _ZVAPOCOMAPI_EngineConfig* config)
{
    return RunExport<Endpoint>(epHandle, FALSE, L"ZVAPOCOMAPI_SetEngine", NoFurtherArgs,
                               [&](Endpoint& endpoint, DBG_TRACE* rec) {
                                   return SetEngine(endpoint, rec, engineName, config);
                               });
}

extern "C" int ZVAPOCOMAPI_SetIOConfig(void* epHandle, const char* ioConfig)
{
    return RunExport<Endpoint>(epHandle, FALSE, L"ZVAPOCOMAPI_SetIOConfig", NoFurtherArgs,
                               [&](Endpoint& endpoint, DBG_TRACE*) { return SetIOConfig(endpoint, ioConfig); });
}

// The caller owns the returned array and gives it back through ZVAPOCOMAPI_FreeIOConfigs with the
// count it received here.
extern "C" int ZVAPOCOMAPI_GetIOConfigs(void* epHandle, unsigned* count, wchar_t*** names)
{
    return RunExport<Endpoint>(epHandle, FALSE, L"ZVAPOCOMAPI_GetIOConfigs", NoFurtherArgs,
                               [&](Endpoint& endpoint, DBG_TRACE*) {
                                   return HandOutStoreListing(endpoint, &CAPOPresetFileBase::GetIOConfigs, count,
                                                              names);
                               });
}

// The array was built by HandOutStoreListing but is freed by the store's FreeIOConfigs, so the two
// must agree on how the array and its strings are allocated. Changing one side means changing the
// other.
extern "C" int ZVAPOCOMAPI_FreeIOConfigs(void* epHandle, int count, wchar_t** names)
{
    return RunExport<Endpoint>(epHandle, FALSE, L"ZVAPOCOMAPI_FreeIOConfigs", NoFurtherArgs,
                               [&](Endpoint& endpoint, DBG_TRACE*) {
                                   return FreeStoreListing(endpoint, &CAPOPresetFileBase::FreeIOConfigs, count, names);
                               });
}

// Takes no handle and so runs outside the frame: this function takes no lock, opens no trace scope
// and sets no error value.
extern "C" const _ZVAPOCOMAPI_EngineConfig* ZVAPOCOMAPI_GetEngineDefaultConfig(const char* engineName)
{
    return _ZVAPOCOMAPI_GetEngineDefaultConfig(engineName);
}
