// The system-effects property stores of an endpoint, of the test's own
// (Wine's endpoints have none): three property store doubles, and which of
// them were opened how.
#pragma once

#include <windows.h>

#include "controlapi/SystemEffectsPropertyStore.h"
#include "tests/support/PropertyStoreDouble.h"

#include <vector>

class CSystemEffectsStoreDouble final : public IAudioSystemEffectsPropertyStore {
public:
    enum Kind { Default = 0, User = 1, Volatile = 2 };

    CSystemEffectsStoreDouble() = default;
    CSystemEffectsStoreDouble(const CSystemEffectsStoreDouble&) = delete;
    CSystemEffectsStoreDouble& operator=(const CSystemEffectsStoreDouble&) = delete;

    CPropertyStoreDouble stores[3];
    // Opening a store fails with this result when it is not S_OK.
    HRESULT openFailure[3] = {S_OK, S_OK, S_OK};
    struct Open {
        Kind kind;
        DWORD access;
    };
    std::vector<Open> opens;

    // IUnknown: the double lives on the test's stack, so Release never frees it.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE OpenDefaultPropertyStore(DWORD access, IPropertyStore** store) override
    {
        return OpenStore(Default, access, store);
    }
    HRESULT STDMETHODCALLTYPE OpenUserPropertyStore(DWORD access, IPropertyStore** store) override
    {
        return OpenStore(User, access, store);
    }
    HRESULT STDMETHODCALLTYPE OpenVolatilePropertyStore(DWORD access, IPropertyStore** store) override
    {
        return OpenStore(Volatile, access, store);
    }
    HRESULT STDMETHODCALLTYPE ResetUserPropertyStore() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ResetVolatilePropertyStore() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterPropertyChangeNotification(IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnregisterPropertyChangeNotification(IUnknown*) override { return E_NOTIMPL; }

private:
    HRESULT OpenStore(Kind kind, DWORD access, IPropertyStore** store);
};
