// An endpoint volume of the test's own, for the volume paths Wine cannot
// show (its SetMasterVolumeLevelScalar returns E_NOTIMPL): a master level
// that reads and sets, with the event context of the last change.
#pragma once

#include <windows.h>
#include <endpointvolume.h>

class CEndpointVolumeDouble final : public IAudioEndpointVolume {
public:
    explicit CEndpointVolumeDouble(float level = 1.0f) : level(level) {}
    CEndpointVolumeDouble(const CEndpointVolumeDouble&) = delete;
    CEndpointVolumeDouble& operator=(const CEndpointVolumeDouble&) = delete;

    float level;
    // Results of the master-level calls other than S_OK; a failing call changes nothing.
    HRESULT getFailure = S_OK;
    HRESULT setFailure = S_OK;
    int sets = 0;
    GUID lastEventContext{};

    // IUnknown: the double lives on the test's stack, so Release never frees it.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE GetMasterVolumeLevelScalar(FLOAT* out) override;
    HRESULT STDMETHODCALLTYPE SetMasterVolumeLevelScalar(FLOAT value, LPCGUID eventContext) override;

    // The rest of the interface is not used by the library.
    HRESULT STDMETHODCALLTYPE RegisterControlChangeNotify(IAudioEndpointVolumeCallback*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnregisterControlChangeNotify(IAudioEndpointVolumeCallback*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetChannelCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMasterVolumeLevel(FLOAT, LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMasterVolumeLevel(FLOAT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetChannelVolumeLevel(UINT, FLOAT, LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetChannelVolumeLevelScalar(UINT, FLOAT, LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetChannelVolumeLevel(UINT, FLOAT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetChannelVolumeLevelScalar(UINT, FLOAT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMute(WINBOOL, LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMute(WINBOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVolumeStepInfo(UINT*, UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE VolumeStepUp(LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE VolumeStepDown(LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryHardwareSupport(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVolumeRange(FLOAT*, FLOAT*, FLOAT*) override { return E_NOTIMPL; }
};
