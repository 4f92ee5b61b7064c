#include "controlapi/LiveHandleSet.h"

bool EraseLiveHandle(const void* handle)
{
    CCriticalSectionLock lock(LiveHandleLock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    return LiveHandleSet.erase(handle) != 0;
}

CRefPtr<CTraceFuncCallTargetAndTypeID> LockLiveHandle(const void* handle, HandleKind kind)
{
    if (!handle)
        return nullptr;
    CRefPtr<CTraceFuncCallTargetAndTypeID> object;
    const HandleConsistencyTag* tag = nullptr;
    {
        // The entry's reference keeps the context alive while it is in the
        // set, so the reference taken here is safe; adding one takes only the
        // context's own count lock, which is never held while taking another.
        CCriticalSectionLock lock(LiveHandleLock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
        const auto it = LiveHandleSet.find(handle);
        if (it == LiveHandleSet.end() || it->second.kind != kind)
            return nullptr;
        object = CRefPtr<CTraceFuncCallTargetAndTypeID>::AddRefFrom(it->second.object);
        tag = it->second.tag;
    }
    if (object->GetTypeID() != static_cast<uint32_t>(kind) || !tag->Intact())
        return nullptr;
    return object;
}

bool IsValidAPIHandle(const void* handle)
{
    return LockLiveHandle(handle, HandleKind::API) != nullptr;
}

bool IsValidEPHandle(const void* handle)
{
    return LockLiveHandle(handle, HandleKind::Endpoint) != nullptr;
}
