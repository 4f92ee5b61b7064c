#include "zvdsplib/cs"
#include "zvdsplib/RefCount.h"

// The count starts at 1, and that share belongs to the caller, who must adopt or release it.
CSharedCriticalSection* CSharedCriticalSection::Create()
{
    return new CSharedCriticalSection();
}

CSharedCriticalSection::CSharedCriticalSection() : shares(1)
{
    InitializeCriticalSection(&section);
}

CSharedCriticalSection::~CSharedCriticalSection()
{
    DeleteCriticalSection(&section);
}

uint32_t CSharedCriticalSection::AddRef()
{
    return static_cast<uint32_t>(InterlockedIncrement(&shares));
}

uint32_t CSharedCriticalSection::Release()
{
    const auto left = static_cast<uint32_t>(InterlockedDecrement(&shares));
    if (left == 0)
        delete this;
    return left;
}

bool CSharedCriticalSection::Enter(bool tryOnly)
{
    if (tryOnly) {
        if (!TryEnterCriticalSection(&section))
            return false;
    } else {
        EnterCriticalSection(&section);
    }
    if (depth++ == 0)
        holder.store(GetCurrentThreadId(), std::memory_order_relaxed);
    return true;
}

void CSharedCriticalSection::Leave()
{
    if (--depth == 0)
        holder.store(0, std::memory_order_relaxed);
    LeaveCriticalSection(&section);
}

CSharedCSPtr& CSharedCSPtr::operator=(const CSharedCSPtr& other)
{
    // The new share is taken before the old one is dropped, so self-assignment cannot delete the
    // section.
    if (other.cs)
        other.cs->AddRef();
    CSharedCriticalSection* old = cs;
    cs = other.cs;
    if (old)
        old->Release();
    return *this;
}

CSharedCSPtr& CSharedCSPtr::operator=(CSharedCriticalSection* adopt)
{
    CSharedCriticalSection* old = cs;
    cs = adopt;
    // Adopting the pointer already held leaves the count as it is.
    if (old && old != adopt)
        old->Release();
    return *this;
}

CCriticalSectionLock::CCriticalSectionLock(IAddReleaseRef* owner_, CSharedCriticalSection* cs_, bool tryOnly,
                                           const wchar_t* file_, uint32_t line_)
    : owner(owner_), cs(cs_), file(file_), line(line_), locked(false)
{
    if (owner)
        owner->AddRef();
    if (cs) {
        // This share keeps the section alive while the thread waits in Enter and until the
        // destructor has left it.
        cs->AddRef();
        locked = cs->Enter(tryOnly);
    }
}

CCriticalSectionLock::CCriticalSectionLock(CSharedCriticalSection* cs_, bool tryOnly, const wchar_t* file_,
                                           uint32_t line_)
    : CCriticalSectionLock(nullptr, cs_, tryOnly, file_, line_)
{
}

CCriticalSectionLock::~CCriticalSectionLock()
{
    if (cs) {
        // A failed try leaves locked false, and leaving a section the thread does not own would
        // corrupt it.
        if (locked)
            cs->Leave();
        cs->Release();
    }
    if (owner)
        owner->Release();
}

uint32_t ZvInterlockedIncrement(volatile uint32_t* counter)
{
    return static_cast<uint32_t>(InterlockedIncrement(reinterpret_cast<volatile LONG*>(counter)));
}

uint32_t ZvInterlockedDecrement(volatile uint32_t* counter)
{
    return static_cast<uint32_t>(InterlockedDecrement(reinterpret_cast<volatile LONG*>(counter)));
}
