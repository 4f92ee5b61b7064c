// Doubles behind the library's platform seams (zvdsplib/PlatformSeams.h)
// for as long as this lives; one at a time. The seams are those of the test
// program's own copy of the library's code, not of a loaded DLL.
#pragma once

#include <windows.h>
#include <mmdeviceapi.h>

#include "zvdsplib/PlatformSeams.h"

#include <vector>

class ScopedPlatformSeams {
public:
    ScopedPlatformSeams();
    ~ScopedPlatformSeams();
    ScopedPlatformSeams(const ScopedPlatformSeams&) = delete;
    ScopedPlatformSeams& operator=(const ScopedPlatformSeams&) = delete;

    // The policy config that every API context created meanwhile gets; null
    // (as at first) fails the creation with REGDB_E_CLASSNOTREG, as on Wine.
    IPolicyConfig* policyConfig = nullptr;

    // Activations of `iid` on any device hand out `object` (held by the
    // test); other interfaces are activated on the device.
    void HandOut(REFIID iid, IUnknown* object);

    // Every activation seen, with its activation parameter.
    struct Activation {
        IID iid;
        DWORD classContext;
        VARTYPE parameterType;
        GUID parameterClsid;
    };
    std::vector<Activation> activations;

private:
    static HRESULT CreatePolicyConfig(IPolicyConfig** out);
    static HRESULT Activate(IMMDevice* device, REFIID iid, DWORD classContext, PROPVARIANT* parameters, void** out);

    struct Handed {
        IID iid;
        IUnknown* object;
    };
    std::vector<Handed> handed;
    PlatformSeams saved;
};
