// The system's own receiver of audio endpoint events. Receivers are called
// on the dispatcher thread of their API context, never on the operating
// system's notification thread, and are held only through weak references.
#pragma once

#include <windows.h>
#include <mmdeviceapi.h>

#include "zvdsplib/RefCount.h"

#include <string>

class IMMNotificationReceiver : public virtual IAddReleaseRef, public virtual IWeakRefCtrlBlockProvider {
public:
    virtual void OnDefaultDeviceChanged(EDataFlow flow, ERole role, const std::wstring& id) = 0;
    virtual void OnDeviceAdded(const std::wstring& id) = 0;
    virtual void OnDeviceRemoved(const std::wstring& id) = 0;
    virtual void OnDeviceStateChanged(const std::wstring& id, DWORD newState) = 0;
    virtual void OnPropertyValueChanged(const std::wstring& id, PROPERTYKEY key) = 0;
};
