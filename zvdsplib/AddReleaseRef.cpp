#include "zvdsplib/RefCount.h"

CAddReleaseRef::CAddReleaseRef() : cs(CSharedCriticalSection::Create()) {}

CAddReleaseRef::~CAddReleaseRef()
{
    if (weakBlock)
        weakBlock->Release();
}

uint32_t CAddReleaseRef::AddRef()
{
    CSharedCSPtr share(cs);
    share->Enter(false);
    const uint32_t count = ++refCount;
    share->Leave();
    return count;
}

uint32_t CAddReleaseRef::Release()
{
    uint32_t count;
    bool destroy = false;
    {
        CSharedCSPtr share(cs);
        share->Enter(false);
        count = --refCount;
        if (count == 0) {
            if (weakBlock)
                weakBlock->ClearObject();
            // A reference taken and dropped during OnLastRelease (by a
            // thread it stops) must not destroy the object a second time.
            destroy = !lastReleased;
            lastReleased = true;
        }
        share->Leave();
    }
    // Destroyed outside the section; weak holders keep the section alive.
    if (destroy) {
        OnLastRelease();
        delete this;
    }
    return count;
}

CRefPtr<IWeakRefCtrlBlock>& CAddReleaseRef::GetWeakRefCtrlBlock(CRefPtr<IWeakRefCtrlBlock>& out)
{
    CCriticalSectionLock guard(cs.get(), false, ZV_CS_FILE, ZV_CS_LINE);
    // The object keeps one reference to the block until its destructor; each caller gets another.
    if (!weakBlock)
        weakBlock = new CWeakRefCtrlBlock<CAddReleaseRef>(this, cs);
    out = CRefPtr<IWeakRefCtrlBlock>::AddRefFrom(weakBlock);
    return out;
}

CRefPtr<IWeakRefCtrlBlock> GetWeakRef(IWeakRefCtrlBlockProvider* object)
{
    CRefPtr<IWeakRefCtrlBlock> weak;
    if (object)
        object->GetWeakRefCtrlBlock(weak);
    return weak;
}
