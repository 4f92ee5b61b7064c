#include "zvdsplib/PlatformSeams.h"

#include "zvdsplib/PolicyConfig.h"

#include <objbase.h>

namespace {
HRESULT CreateSystemPolicyConfig(IPolicyConfig** out)
{
    // Any kind of server: the class may live in or out of process.
    return CoCreateInstance(CLSID_ZvPolicyConfigClient, nullptr, CLSCTX_ALL, __uuidof(IPolicyConfig),
                            reinterpret_cast<void**>(out));
}

// A COM method cannot sit in a plain function pointer, so the device travels as the first
// argument.
HRESULT ActivateOnDevice(IMMDevice* device, REFIID iid, DWORD classContext, PROPVARIANT* parameters, void** out)
{
    return device->Activate(iid, classContext, parameters, out);
}

BOOL SystemProductInfo(DWORD major, DWORD minor, DWORD servicePackMajor, DWORD servicePackMinor, DWORD* productType)
{
    return GetProductInfo(major, minor, servicePackMajor, servicePackMinor, productType);
}

// Results here are CONFIGRET codes, where success is CR_SUCCESS; HRESULT tests such as FAILED do
// not apply.
CONFIGRET LocateDevNode(DEVINST* node, DEVINSTID_W deviceInstanceID, ULONG flags)
{
    return CM_Locate_DevNodeW(node, deviceInstanceID, flags);
}

CONFIGRET OpenDevNodeKey(DEVINST node, REGSAM access, ULONG hardwareProfile, REGDISPOSITION disposition, HKEY* key,
                         ULONG flags)
{
    return CM_Open_DevNode_Key(node, access, hardwareProfile, disposition, key, flags);
}

// Returns a Win32 error code, ERROR_SUCCESS when registered; the registration it yields is what
// UnregisterSuspendResume takes.
DWORD RegisterSuspendResume(DWORD flags, HANDLE recipient, PHPOWERNOTIFY registration)
{
    return PowerRegisterSuspendResumeNotification(flags, recipient, registration);
}

DWORD UnregisterSuspendResume(HPOWERNOTIFY registration)
{
    return PowerUnregisterSuspendResumeNotification(registration);
}
}

// Constant-initialised: in place before any initialiser of the library runs.
constinit PlatformSeams g_platformSeams = {&CreateSystemPolicyConfig, &ActivateOnDevice, &SystemProductInfo,
                                           &LocateDevNode,           &OpenDevNodeKey,   &RegisterSuspendResume,
                                           &UnregisterSuspendResume};
