/*
 * Builds a security descriptor in steps, each using the result of the one before: two SIDs, an
 * access list naming them, then the descriptor pointing to that list. The constructor runs Build
 * and, if a step fails, Free, which copes with a half-built object. The system calls go through a
 * table, so building and freeing use the same set.
 */
#include "zvdsplib/EveryoneSecurityAttributes.h"

// A local static is built on first use, so global objects in other files can call this during
// static initialisation.
const SecurityAttributesCalls& SystemSecurityAttributesCalls()
{
    static const SecurityAttributesCalls calls = {
        &::AllocateAndInitializeSid, &::FreeSid, &::SetEntriesInAclW, &::LocalAlloc, &::LocalFree,
        &::InitializeSecurityDescriptor, &::SetSecurityDescriptorDacl,
    };
    return calls;
}

CEveryoneSecurityAttributes::CEveryoneSecurityAttributes(DWORD everyoneAccess)
    : CEveryoneSecurityAttributes(everyoneAccess, SystemSecurityAttributesCalls())
{
}

CEveryoneSecurityAttributes::CEveryoneSecurityAttributes(DWORD everyoneAccess, const SecurityAttributesCalls& calls_)
    : sa{0, nullptr, FALSE}, everyoneSid(nullptr), adminsSid(nullptr), acl(nullptr), descriptor(nullptr),
      calls(&calls_)
{
    // Failures are not reported: empty attributes give default security.
    if (!Build(everyoneAccess))
        Free();
}

CEveryoneSecurityAttributes::~CEveryoneSecurityAttributes()
{
    Free();
}

// The entry holds only the SID's pointer, so the SID must stay alive until the access list is
// built.
static EXPLICIT_ACCESS_W AccessEntry(DWORD access, TRUSTEE_TYPE type, PSID sid)
{
    EXPLICIT_ACCESS_W entry = {};
    entry.grfAccessPermissions = access;
    entry.grfAccessMode = SET_ACCESS;
    entry.grfInheritance = NO_INHERITANCE;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = type;
    entry.Trustee.ptstrName = static_cast<LPWSTR>(sid);
    return entry;
}

bool CEveryoneSecurityAttributes::Build(DWORD everyoneAccess)
{
    SID_IDENTIFIER_AUTHORITY worldAuthority = SECURITY_WORLD_SID_AUTHORITY;
    if (!calls->allocateAndInitializeSid(&worldAuthority, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0,
                                         &everyoneSid)) {
        // Reset on failure, so that Free does not release an undefined pointer.
        everyoneSid = nullptr;
        return false;
    }
    EXPLICIT_ACCESS_W entries[2];
    entries[0] = AccessEntry(everyoneAccess, TRUSTEE_IS_WELL_KNOWN_GROUP, everyoneSid);

    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    if (!calls->allocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                                         0, 0, 0, 0, &adminsSid)) {
        adminsSid = nullptr;
        return false;
    }
    entries[1] = AccessEntry(kAdministratorsAccess, TRUSTEE_IS_GROUP, adminsSid);

    if (calls->setEntriesInAcl(2, entries, nullptr, &acl) != ERROR_SUCCESS) {
        acl = nullptr;
        return false;
    }

    descriptor = calls->localAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
    if (!descriptor)
        return false;
    if (!calls->initializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION))
        return false;
    // The descriptor refers to the access list without copying it, so acl must live as long as the
    // descriptor.
    if (!calls->setSecurityDescriptorDacl(descriptor, TRUE, acl, FALSE))
        return false;

    // Filled last: until every step has succeeded, sa stays empty.
    sa.nLength = sizeof(sa);
    sa.lpSecurityDescriptor = descriptor;
    sa.bInheritHandle = FALSE;
    return true;
}

void CEveryoneSecurityAttributes::Free()
{
    // Cleared first, so sa does not point to a freed descriptor. SIDs and local memory each need
    // their own release call.
    sa = {0, nullptr, FALSE};
    if (everyoneSid)
        calls->freeSid(everyoneSid);
    everyoneSid = nullptr;
    if (adminsSid)
        calls->freeSid(adminsSid);
    adminsSid = nullptr;
    if (acl)
        calls->localFree(acl);
    acl = nullptr;
    if (descriptor)
        calls->localFree(descriptor);
    descriptor = nullptr;
}
