// The system-effects property stores of an endpoint device, which Windows
// hands out through IMMDevice::Activate with the effect's class id as the
// activation parameter. mingw does not declare the interface: the system
// opens only the three stores, and declares the entries after them to give
// the table its full shape.
#pragma once

#include <windows.h>
#include <propsys.h>

struct IAudioSystemEffectsPropertyStore : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE OpenDefaultPropertyStore(DWORD stgmAccess, IPropertyStore** store) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenUserPropertyStore(DWORD stgmAccess, IPropertyStore** store) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenVolatilePropertyStore(DWORD stgmAccess, IPropertyStore** store) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResetUserPropertyStore() = 0;
    virtual HRESULT STDMETHODCALLTYPE ResetVolatilePropertyStore() = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterPropertyChangeNotification(IUnknown* callback) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnregisterPropertyChangeNotification(IUnknown* callback) = 0;
};
__CRT_UUID_DECL(IAudioSystemEffectsPropertyStore, 0x302AE7F9, 0xD7E0, 0x43E4, 0x97, 0x1B, 0x1F, 0x82, 0x93, 0x61,
                0x3D, 0x2A)
