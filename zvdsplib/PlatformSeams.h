// The platform services that tests stand in for, named in one place. Each
// is a function pointer that starts at the real service; a test program
// that links the library's code may point it at a double of its own for
// the whole process (before the code under test runs, and back afterwards).
#pragma once

#include <windows.h>
#include <cfgmgr32.h>
#include <mmdeviceapi.h>

#include "zvdsplib/SuspendResumeNotificationApi.h"

struct IPolicyConfig;

struct PlatformSeams {
    // Creates the effect-policy interface (the policy-config class of the
    // Windows audio service).
    HRESULT (*createPolicyConfig)(IPolicyConfig** out);
    // IMMDevice::Activate, for every interface the library activates on an
    // endpoint device: the endpoint volume and the system-effects property
    // store.
    HRESULT (*activateDeviceInterface)(IMMDevice* device, REFIID iid, DWORD classContext, PROPVARIANT* parameters,
                                       void** out);
    // GetProductInfo: the product type decides whether device settings live
    // in the device's software key. Wine reports one fixed type.
    BOOL (*getProductInfo)(DWORD major, DWORD minor, DWORD servicePackMajor, DWORD servicePackMinor,
                           DWORD* productType);
    // CM_Locate_DevNodeW and CM_Open_DevNode_Key: the device node of an audio
    // device and its software key, the settings root on the restricted
    // product types. Wine has no device nodes.
    CONFIGRET (*locateDevNode)(DEVINST* node, DEVINSTID_W deviceInstanceID, ULONG flags);
    CONFIGRET (*openDevNodeKey)(DEVINST node, REGSAM access, ULONG hardwareProfile, REGDISPOSITION disposition,
                                HKEY* key, ULONG flags);
    // The suspend and resume notification of the parameter polling thread.
    // Wine registers and never calls back.
    DWORD (*registerSuspendResumeNotification)(DWORD flags, HANDLE recipient, PHPOWERNOTIFY registration);
    DWORD (*unregisterSuspendResumeNotification)(HPOWERNOTIFY registration);
};

extern PlatformSeams g_platformSeams;
