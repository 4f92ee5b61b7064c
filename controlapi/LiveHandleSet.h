// The process-wide set of live API and endpoint handles, its lock, and the
// checks every export with a handle runs first.
#pragma once

#include "zvdsplib/TraceFuncCallTarget.h"
#include "zvdsplib/cs"

#include <cstdint>
#include <map>

// The kind of context behind a handle; its value is the type id that the
// context's CTraceFuncCallTargetAndTypeID base carries.
enum class HandleKind : uint32_t {
    API = 0,
    Endpoint = 1,
};

// Both kinds of context carry one such field, written by their constructors.
struct HandleConsistencyTag {
    static constexpr uint32_t kValue = 0x5A56C0DEu;
    uint32_t value = kValue;

    bool Intact() const { return value == kValue; }
};

// What the set knows of an address, so that a check never reads memory at an
// address that is not a live context.
struct LiveHandleEntry {
    HandleKind kind;
    CTraceFuncCallTargetAndTypeID* object;
    const HandleConsistencyTag* tag;
};

extern std::map<const void*, LiveHandleEntry> LiveHandleSet;
// Guards LiveHandleSet; the process holds one share from load to unload.
extern CSharedCSPtr LiveHandleLock;

// The context as a handle: its own address.
template <class Context>
const void* HandleOf(const Context& context)
{
    return static_cast<const void*>(&context);
}

// Enters a context's handle; the set's entry stands for the context's first
// reference, which the matching free releases after erasing the entry.
template <class Context>
void AddLiveHandle(Context& context)
{
    CCriticalSectionLock lock(LiveHandleLock.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    LiveHandleSet[HandleOf(context)] = {Context::kHandleKind, &context, &context.consistencyTag};
}

// False when the handle was not in the set: only the caller whose erase took
// the entry out may release the reference it stood for.
bool EraseLiveHandle(const void* handle);

// A strong reference to the live context of the given kind behind `handle`,
// taken while the set is locked, so that a concurrent free cannot destroy the
// context under the caller; null for a null, dead or other-kind handle, and
// for a context whose type id or consistency tag is not right. Takes no
// context lock.
CRefPtr<CTraceFuncCallTargetAndTypeID> LockLiveHandle(const void* handle, HandleKind kind);

template <class Context>
CRefPtr<Context> LockLiveContext(const void* handle)
{
    CRefPtr<CTraceFuncCallTargetAndTypeID> object = LockLiveHandle(handle, Context::kHandleKind);
    return CRefPtr<Context>(static_cast<Context*>(object.detach()));
}

bool IsValidAPIHandle(const void* handle);
bool IsValidEPHandle(const void* handle);
