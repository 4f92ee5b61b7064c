/*
 * Lends out one of three member stores by Kind, which is also the index into stores and
 * openFailure; attempts are logged before the failure check, so refused openings count, and the
 * returned pointer is valid only while this object lives.
 */
#include "tests/support/SystemEffectsStoreDouble.h"

HRESULT CSystemEffectsStoreDouble::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(IAudioSystemEffectsPropertyStore))) {
        *object = static_cast<IAudioSystemEffectsPropertyStore*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT CSystemEffectsStoreDouble::OpenStore(Kind kind, DWORD access, IPropertyStore** store)
{
    opens.push_back({kind, access});
    *store = nullptr;
    if (FAILED(openFailure[kind]))
        return openFailure[kind];
    *store = &stores[kind];
    return S_OK;
}
