// The effect-policy interface of the Windows audio service. Windows does not
// document it and mingw does not declare it: the system calls only its
// property getter and setter, the twelfth and thirteenth entries of its
// table, and declares the entries before them only to place those two.
#pragma once

#include <windows.h>
#include <mmdeviceapi.h>
#include <propidl.h>

// {870AF99C-171D-4F9E-AF0D-E63DF40C2BC9}
inline constexpr CLSID CLSID_ZvPolicyConfigClient = {
    0x870AF99C, 0x171D, 0x4F9E, {0xAF, 0x0D, 0xE6, 0x3D, 0xF4, 0x0C, 0x2B, 0xC9}};

struct IPolicyConfig : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Entry4() = 0;
    virtual HRESULT STDMETHODCALLTYPE Entry5() = 0;
    virtual HRESULT STDMETHODCALLTYPE Entry6() = 0;
    virtual HRESULT STDMETHODCALLTYPE Entry7() = 0;
    virtual HRESULT STDMETHODCALLTYPE Entry8() = 0;
    virtual HRESULT STDMETHODCALLTYPE Entry9() = 0;
    virtual HRESULT STDMETHODCALLTYPE Entry10() = 0;
    virtual HRESULT STDMETHODCALLTYPE Entry11() = 0;
    // The property selector is the property id.
    virtual HRESULT STDMETHODCALLTYPE GetPropertyValue(LPCWSTR endpointID, int selector, const PROPERTYKEY& key,
                                                       PROPVARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPropertyValue(LPCWSTR endpointID, int selector, const PROPERTYKEY& key,
                                                       PROPVARIANT* value) = 0;
};
__CRT_UUID_DECL(IPolicyConfig, 0xF8679F50, 0x850A, 0x41CF, 0x9C, 0x72, 0x43, 0x0F, 0x29, 0x02, 0x90, 0xC8)
