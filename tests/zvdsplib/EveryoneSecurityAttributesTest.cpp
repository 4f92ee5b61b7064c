/*
 * Checks the security attributes that the library builds for objects shared with other accounts,
 * in two ways. First the process-wide instances are read back through the Windows security calls,
 * and the masks found for Everyone and the Administrators are compared with the expected ones.
 * Then an instance is built through a table of replacement calls that can fail at a chosen step,
 * while a shared global record counts what was allocated and freed. That record has to be reset
 * before each build, because the calls in the table keep their step number and counts there.
 */
#include "zvdsplib/EveryoneSecurityAttributes.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Holds the SID in its own buffer, so the pointer from get() is good only while the object lives.
struct WellKnownSid {
    explicit WellKnownSid(WELL_KNOWN_SID_TYPE type)
    {
        DWORD size = sizeof(bytes);
        ok = CreateWellKnownSid(type, nullptr, bytes, &size) != FALSE;
    }
    PSID get() { return bytes; }

    BYTE bytes[SECURITY_MAX_SID_SIZE];
    bool ok;
};

// Everyone's and the Administrators' allowed masks in a built descriptor;
// -1 when absent. Counts the entries too.
struct AclGrants {
    // Wider than the 32-bit mask, so that -1 stays distinct even from a mask with all bits set.
    long long everyone = -1;
    long long admins = -1;
    DWORD entries = 0;
};

AclGrants ReadGrants(const CEveryoneSecurityAttributes& attributes)
{
    AclGrants grants;
    BOOL present = FALSE;
    BOOL defaulted = TRUE;
    PACL dacl = nullptr;
    // The descriptor stores a pointer to its ACL, so comparing addresses shows that it uses the
    // object's own ACL and not a copy. Any mismatch returns the defaults: no entries and both
    // masks -1.
    if (!GetSecurityDescriptorDacl(attributes.sa.lpSecurityDescriptor, &present, &dacl, &defaulted) || !present ||
        defaulted || dacl != attributes.acl)
        return grants;
    ACL_SIZE_INFORMATION info{};
    if (!GetAclInformation(dacl, &info, sizeof(info), AclSizeInformation))
        return grants;
    grants.entries = info.AceCount;
    WellKnownSid world(WinWorldSid), admins(WinBuiltinAdministratorsSid);
    for (DWORD i = 0; i < info.AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace))
            continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        // A deny entry or one with inheritance flags is skipped here but has already been counted,
        // so it shows up as a mask left at -1.
        if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE || allowed->Header.AceFlags != 0)
            continue;
        PSID sid = &allowed->SidStart;
        if (EqualSid(sid, world.get()))
            grants.everyone = allowed->Mask;
        else if (EqualSid(sid, admins.get()))
            grants.admins = allowed->Mask;
    }
    return grants;
}

}  // namespace

TEST(EveryoneSecurityAttributes, ProcessWideInstancesGrantEveryoneTheirMaskAndAdministratorsFullAccess)
{
    struct Case {
        const char* what;
        const CEveryoneSecurityAttributes& attributes;
        DWORD everyone;
    };
    // Read, write, create, notify and delete on keys; no WRITE_DAC, WRITE_OWNER or links.
    const DWORD keyAccess = 0x3001F;
    const Case cases[] = {
        {"registry", g_saRegistry, keyAccess},
        {"global mutex", g_saGlobalMutex, SYNCHRONIZE},
        {"device key", g_saAPORootRegKey, keyAccess},
    };
    // Tests the library's own constant at compile time, apart from the literal mask above.
    static_assert((kRegistryEveryoneAccess & (WRITE_DAC | WRITE_OWNER)) == 0);
    for (const auto& c : cases) {
        const auto& a = c.attributes;
        // The 64-bit size of SECURITY_ATTRIBUTES: 4 bytes of length, 4 of padding, an 8-byte
        // pointer, a 4-byte BOOL and 4 more of padding.
        EXPECT_EQ(a.sa.nLength, 24u) << c.what;
        EXPECT_EQ(a.sa.lpSecurityDescriptor, a.descriptor) << c.what;
        EXPECT_EQ(a.sa.bInheritHandle, FALSE) << c.what;
        ASSERT_NE(a.descriptor, nullptr) << c.what;
        EXPECT_TRUE(IsValidSecurityDescriptor(a.descriptor)) << c.what;
        const AclGrants grants = ReadGrants(a);
        EXPECT_EQ(grants.entries, 2u) << c.what;
        EXPECT_EQ(grants.everyone, static_cast<long long>(c.everyone)) << c.what;
        // The same for all three cases, the mutex included: the mask that varies is Everyone's
        // alone.
        EXPECT_EQ(grants.admins, 0xF003F) << c.what;
    }
}

