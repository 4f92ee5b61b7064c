/*
 * Tests the named mutex and its scoped lock, both between processes and within one. Two child
 * roles take the mutex and then either release it normally or end while holding it, with named
 * events keeping parent and child in step. Ownership is probed from a separate thread through the
 * kernel object's global name, independently of the classes under test. The remaining tests cover
 * reopening, closing, failed waits and a mutex object that changes its name under a live lock.
 */
#include "zvdsplib/GlobalSyncMutex"
#include "zvdsplib/RefCount.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TestRole.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

// Puts a ready-made handle into a mutex object, bypassing Create and Open. The object owns the
// handle from then on, so the caller must not close it.
struct GlobalSyncMutexTestAccess {
    static void Adopt(GlobalSyncMutex& mutex, HANDLE handle) { mutex.hMutex.reset(handle); }
};

namespace {

std::wstring GlobalName(const std::wstring& name)
{
    // Has to give the same kernel name as GlobalSyncMutex does, or the probes would look at a
    // different object.
    return L"Global\\" + name;
}

// True when another thread could take the mutex now (it then lets it go).
bool FreeForOtherThreads(const std::wstring& name)
{
    bool free = false;
    // A Windows mutex belongs to a thread and can be taken again by its owner, so a probe on the
    // calling thread would succeed even while that thread holds it. Joining at once keeps the
    // captured references valid.
    std::thread([&] {
        HANDLE h = OpenMutexW(SYNCHRONIZE, FALSE, GlobalName(name).c_str());
        // A mutex that no longer exists also yields false, just like one that is held.
        if (!h)
            return;
        const DWORD r = WaitForSingleObject(h, 0);
        // An abandoned wait grants ownership too, so it counts as free and has to be released as
        // well.
        free = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
        if (free)
            ReleaseMutex(h);
        CloseHandle(h);
    }).join();
    return free;
}

}  // namespace

// args: mutex name, event names "held", "release", "releasing".
ZV_TEST_ROLE(hold_global_mutex)
{
    NamedEvent held(args.at(1)), release(args.at(2)), releasing(args.at(3));
    GlobalSyncMutex mutex(nullptr);
    if (!mutex.Create(args.at(0).c_str()))
        return 1;
    GlobalSyncMutexLock lock(nullptr, &mutex, ZV_GSM_FILE, ZV_GSM_LINE);
    if (!lock.IsLocked())
        return 2;
    held.Set();
    if (!release.Wait())
        return 3;
    // Set while the lock is still held, as the lock is released only when the locals are destroyed
    // after the return. Whoever gets the mutex next must therefore find this event set.
    releasing.Set();
    return 0;
}

// args: mutex name, event names "held", "die". Ends while holding the mutex.
ZV_TEST_ROLE(abandon_global_mutex)
{
    NamedEvent held(args.at(1)), die(args.at(2));
    GlobalSyncMutex mutex(nullptr);
    if (!mutex.Create(args.at(0).c_str()))
        return 1;
    GlobalSyncMutexLock lock(nullptr, &mutex, ZV_GSM_FILE, ZV_GSM_LINE);
    held.Set();
    die.Wait();
    // Ends the process without running destructors, so the lock never releases the mutex and the
    // kernel marks it abandoned. The return below is reached only if this call fails.
    TerminateProcess(GetCurrentProcess(), 0);
    return 4;
}

