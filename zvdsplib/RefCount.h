// Reference counting with weak references, shared by every object of the system.
#pragma once

#include "zvdsplib/RefPtr.h"
#include "zvdsplib/cs"

#include <cstdint>

class IAddReleaseRef {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    virtual ~IAddReleaseRef() = default;
};

class IWeakRefCtrlBlockProvider;

class IWeakRefCtrlBlock {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    // The object with one new strong reference owned by the caller, or null
    // once its last strong reference is gone.
    virtual IWeakRefCtrlBlockProvider* Lock() = 0;
    virtual ~IWeakRefCtrlBlock() = default;
};

class IWeakRefCtrlBlockProvider {
public:
    virtual CRefPtr<IWeakRefCtrlBlock>& GetWeakRefCtrlBlock(CRefPtr<IWeakRefCtrlBlock>& out) = 0;
    virtual ~IWeakRefCtrlBlockProvider() = default;
};

class CAddReleaseRef;

template <class T>
class CWeakRefCtrlBlock final : public virtual IWeakRefCtrlBlock {
public:
    CWeakRefCtrlBlock(T* object_, const CSharedCSPtr& cs_) : object(object_), cs(cs_), weakCount(1) {}

    uint32_t AddRef() override { return static_cast<uint32_t>(InterlockedIncrement(&weakCount)); }
    uint32_t Release() override
    {
        const auto left = static_cast<uint32_t>(InterlockedDecrement(&weakCount));
        if (left == 0)
            delete this;
        return left;
    }
    IWeakRefCtrlBlockProvider* Lock() override;

    // Called by the object's last Release while it holds the section.
    void ClearObject() { object = nullptr; }
    CSharedCriticalSection* Section() const { return cs.get(); }

private:
    T* object;
    CSharedCSPtr cs;
    volatile LONG weakCount;
};

// Base of every reference-counted class of the system. The strong count is
// guarded by the object's own shared section, which weak references and
// scoped locks share, so Lock() and the last Release() cannot interleave.
class CAddReleaseRef : public virtual IAddReleaseRef, public virtual IWeakRefCtrlBlockProvider {
public:
    CAddReleaseRef();
    ~CAddReleaseRef() override;

    uint32_t AddRef() override;
    uint32_t Release() override;
    CRefPtr<IWeakRefCtrlBlock>& GetWeakRefCtrlBlock(CRefPtr<IWeakRefCtrlBlock>& out) override;

    // The object's section, for scoped locks taken on it.
    CSharedCriticalSection* GetCS() const { return cs.get(); }

    CAddReleaseRef(const CAddReleaseRef&) = delete;
    CAddReleaseRef& operator=(const CAddReleaseRef&) = delete;

protected:
    // Runs once the last strong reference is gone and before any destructor,
    // on the releasing thread: for work that needs the whole object, such as
    // stopping a thread that calls a derived class's overrides. Weak
    // references no longer lock the object by then; a reference that such a
    // thread takes and drops meanwhile does not destroy it again.
    virtual void OnLastRelease() {}

private:
    CSharedCSPtr cs;
    CWeakRefCtrlBlock<CAddReleaseRef>* weakBlock = nullptr;
    uint32_t refCount = 1;
    bool lastReleased = false;
};

template <class T>
IWeakRefCtrlBlockProvider* CWeakRefCtrlBlock<T>::Lock()
{
    CCriticalSectionLock guard(cs.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    if (!object)
        return nullptr;
    object->AddRef();
    return object;
}

// A weak reference turned into a strong one of the concrete type; null when
// the object is gone or is not a T.
template <class T>
CRefPtr<T> LockWeak(const CRefPtr<IWeakRefCtrlBlock>& weak)
{
    if (!weak)
        return nullptr;
    IWeakRefCtrlBlockProvider* provider = weak->Lock();
    if (!provider)
        return nullptr;
    T* typed = dynamic_cast<T*>(provider);
    if (!typed) {
        if (auto* counted = dynamic_cast<IAddReleaseRef*>(provider))
            counted->Release();
        return nullptr;
    }
    return CRefPtr<T>(typed);
}

// The weak reference of an object, or null for a null object.
CRefPtr<IWeakRefCtrlBlock> GetWeakRef(IWeakRefCtrlBlockProvider* object);
