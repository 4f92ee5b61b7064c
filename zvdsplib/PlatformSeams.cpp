#include "zvdsplib/PlatformSeams.h"

#include "controlapi/PolicyConfig.h"

#include <objbase.h>

namespace {
HRESULT CreateSystemPolicyConfig(IPolicyConfig** out)
{
    // Any kind of server: the class may live in or out of process.
    return CoCreateInstance(CLSID_ZvPolicyConfigClient, nullptr, CLSCTX_ALL, __uuidof(IPolicyConfig),
                            reinterpret_cast<void**>(out));
}

HRESULT ActivateOnDevice(IMMDevice* device, REFIID iid, DWORD classContext, PROPVARIANT* parameters, void** out)
{
    return device->Activate(iid, classContext, parameters, out);
}
}

// Constant-initialised: in place before any initialiser of the library runs.
constinit PlatformSeams g_platformSeams = {&CreateSystemPolicyConfig, &ActivateOnDevice};