TEST(GlobalSyncMutex, ExcludesAcrossProcessesUntilTheHolderReleases)
{
    const std::wstring name = UniqueName();
    const std::wstring heldName = UniqueName(), releaseName = UniqueName(), releasingName = UniqueName();
    NamedEvent held(heldName), release(releaseName), releasing(releasingName);
    ChildProcess child;
    ASSERT_TRUE(child.Start(L"hold_global_mutex", {name, heldName, releaseName, releasingName}));
    ASSERT_TRUE(held.Wait());

    GlobalSyncMutex mutex(nullptr);
    ASSERT_TRUE(mutex.Create(name.c_str())) << "the child's mutex opens";
    // The child owns the mutex at this point, so a wait of zero time has to time out.
    EXPECT_EQ(WaitForSingleObject(mutex.GetHandle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

    std::atomic<bool> acquired{false};
    bool releasingBeforeAcquired = false;
    // Starts as true so that the check below passes only if the waiter has cleared it. This and
    // the plain bool above are read after the join; only the atomic is read while the thread runs.
    bool abandoned = true;
    std::thread waiter([&] {
        GlobalSyncMutexLock lock(nullptr, &mutex, ZV_GSM_FILE, ZV_GSM_LINE);
        // Asked without waiting, right after the lock is obtained: had the lock returned early,
        // the event would still be unset.
        releasingBeforeAcquired = releasing.Wait(0);
        abandoned = lock.WasAbandoned();
        acquired = lock.IsLocked();
    });
    // Give the waiter time to block; the checks below hold however long it takes.
    Sleep(100);
    EXPECT_FALSE(acquired);
    release.Set();
    waiter.join();
    EXPECT_TRUE(acquired);
    EXPECT_TRUE(releasingBeforeAcquired) << "the lock returned while the child held the mutex";
    EXPECT_FALSE(abandoned);
    // The waiter's lock is gone by now, yet the site it recorded can still be read from the mutex.
    EXPECT_STREQ(mutex.GetLockFile(), L"zvdsplib\\GlobalSyncMutex");
    EXPECT_EQ(mutex.GetLockLine(), 32);
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_TRUE(FreeForOtherThreads(name)) << "the waiter's lock released on destruction";
}

TEST(GlobalSyncMutex, HolderThatEndsWithoutReleasingLeavesItAbandonedAndAcquired)
{
    const std::wstring name = UniqueName();
    const std::wstring heldName = UniqueName(), dieName = UniqueName();
    NamedEvent held(heldName), die(dieName);
    // Opened first, so the kernel object outlives the child.
    GlobalSyncMutex mutex(nullptr);
    ASSERT_TRUE(mutex.Create(name.c_str()));
    ChildProcess child;
    ASSERT_TRUE(child.Start(L"abandon_global_mutex", {name, heldName, dieName}));
    ASSERT_TRUE(held.Wait());
    die.Set();
    {
        // Blocks until the child has ended, and then takes over the ownership it left behind.
        GlobalSyncMutexLock lock(nullptr, &mutex, L"site", 7);
        EXPECT_TRUE(lock.IsLocked());
        EXPECT_TRUE(lock.WasAbandoned());
        EXPECT_EQ(mutex.GetLockLine(), 7);
        // Abandoned or not, the mutex now belongs to this thread and is closed to others.
        EXPECT_FALSE(FreeForOtherThreads(name));
    }
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_TRUE(FreeForOtherThreads(name)) << "an abandoned mutex that was acquired is released too";
}

TEST(GlobalSyncMutex, CreateOnAnOpenMutexKeepsNameAndHandle)
{
    const std::wstring first = UniqueName(), second = UniqueName();
    GlobalSyncMutex mutex(nullptr);
    EXPECT_EQ(mutex.GetHandle(), nullptr);
    EXPECT_EQ(mutex.GetLockLine(), -1);
    ASSERT_TRUE(mutex.Create(first.c_str()));
    const HANDLE handle = mutex.GetHandle();
    ASSERT_NE(handle, nullptr);
    // Succeeds without doing anything: the second name is ignored while a handle is open.
    EXPECT_TRUE(mutex.Create(second.c_str()));
    EXPECT_EQ(mutex.GetHandle(), handle);
    EXPECT_STREQ(mutex.GetName(), first.c_str());
    EXPECT_TRUE(mutex.Open(second.c_str()));
    EXPECT_STREQ(mutex.GetName(), first.c_str());

    mutex.Close();
    EXPECT_EQ(mutex.GetHandle(), nullptr);
    EXPECT_EQ(mutex.GetName(), nullptr);
    EXPECT_FALSE(mutex.Open(UniqueName().c_str())) << "Open never creates";
    EXPECT_EQ(mutex.GetHandle(), nullptr);
}

TEST(GlobalSyncMutexLock, KeepsItsOwnerAliveAndGoesOnWithoutAMutex)
{
    CRefPtr<CAddReleaseRef> owner(new CAddReleaseRef());
    GlobalSyncMutex closed(nullptr);
    {
        GlobalSyncMutexLock lock(owner.get(), &closed, ZV_GSM_FILE, ZV_GSM_LINE);
        EXPECT_FALSE(lock.IsLocked());
        // AddRef returns the new count: one for owner, one for the lock and one for this call make
        // 3. After the scope the same call gives 2.
        EXPECT_EQ(owner->AddRef(), 3u) << "the lock holds one reference";
        owner->Release();
    }
    EXPECT_EQ(owner->AddRef(), 2u);
    owner->Release();
    // No lock was obtained, so no site was recorded.
    EXPECT_EQ(closed.GetLockLine(), -1);
    GlobalSyncMutexLock none(nullptr, nullptr, ZV_GSM_FILE, ZV_GSM_LINE);
    EXPECT_FALSE(none.IsLocked());
}

TEST(GlobalSyncMutexLock, FailedWaitReleasesNothing)
{
    const std::wstring name = UniqueName();
    GlobalSyncMutex mutex(nullptr);
    ASSERT_TRUE(mutex.Create(name.c_str()));
    // Held by this same thread on purpose: a mistaken ReleaseMutex from the failed lock would
    // succeed here and so be noticed.
    GlobalSyncMutexLock outer(nullptr, &mutex, ZV_GSM_FILE, ZV_GSM_LINE);
    ASSERT_TRUE(outer.IsLocked());

    // A handle to the same mutex that may release it but not wait on it.
    GlobalSyncMutex limited(nullptr);
    // Without SYNCHRONIZE the wait on this handle fails at once, while ReleaseMutex through it
    // would work.
    const HANDLE releaseOnly = OpenMutexW(MUTEX_MODIFY_STATE, FALSE, GlobalName(name).c_str());
    ASSERT_NE(releaseOnly, nullptr);
    GlobalSyncMutexTestAccess::Adopt(limited, releaseOnly);
    {
        GlobalSyncMutexLock failed(nullptr, &limited, L"site", 9);
        EXPECT_FALSE(failed.IsLocked());
    }
    // Still -1 and not 9, since the site is stored only for a lock that was obtained.
    EXPECT_EQ(limited.GetLockLine(), -1);
    EXPECT_FALSE(FreeForOtherThreads(name)) << "the failed lock released the outer lock's ownership";
}

TEST(GlobalSyncMutexLock, ReleasesWhatItAcquiredAfterTheMutexIsRenamed)
{
    const std::wstring first = UniqueName(), second = UniqueName();
    // Keeps the first kernel object alive after the mutex object lets it go.
    const HANDLE firstWitness = CreateMutexW(nullptr, FALSE, GlobalName(first).c_str());
    // Without this handle the first mutex could vanish once the lock lets go, and the probe would
    // report a missing object as not free.
    ASSERT_NE(firstWitness, nullptr);
    GlobalSyncMutex mutex(nullptr);
    ASSERT_TRUE(mutex.Create(first.c_str()));
    {
        GlobalSyncMutexLock lock(nullptr, &mutex, ZV_GSM_FILE, ZV_GSM_LINE);
        ASSERT_TRUE(lock.IsLocked());
        // Closed under the live lock, which therefore cannot rely on the mutex object's current
        // handle when it releases.
        mutex.Close();
        ASSERT_TRUE(mutex.Create(second.c_str()));
        EXPECT_FALSE(FreeForOtherThreads(first)) << "the lock still holds the first mutex";
    }
    EXPECT_TRUE(FreeForOtherThreads(first)) << "the lock let go of the mutex it acquired";
    EXPECT_TRUE(FreeForOtherThreads(second)) << "the renamed mutex was never taken";
    CloseHandle(firstWitness);
}
