/*
 * Serves a settable master level from memory, or the failure a test has chosen, and records each
 * successful change.
 */
#include "tests/support/EndpointVolumeDouble.h"

HRESULT CEndpointVolumeDouble::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(IAudioEndpointVolume))) {
        *object = static_cast<IAudioEndpointVolume*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT CEndpointVolumeDouble::GetMasterVolumeLevelScalar(FLOAT* out)
{
    if (FAILED(getFailure))
        return getFailure;
    *out = level;
    return S_OK;
}

HRESULT CEndpointVolumeDouble::SetMasterVolumeLevelScalar(FLOAT value, LPCGUID eventContext)
{
    if (FAILED(setFailure))
        return setFailure;
    // Reached only when no failure is set, so the count leaves out refused calls. A null context
    // is recorded as the zero GUID.
    level = value;
    ++sets;
    lastEventContext = eventContext ? *eventContext : GUID{};
    return S_OK;
}
