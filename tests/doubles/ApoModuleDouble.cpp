// The product's APO module for tests: exports ZVAPOAPI_Initialize and
// ZVAPOAPI_Free, reports every call to the test's hub and carries a version
// resource (ApoModuleDouble.rc), whose version the build chooses per copy.
#include "tests/doubles/ApoDoubleHub.h"

#include <propsys.h>

#include <cwchar>

#define DOUBLE_EXPORT extern "C" __declspec(dllexport)

namespace {
// Instances are slots of a table: their addresses are distinct and there is
// nothing to free.
char g_instances[64];
LONG g_nextInstance = -1;

IApoDoubleHub* Hub()
{
    auto find = reinterpret_cast<ZvApoDoubleHubFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(nullptr), kApoDoubleHubExport)));
    return find ? find() : nullptr;
}

ApoDoubleCall NewCall(ApoDoubleEntry entry)
{
    ApoDoubleCall call{};
    call.entry = entry;
    HMODULE self = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&NewCall), &self))
        GetModuleFileNameW(self, call.module, MAX_PATH);
    return call;
}
}

DOUBLE_EXPORT HRESULT ZVAPOAPI_Initialize(int kind, void** instance, const wchar_t* endpointGuidText,
                                          const GUID* endpointGuid, IPropertyStore* deviceProperties,
                                          int hardwareOnly)
{
    ApoDoubleCall call = NewCall(ApoDoubleEntry::Initialize);
    call.kind = kind;
    if (endpointGuidText)
        std::wcsncpy(call.endpointGuidText, endpointGuidText, 63);
    call.hasEndpointGuid = endpointGuid != nullptr;
    if (endpointGuid)
        call.endpointGuid = *endpointGuid;
    call.hasDeviceProperties = deviceProperties != nullptr;
    call.hardwareOnly = hardwareOnly;
    IApoDoubleHub* hub = Hub();
    call.result = !instance ? E_POINTER : hub ? hub->InitializeResult() : S_OK;
    if (SUCCEEDED(call.result))
        call.instance = &g_instances[static_cast<unsigned>(InterlockedIncrement(&g_nextInstance)) % sizeof(g_instances)];
    if (instance)
        *instance = call.instance;
    if (hub)
        hub->Record(call);
    return call.result;
}

DOUBLE_EXPORT void ZVAPOAPI_Free(void* instance)
{
    ApoDoubleCall call = NewCall(ApoDoubleEntry::Free);
    call.instance = instance;
    if (IApoDoubleHub* hub = Hub())
        hub->Record(call);
}
