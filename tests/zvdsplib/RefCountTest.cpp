/*
 * Exercises reference-counted objects whose weak references go through a separate control block,
 * and a scoped lock that can also hold a reference to an owner. Most checks read a count from the
 * return value of AddRef or Release, so each extra AddRef has to be paired with a Release. The
 * tests that check destruction share one counter and reset it first.
 */
#include "zvdsplib/RefCount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {
// Atomic because an object may be destroyed on another thread, as in the race test below.
std::atomic<int> g_destroyed{0};

class Counted : public CAddReleaseRef {
public:
    ~Counted() override { ++g_destroyed; }
};

// Unrelated to Counted, so locking a weak reference as this type must fail even while the object
// lives.
class Other : public CAddReleaseRef {};
}

TEST(RefCount, StrongCountLifecycle)
{
    g_destroyed = 0;
    auto* obj = new Counted();
    EXPECT_EQ(obj->AddRef(), 2u);
    EXPECT_EQ(obj->Release(), 1u);
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(obj->Release(), 0u);
    EXPECT_EQ(g_destroyed, 1);
}

TEST(RefCount, WeakReferenceOutlivesObject)
{
    g_destroyed = 0;
    CRefPtr<IWeakRefCtrlBlock> weak;
    {
        CRefPtr<Counted> strong = MakeRef<Counted>();
        CRefPtr<IWeakRefCtrlBlock> again;
        strong->GetWeakRefCtrlBlock(weak);
        strong->GetWeakRefCtrlBlock(again);
        EXPECT_EQ(weak.get(), again.get());
        // The object's own reference plus the two handed out, plus one now.
        EXPECT_EQ(weak->AddRef(), 4u);
        weak->Release();
        CRefPtr<Counted> locked = LockWeak<Counted>(weak);
        ASSERT_TRUE(locked);
        EXPECT_EQ(locked.get(), strong.get());
        EXPECT_FALSE(LockWeak<Other>(weak));
    }
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_FALSE(LockWeak<Counted>(weak));
    // The destroyed object gave up its own reference to the block, so only weak remains, plus the
    // one added here.
    EXPECT_EQ(weak->AddRef(), 2u);
    EXPECT_EQ(weak->Release(), 1u);
}

TEST(RefCount, SelfAssignmentKeepsCount)
{
    CRefPtr<Counted> p = MakeRef<Counted>();
    CRefPtr<Counted>& alias = p;
    // p holds the only reference; releasing it before adding the new one would destroy the object.
    p = alias;
    EXPECT_EQ(p->AddRef(), 2u);
    p->Release();
}

TEST(RefCount, TryLockOnBusySectionGivesUpAndReleasesOwner)
{
    CRefPtr<Counted> obj = MakeRef<Counted>();
    CSharedCSPtr section(CSharedCriticalSection::Create());
    std::atomic<bool> held{false}, done{false};
    std::thread holder([&] {
        CCriticalSectionLock lock(section.get(), false, ZV_CS_FILE, ZV_CS_LINE);
        held = true;
        while (!done)
            Sleep(1);
    });
    // The section must be held by the other thread before the attempt, because a critical section
    // can be entered again by its own thread.
    while (!held)
        Sleep(1);
    {
        CCriticalSectionLock attempt(obj.get(), section.get(), true, ZV_CS_FILE, ZV_CS_LINE);
        EXPECT_FALSE(attempt.IsLocked());
        // One reference from obj, one from the attempt, which keeps it until the block ends, and
        // one added here.
        EXPECT_EQ(obj->AddRef(), 3u);
        obj->Release();
    }
    // The failed attempt neither left the holder's section nor kept the owner.
    EXPECT_EQ(obj->AddRef(), 2u);
    obj->Release();
    // Must come before the join, since the holder loops until it sees this flag.
    done = true;
    holder.join();
}

TEST(RefCount, LockRacingLastReleaseNeverResurrects)
{
    for (int round = 0; round < 200; ++round) {
        auto* obj = new Counted();
        CRefPtr<IWeakRefCtrlBlock> weak = GetWeakRef(obj);
        std::thread locker([&] {
            for (int i = 0; i < 50; ++i)
                if (CRefPtr<Counted> strong = LockWeak<Counted>(weak)) {
                    // A successful lock holds at least one reference, so one more gives 2 or
                    // higher even if the main thread has released its own.
                    EXPECT_GE(strong->AddRef(), 2u);
                    strong->Release();
                }
        });
        // Drops the original reference while the other thread is locking. The object dies here or
        // with the locker's last strong pointer, and after the join no lock may succeed.
        obj->Release();
        locker.join();
        EXPECT_FALSE(LockWeak<Counted>(weak));
    }
}
