// Doubles behind the library's platform seams (zvdsplib/PlatformSeams.h)
// for as long as this lives; one at a time. The seams are those of the test
// program's own copy of the library's code, not of a loaded DLL.
#pragma once

#include <windows.h>
#include <mmdeviceapi.h>

#include "zvdsplib/PlatformSeams.h"

#include <map>
#include <vector>

class ScopedPlatformSeams {
public:
    ScopedPlatformSeams();
    ~ScopedPlatformSeams();
    ScopedPlatformSeams(const ScopedPlatformSeams&) = delete;
    ScopedPlatformSeams& operator=(const ScopedPlatformSeams&) = delete;

    // The policy config that every API context created meanwhile gets; null
    // (as at first) fails the creation with REGDB_E_CLASSNOTREG, as on Wine.
    IPolicyConfig* policyConfig = nullptr;

    // Activations of `iid` on any device hand out `object` (held by the
    // test); other interfaces are activated on the device.
    void HandOut(REFIID iid, IUnknown* object);

    // Every activation seen, with its activation parameter.
    struct Activation {
        IID iid;
        DWORD classContext;
        VARTYPE parameterType;
        GUID parameterClsid;
    };
    std::vector<Activation> activations;

private:
    static HRESULT CreatePolicyConfig(IPolicyConfig** out);
    static HRESULT Activate(IMMDevice* device, REFIID iid, DWORD classContext, PROPVARIANT* parameters, void** out);

    struct Handed {
        IID iid;
        IUnknown* object;
    };
    std::vector<Handed> handed;
    PlatformSeams saved;
};

// GetProductInfo reports `productType` while this lives (Wine's is fixed).
class ScopedProductType {
public:
    explicit ScopedProductType(DWORD productType);
    ~ScopedProductType();
    ScopedProductType(const ScopedProductType&) = delete;
    ScopedProductType& operator=(const ScopedProductType&) = delete;

private:
    static BOOL Report(DWORD, DWORD, DWORD, DWORD, DWORD* productType);
    decltype(PlatformSeams::getProductInfo) saved;
};

// Every device id locates one device node whose software key is `key`
// (a key of the test's, duplicated for each opening) while this lives;
// Wine has no device nodes. Null: the key cannot be opened.
class ScopedDeviceNode {
public:
    explicit ScopedDeviceNode(HKEY key);
    ~ScopedDeviceNode();
    ScopedDeviceNode(const ScopedDeviceNode&) = delete;
    ScopedDeviceNode& operator=(const ScopedDeviceNode&) = delete;

    // The access of every opening asked for, in order.
    std::vector<REGSAM> openings;

private:
    static CONFIGRET Locate(DEVINST* node, DEVINSTID_W deviceInstanceID, ULONG flags);
    static CONFIGRET Open(DEVINST node, REGSAM access, ULONG hardwareProfile, REGDISPOSITION disposition, HKEY* key,
                          ULONG flags);
    HKEY key;
    decltype(PlatformSeams::locateDevNode) savedLocate;
    decltype(PlatformSeams::openDevNodeKey) savedOpen;
};

// Registrations for suspend and resume notifications are kept here, so that
// a test calls back as the system would (Wine never does).
class ScopedSuspendResumeRegistration {
public:
    ScopedSuspendResumeRegistration();
    ~ScopedSuspendResumeRegistration();
    ScopedSuspendResumeRegistration(const ScopedSuspendResumeRegistration&) = delete;
    ScopedSuspendResumeRegistration& operator=(const ScopedSuspendResumeRegistration&) = delete;

    // Calls every live registration's callback with the event type.
    void Notify(ULONG type);
    size_t Live() const { return live.size(); }

private:
    static DWORD Register(DWORD flags, HANDLE recipient, PHPOWERNOTIFY registration);
    static DWORD Unregister(HPOWERNOTIFY registration);
    // By the number that stands for the registration's handle.
    std::map<size_t, DEVICE_NOTIFY_SUBSCRIBE_PARAMETERS> live;
    size_t registered = 0;
    decltype(PlatformSeams::registerSuspendResumeNotification) savedRegister;
    decltype(PlatformSeams::unregisterSuspendResumeNotification) savedUnregister;
};
