/*
 * Keeps a list of keys, each with a value or a failure, and serves it through IPropertyStore. The
 * setters and SetValue go through Slot, which finds or appends the key's entry and hands it back
 * emptied. GetValue copies out, so the caller owns its result while the store keeps its own until
 * the destructor clears it.
 */
#include "tests/support/PropertyStoreDouble.h"

#include <propvarutil.h>

#include <cstring>

CPropertyStoreDouble::~CPropertyStoreDouble()
{
    for (Entry& e : entries)
        PropVariantClear(&e.value);
}

// An existing entry keeps its index but loses both value and failure, so the last setter wins:
// SetUInt32 after SetFailure makes the key readable again. The reference lasts only until another
// key is appended, because the vector may reallocate.
CPropertyStoreDouble::Entry& CPropertyStoreDouble::Slot(const PROPERTYKEY& key)
{
    for (Entry& e : entries)
        if (IsEqualPropertyKey(e.key, key)) {
            PropVariantClear(&e.value);
            e.failure = S_OK;
            return e;
        }
    entries.push_back({key, {}, S_OK});
    PropVariantInit(&entries.back().value);
    return entries.back();
}

CPropertyStoreDouble& CPropertyStoreDouble::SetUInt32(const PROPERTYKEY& key, ULONG value)
{
    Entry& e = Slot(key);
    e.value.vt = VT_UI4;
    e.value.ulVal = value;
    return *this;
}

CPropertyStoreDouble& CPropertyStoreDouble::SetString(const PROPERTYKEY& key, const std::wstring& value)
{
    Entry& e = Slot(key);
    // Counts the terminating zero: "abc" takes 4 characters, 8 bytes.
    const size_t bytes = (value.size() + 1) * sizeof(wchar_t);
    e.value.vt = VT_LPWSTR;
    // PropVariantClear frees a VT_LPWSTR with CoTaskMemFree, so the copy must come from the
    // matching allocator.
    e.value.pwszVal = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
    std::memcpy(e.value.pwszVal, value.c_str(), bytes);
    return *this;
}

CPropertyStoreDouble& CPropertyStoreDouble::SetBstr(const PROPERTYKEY& key, const std::wstring& value)
{
    Entry& e = Slot(key);
    e.value.vt = VT_BSTR;
    e.value.bstrVal = SysAllocString(value.c_str());
    return *this;
}

CPropertyStoreDouble& CPropertyStoreDouble::SetFailure(const PROPERTYKEY& key, HRESULT result)
{
    Slot(key).failure = result;
    return *this;
}

HRESULT CPropertyStoreDouble::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPropertyStore)) {
        *object = static_cast<IPropertyStore*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT CPropertyStoreDouble::GetCount(DWORD* count)
{
    *count = static_cast<DWORD>(entries.size());
    return S_OK;
}

HRESULT CPropertyStoreDouble::GetAt(DWORD index, PROPERTYKEY* key)
{
    if (index >= entries.size())
        return E_INVALIDARG;
    *key = entries[index].key;
    return S_OK;
}

HRESULT CPropertyStoreDouble::GetValue(REFPROPERTYKEY key, PROPVARIANT* value)
{
    // Initialised first, so the caller can clear the variant even after a failure or a missing
    // key.
    PropVariantInit(value);
    for (const Entry& e : entries)
        if (IsEqualPropertyKey(e.key, key))
            return FAILED(e.failure) ? e.failure : PropVariantCopy(value, &e.value);
    return S_OK;
}

HRESULT CPropertyStoreDouble::SetValue(REFPROPERTYKEY key, REFPROPVARIANT value)
{
    return PropVariantCopy(&Slot(key).value, &value);
}
