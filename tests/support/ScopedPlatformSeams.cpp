/*
 * Swaps entries of the global table g_platformSeams for static functions while a scope object
 * lives, and puts the earlier entries back when it ends. The entries are plain function pointers
 * without a context argument, so the static functions reach their scope's state through the
 * file-level globals, which the constructors set. Scopes must end in reverse order of creation,
 * since ScopedPlatformSeams restores the whole table, including entries the other scopes swap.
 */
#include "tests/support/ScopedPlatformSeams.h"

#include "zvdsplib/PolicyConfig.h"

namespace {
ScopedPlatformSeams* g_current = nullptr;
DWORD g_productType = 0;
ScopedDeviceNode* g_deviceNode = nullptr;
ScopedSuspendResumeRegistration* g_registrations = nullptr;
// The one device node every id locates.
constexpr DEVINST kDeviceNode = 1;
}

ScopedPlatformSeams::ScopedPlatformSeams() : saved(g_platformSeams)
{
    g_current = this;
    g_platformSeams.createPolicyConfig = &CreatePolicyConfig;
    g_platformSeams.activateDeviceInterface = &Activate;
}

ScopedPlatformSeams::~ScopedPlatformSeams()
{
    g_platformSeams = saved;
    g_current = nullptr;
}

void ScopedPlatformSeams::HandOut(REFIID iid, IUnknown* object)
{
    // Only the raw pointer is kept, with no reference taken, so the object must outlive the
    // activations that may return it.
    handed.push_back({iid, object});
}

HRESULT ScopedPlatformSeams::CreatePolicyConfig(IPolicyConfig** out)
{
    *out = g_current->policyConfig;
    // On this failure the caller's pointer has already been set to null.
    if (!*out)
        return REGDB_E_CLASSNOTREG;
    (*out)->AddRef();
    return S_OK;
}

HRESULT ScopedPlatformSeams::Activate(IMMDevice* device, REFIID iid, DWORD classContext, PROPVARIANT* parameters,
                                      void** out)
{
    // An activation without parameters is recorded as VT_EMPTY with a zero GUID.
    Activation seen{iid, classContext, VT_EMPTY, GUID{}};
    if (parameters) {
        seen.parameterType = parameters->vt;
        if (parameters->vt == VT_CLSID && parameters->puuid)
            seen.parameterClsid = *parameters->puuid;
    }
    // Recorded before the look-up, so handed-out, forwarded and failed activations are all listed.
    g_current->activations.push_back(seen);
    // The first match wins: a second HandOut of the same interface has no effect.
    for (const Handed& h : g_current->handed)
        if (IsEqualIID(h.iid, iid))
            return h.object->QueryInterface(iid, out);
    // Goes through the saved table, because g_platformSeams now points back to this function and
    // would recurse.
    return g_current->saved.activateDeviceInterface(device, iid, classContext, parameters, out);
}

ScopedProductType::ScopedProductType(DWORD productType) : saved(g_platformSeams.getProductInfo)
{
    g_productType = productType;
    g_platformSeams.getProductInfo = &Report;
}

ScopedProductType::~ScopedProductType()
{
    g_platformSeams.getProductInfo = saved;
}

BOOL ScopedProductType::Report(DWORD, DWORD, DWORD, DWORD, DWORD* productType)
{
    *productType = g_productType;
    return TRUE;
}

ScopedDeviceNode::ScopedDeviceNode(HKEY key_)
    : key(key_), savedLocate(g_platformSeams.locateDevNode), savedOpen(g_platformSeams.openDevNodeKey)
{
    g_deviceNode = this;
    g_platformSeams.locateDevNode = &Locate;
    g_platformSeams.openDevNodeKey = &Open;
}

ScopedDeviceNode::~ScopedDeviceNode()
{
    g_platformSeams.locateDevNode = savedLocate;
    g_platformSeams.openDevNodeKey = savedOpen;
    g_deviceNode = nullptr;
}

CONFIGRET ScopedDeviceNode::Locate(DEVINST* node, DEVINSTID_W, ULONG)
{
    *node = kDeviceNode;
    return CR_SUCCESS;
}

CONFIGRET ScopedDeviceNode::Open(DEVINST node, REGSAM access, ULONG, REGDISPOSITION, HKEY* key, ULONG flags)
{
    // Noted before the checks, so refused openings are listed too.
    g_deviceNode->openings.push_back(access);
    if (node != kDeviceNode || flags != CM_REGISTRY_SOFTWARE || !g_deviceNode->key)
        return CR_NO_SUCH_REGISTRY_KEY;
    // The caller gets a handle of its own to close, while the test's key stays open. It carries
    // the rights of the test's key, whatever access was asked for.
    HANDLE duplicate = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), g_deviceNode->key, GetCurrentProcess(), &duplicate, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return CR_FAILURE;
    *key = static_cast<HKEY>(duplicate);
    return CR_SUCCESS;
}

ScopedSuspendResumeRegistration::ScopedSuspendResumeRegistration()
    : savedRegister(g_platformSeams.registerSuspendResumeNotification),
      savedUnregister(g_platformSeams.unregisterSuspendResumeNotification)
{
    g_registrations = this;
    g_platformSeams.registerSuspendResumeNotification = &Register;
    g_platformSeams.unregisterSuspendResumeNotification = &Unregister;
}

ScopedSuspendResumeRegistration::~ScopedSuspendResumeRegistration()
{
    g_platformSeams.registerSuspendResumeNotification = savedRegister;
    g_platformSeams.unregisterSuspendResumeNotification = savedUnregister;
    g_registrations = nullptr;
}

void ScopedSuspendResumeRegistration::Notify(ULONG type)
{
    // Iterates over a copy, because a callback that registers or unregisters changes live.
    const auto registrations = live;
    for (const auto& [handle, registration] : registrations)
        registration.Callback(registration.Context, type, nullptr);
}

DWORD ScopedSuspendResumeRegistration::Register(DWORD flags, HANDLE recipient, PHPOWERNOTIFY registration)
{
    if (flags != DEVICE_NOTIFY_CALLBACK || !recipient)
        return ERROR_INVALID_PARAMETER;
    // Counts from 1 and never goes back, so no handle is null: after 1 and 2, removing 1 still
    // makes the next one 3.
    const size_t handle = ++g_registrations->registered;
    // The structure is copied, so only what its Context points to must outlive this call.
    g_registrations->live[handle] = *static_cast<const DEVICE_NOTIFY_SUBSCRIBE_PARAMETERS*>(recipient);
    *registration = reinterpret_cast<HPOWERNOTIFY>(handle);
    return ERROR_SUCCESS;
}

DWORD ScopedSuspendResumeRegistration::Unregister(HPOWERNOTIFY registration)
{
    // erase returns the number removed, so unregistering the same handle twice gives
    // ERROR_INVALID_HANDLE the second time.
    return g_registrations->live.erase(reinterpret_cast<size_t>(registration)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