namespace {

// Real calls that fail at one chosen step and count what each pointer got.
struct FaultState {
    int failAt = -1;
    int step = 0;
    std::map<void*, int> allocated;
    std::map<void*, int> freed;

    // Counts the step whether or not it fails. With failAt 2 the first two calls pass and the
    // third fails; -1 matches no step, since counting starts at 0.
    bool Fails() { return step++ == failAt; }
};
FaultState g_fault;

// The entries are matched to the table's members by position, so their order has to follow that of
// SecurityAttributesCalls. The two freeing calls take no step number, which keeps the numbering
// the same however much is cleaned up.
const SecurityAttributesCalls kFaultCalls = {
    [](PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD s0, DWORD s1, DWORD s2, DWORD s3, DWORD s4, DWORD s5,
       DWORD s6, DWORD s7, PSID* sid) -> BOOL {
        if (g_fault.Fails())
            return FALSE;
        if (!AllocateAndInitializeSid(authority, count, s0, s1, s2, s3, s4, s5, s6, s7, sid))
            return FALSE;
        // Recorded only after the real call has succeeded, so a failed step leaves no entry that
        // would wait for a free.
        ++g_fault.allocated[*sid];
        return TRUE;
    },
    [](PSID sid) -> PVOID {
        ++g_fault.freed[sid];
        return FreeSid(sid);
    },
    [](ULONG count, PEXPLICIT_ACCESS_W entries, PACL old, PACL* acl) -> DWORD {
        if (g_fault.Fails())
            return ERROR_NOT_ENOUGH_MEMORY;
        const DWORD result = SetEntriesInAclW(count, entries, old, acl);
        if (result == ERROR_SUCCESS)
            ++g_fault.allocated[*acl];
        return result;
    },
    [](UINT flags, SIZE_T bytes) -> HLOCAL {
        if (g_fault.Fails())
            return nullptr;
        HLOCAL block = LocalAlloc(flags, bytes);
        ++g_fault.allocated[block];
        return block;
    },
    [](HLOCAL block) -> HLOCAL {
        ++g_fault.freed[block];
        return LocalFree(block);
    },
    [](PSECURITY_DESCRIPTOR descriptor, DWORD revision) -> BOOL {
        return g_fault.Fails() ? FALSE : InitializeSecurityDescriptor(descriptor, revision);
    },
    [](PSECURITY_DESCRIPTOR descriptor, BOOL present, PACL acl, BOOL defaulted) -> BOOL {
        return g_fault.Fails() ? FALSE : SetSecurityDescriptorDacl(descriptor, present, acl, defaulted);
    },
};

}  // namespace

TEST(EveryoneSecurityAttributes, FailedBuildFreesEachAllocationOnceAndLeavesNothingForTheDestructor)
{
    // Steps: Everyone SID, Administrators SID, ACL, descriptor block,
    // descriptor initialisation, DACL; 6 means none fails.
    for (int failAt = 0; failAt <= 6; ++failAt) {
        g_fault = FaultState{};
        g_fault.failAt = failAt;
        {
            // Lives in an inner scope so that its destructor runs before the final comparison of
            // the counts.
            CEveryoneSecurityAttributes attributes(SYNCHRONIZE, kFaultCalls);
            if (failAt < 6) {
                EXPECT_EQ(attributes.sa.nLength, 0u) << failAt;
                EXPECT_EQ(attributes.sa.lpSecurityDescriptor, nullptr) << failAt;
                EXPECT_EQ(attributes.everyoneSid, nullptr) << failAt;
                EXPECT_EQ(attributes.adminsSid, nullptr) << failAt;
                EXPECT_EQ(attributes.acl, nullptr) << failAt;
                EXPECT_EQ(attributes.descriptor, nullptr) << failAt;
                // Compared while the object still exists: the constructor itself has to clean up
                // after a failure.
                EXPECT_EQ(g_fault.freed, g_fault.allocated) << "freed at once, failing step " << failAt;
            } else {
                EXPECT_EQ(attributes.sa.nLength, 24u);
                EXPECT_TRUE(g_fault.freed.empty());
            }
        }
        // Only the first four steps allocate. Failing at step 2 leaves the two SIDs counted, while
        // failing at 4 or 5 comes after all four allocations.
        EXPECT_EQ(g_fault.allocated.size(), static_cast<size_t>(failAt < 4 ? failAt : 4)) << failAt;
        for (const auto& [pointer, count] : g_fault.allocated)
            EXPECT_EQ(count, 1) << failAt;
        // Repeated after the destructor, where a second free of a pointer would raise its count to
        // 2 and break the equality.
        EXPECT_EQ(g_fault.freed, g_fault.allocated) << "each freed exactly once, failing step " << failAt;
    }
}
