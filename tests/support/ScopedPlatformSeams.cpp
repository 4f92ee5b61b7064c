#include "tests/support/ScopedPlatformSeams.h"

#include "controlapi/PolicyConfig.h"

namespace {
ScopedPlatformSeams* g_current = nullptr;
}

ScopedPlatformSeams::ScopedPlatformSeams() : saved(g_platformSeams)
{
    g_current = this;
    g_platformSeams.createPolicyConfig = &CreatePolicyConfig;
    g_platformSeams.activateDeviceInterface = &Activate;
}

ScopedPlatformSeams::~ScopedPlatformSeams()
{
    g_platformSeams = saved;
    g_current = nullptr;
}

void ScopedPlatformSeams::HandOut(REFIID iid, IUnknown* object)
{
    handed.push_back({iid, object});
}

HRESULT ScopedPlatformSeams::CreatePolicyConfig(IPolicyConfig** out)
{
    *out = g_current->policyConfig;
    if (!*out)
        return REGDB_E_CLASSNOTREG;
    (*out)->AddRef();
    return S_OK;
}

HRESULT ScopedPlatformSeams::Activate(IMMDevice* device, REFIID iid, DWORD classContext, PROPVARIANT* parameters,
                                      void** out)
{
    Activation seen{iid, classContext, VT_EMPTY, GUID{}};
    if (parameters) {
        seen.parameterType = parameters->vt;
        if (parameters->vt == VT_CLSID && parameters->puuid)
            seen.parameterClsid = *parameters->puuid;
    }
    g_current->activations.push_back(seen);
    for (const Handed& h : g_current->handed)
        if (IsEqualIID(h.iid, iid))
            return h.object->QueryInterface(iid, out);
    return g_current->saved.activateDeviceInterface(device, iid, classContext, parameters, out);
}
