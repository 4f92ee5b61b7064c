// The effect-policy interface of the test's own (Wine registers no
// policy-config class): one value that every property reads as, the calls
// it saw, and the values written.
#pragma once

#include <windows.h>
#include <propidl.h>

#include "zvdsplib/PolicyConfig.h"

#include <string>

class CPolicyConfigDouble final : public IPolicyConfig {
public:
    CPolicyConfigDouble();
    ~CPolicyConfigDouble();
    CPolicyConfigDouble(const CPolicyConfigDouble&) = delete;
    CPolicyConfigDouble& operator=(const CPolicyConfigDouble&) = delete;

    // What every read returns (VT_EMPTY at first).
    void SetReadValue(const PROPVARIANT& value);
    // Results of the property calls other than S_OK.
    HRESULT getFailure = S_OK;
    HRESULT setFailure = S_OK;

    // The arguments of the last property call and the last value written.
    std::wstring endpointID;
    int selector = 0;
    PROPERTYKEY key{};
    PROPVARIANT written;
    int calls = 0;

    // IUnknown: the double lives on the test's stack, so Release never frees it.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE GetPropertyValue(LPCWSTR id, int selector, const PROPERTYKEY& key,
                                               PROPVARIANT* value) override;
    HRESULT STDMETHODCALLTYPE SetPropertyValue(LPCWSTR id, int selector, const PROPERTYKEY& key,
                                               PROPVARIANT* value) override;

    // The entries before the two the library calls.
    HRESULT STDMETHODCALLTYPE Entry4() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Entry5() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Entry6() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Entry7() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Entry8() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Entry9() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Entry10() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Entry11() override { return E_NOTIMPL; }

private:
    void Saw(LPCWSTR id, int selector, const PROPERTYKEY& key);
    PROPVARIANT readValue;
};
