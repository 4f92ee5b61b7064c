// The platform services that tests stand in for, named in one place. Each
// is a function pointer that starts at the real service; a test program
// that links the library's code may point it at a double of its own for
// the whole process (before the code under test runs, and back afterwards).
#pragma once

#include <windows.h>
#include <mmdeviceapi.h>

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
};

extern PlatformSeams g_platformSeams;
