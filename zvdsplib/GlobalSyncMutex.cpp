/*
 * Wraps a named Win32 mutex in the Global namespace, which processes in different sessions can
 * share. The object holds one handle, while each scoped lock waits on its own duplicate and keeps
 * it until release. Create or Open must succeed first; without a handle the scope holds nothing.
 */
#include "zvdsplib/GlobalSyncMutex"

#include <cwchar>
#include <new>
#include <string>

#include "zvdsplib/EveryoneSecurityAttributes.h"

GlobalSyncMutex::GlobalSyncMutex(const CRefPtr<ITraceFuncCallTarget>& trace_) : trace(trace_) {}

GlobalSyncMutex::~GlobalSyncMutex()
{
    Close();
}

bool GlobalSyncMutex::KeepName(const wchar_t* newName)
{
    const size_t length = wcslen(newName);
    name.reset(new (std::nothrow) wchar_t[length + 1]);
    if (!name)
        return false;
    wmemcpy(name.get(), newName, length + 1);
    return true;
}

bool GlobalSyncMutex::OpenHandle(const wchar_t* newName, bool create)
{
    // An open handle wins: a further call succeeds at once and ignores its name until Close.
    if (hMutex)
        return true;
    if (!newName || !KeepName(newName))
        return false;
    const std::wstring fullName = std::wstring(L"Global\\") + newName;
    // Flags 0 leave a new mutex unowned; if the name already exists, that mutex is opened and this
    // counts as success too.
    const HANDLE handle = create ? CreateMutexExW(&g_saGlobalMutex.sa, fullName.c_str(), 0, SYNCHRONIZE)
                                 : OpenMutexW(SYNCHRONIZE, FALSE, fullName.c_str());
    if (handle) {
        hMutex.reset(handle);
        return true;
    }
    const int error = static_cast<int>(GetLastError());
    DBG_TRACE_Line(TraceOf(trace.get()),
                   create ? L"Failed to create mutex with error code = %i\n" : L"Failed to open mutex with error code = %i\n",
                   error);
    return false;
}

bool GlobalSyncMutex::Create(const wchar_t* newName)
{
    return OpenHandle(newName, true);
}

bool GlobalSyncMutex::Open(const wchar_t* newName)
{
    return OpenHandle(newName, false);
}

void GlobalSyncMutex::Close()
{
    hMutex.reset();
    name.reset();
}

GlobalSyncMutex::LockResult GlobalSyncMutex::Lock(const wchar_t* file, int line, UniqueHandleNull& acquired)
{
    acquired.reset();
    if (!hMutex)
        return LockResult::Failed;
    HANDLE own = nullptr;
    // The private duplicate keeps the kernel object alive through the wait and the hold, even if
    // Close drops hMutex meanwhile. A failed duplication counts as a failed wait.
    const DWORD result = DuplicateHandle(GetCurrentProcess(), hMutex.get(), GetCurrentProcess(), &own, 0, FALSE,
                                         DUPLICATE_SAME_ACCESS)
                             ? WaitForSingleObject(own, INFINITE)
                             : WAIT_FAILED;
    acquired.reset(own);
    // WAIT_ABANDONED also grants ownership: the previous owner's thread ended without releasing,
    // so the guarded data may be half-written.
    if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) {
        acquired.reset();
        DBG_TRACE_Line(TraceOf(trace.get()), L"Failed to acquire mutex!!! FileName = %s [%i]\n", file, line);
        return LockResult::Failed;
    }
    lockFile = file;
    lockLine = line;
    return result == WAIT_ABANDONED ? LockResult::Abandoned : LockResult::Acquired;
}

GlobalSyncMutexLock::GlobalSyncMutexLock(IAddReleaseRef* owner_, GlobalSyncMutex* mutex_, const wchar_t* file_,
                                         uint32_t line_)
    : owner(owner_), mutex(mutex_), file(file_), line(line_)
{
    if (owner)
        owner->AddRef();
    if (!mutex || !mutex->GetHandle())
        return;
    abandoned = mutex->Lock(file, static_cast<int>(line), held) == GlobalSyncMutex::LockResult::Abandoned;
}

GlobalSyncMutexLock::~GlobalSyncMutexLock()
{
    // Must run on the locking thread, since a Win32 mutex belongs to its thread; held is null when
    // locking failed.
    if (held)
        ReleaseMutex(held.get());
    if (owner)
        owner->Release();
}
