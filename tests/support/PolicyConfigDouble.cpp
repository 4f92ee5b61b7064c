/*
 * Answers property reads with one stored value and keeps a copy of the last successful write, so a
 * test can check both directions. Both property calls go through Saw first, then return the
 * configured failure or copy a PROPVARIANT. The stored variants own their contents, so they are
 * initialised before use and cleared before they are replaced or destroyed.
 */
#include "tests/support/PolicyConfigDouble.h"

CPolicyConfigDouble::CPolicyConfigDouble()
{
    PropVariantInit(&written);
    PropVariantInit(&readValue);
}

CPolicyConfigDouble::~CPolicyConfigDouble()
{
    PropVariantClear(&written);
    PropVariantClear(&readValue);
}

void CPolicyConfigDouble::SetReadValue(const PROPVARIANT& value)
{
    PropVariantClear(&readValue);
    PropVariantCopy(&readValue, &value);
}

HRESULT CPolicyConfigDouble::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(IPolicyConfig))) {
        *object = static_cast<IPolicyConfig*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// Runs before the failure check, so calls that fail are counted too; a null id is recorded as an
// empty string.
void CPolicyConfigDouble::Saw(LPCWSTR id, int selectorUsed, const PROPERTYKEY& keyUsed)
{
    endpointID = id ? id : L"";
    selector = selectorUsed;
    key = keyUsed;
    ++calls;
}

HRESULT CPolicyConfigDouble::GetPropertyValue(LPCWSTR id, int selectorUsed, const PROPERTYKEY& keyUsed,
                                              PROPVARIANT* value)
{
    Saw(id, selectorUsed, keyUsed);
    if (FAILED(getFailure))
        return getFailure;
    return PropVariantCopy(value, &readValue);
}

HRESULT CPolicyConfigDouble::SetPropertyValue(LPCWSTR id, int selectorUsed, const PROPERTYKEY& keyUsed,
                                              PROPVARIANT* value)
{
    Saw(id, selectorUsed, keyUsed);
    if (FAILED(setFailure))
        return setFailure;
    PropVariantClear(&written);
    return PropVariantCopy(&written, value);
}
