// A property store of the test's own: the values a test sets, and for any
// other key what an endpoint's store answers for a property it lacks.
#pragma once

#include <windows.h>
#include <propsys.h>

#include <string>
#include <vector>

class CPropertyStoreDouble final : public IPropertyStore {
public:
    CPropertyStoreDouble() = default;
    ~CPropertyStoreDouble();
    CPropertyStoreDouble(const CPropertyStoreDouble&) = delete;
    CPropertyStoreDouble& operator=(const CPropertyStoreDouble&) = delete;

    CPropertyStoreDouble& SetUInt32(const PROPERTYKEY& key, ULONG value);
    CPropertyStoreDouble& SetString(const PROPERTYKEY& key, const std::wstring& value);
    CPropertyStoreDouble& SetBstr(const PROPERTYKEY& key, const std::wstring& value);
    // GetValue of the key fails with this result.
    CPropertyStoreDouble& SetFailure(const PROPERTYKEY& key, HRESULT result);
    // Every SetValue fails with this result and stores nothing (S_OK: none fails).
    CPropertyStoreDouble& SetWriteFailure(HRESULT result);

    // IUnknown: the double lives on the test's stack, so Release never frees it.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override;
    HRESULT STDMETHODCALLTYPE GetAt(DWORD index, PROPERTYKEY* key) override;
    // A missing key reads as VT_EMPTY with S_OK, as on Windows.
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override;
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) override;
    HRESULT STDMETHODCALLTYPE Commit() override
    {
        ++commits;
        return S_OK;
    }

    int commits = 0;

private:
    struct Entry {
        PROPERTYKEY key;
        PROPVARIANT value;
        HRESULT failure;
    };
    Entry& Slot(const PROPERTYKEY& key);
    std::vector<Entry> entries;
    HRESULT writeFailure = S_OK;
};
