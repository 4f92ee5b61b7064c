// Security attributes for objects that other processes, possibly of other
// users, must open: Everyone gets one access mask, Administrators full access.
#pragma once

#include <windows.h>
#include <aclapi.h>

// Everyone's rights on the parameter store's registry keys and on a device's
// settings key: read, write, create, notify and delete, but neither WRITE_DAC
// nor WRITE_OWNER, so no user can take the keys over from the others.
constexpr DWORD kRegistryEveryoneAccess = KEY_READ | KEY_WRITE | KEY_CREATE_SUB_KEY | KEY_NOTIFY | DELETE;
// Everyone's rights on the "Global\" named mutexes: waiting and releasing.
constexpr DWORD kGlobalMutexEveryoneAccess = SYNCHRONIZE;
// The Administrators group's rights on every object built with these attributes.
constexpr DWORD kAdministratorsAccess = 0xF003F;

// The system calls the attributes are built and freed with. Tests substitute
// them to fail a chosen step; the table must outlive every object using it.
struct SecurityAttributesCalls {
    decltype(&::AllocateAndInitializeSid) allocateAndInitializeSid;
    decltype(&::FreeSid) freeSid;
    decltype(&::SetEntriesInAclW) setEntriesInAcl;
    decltype(&::LocalAlloc) localAlloc;
    decltype(&::LocalFree) localFree;
    decltype(&::InitializeSecurityDescriptor) initializeSecurityDescriptor;
    decltype(&::SetSecurityDescriptorDacl) setSecurityDescriptorDacl;
};

// The table of the real system calls.
const SecurityAttributesCalls& SystemSecurityAttributesCalls();

class CEveryoneSecurityAttributes {
public:
    explicit CEveryoneSecurityAttributes(DWORD everyoneAccess);
    CEveryoneSecurityAttributes(DWORD everyoneAccess, const SecurityAttributesCalls& calls);
    ~CEveryoneSecurityAttributes();

    CEveryoneSecurityAttributes(const CEveryoneSecurityAttributes&) = delete;
    CEveryoneSecurityAttributes& operator=(const CEveryoneSecurityAttributes&) = delete;

    // Pass &sa to CreateMutexExW, RegCreateKeyExW and the like. After a
    // failed build it is empty (length 0, no descriptor), which gives the
    // object the creating process's default security.
    SECURITY_ATTRIBUTES sa;
    PSID everyoneSid;
    PSID adminsSid;
    PACL acl;
    PSECURITY_DESCRIPTOR descriptor;

private:
    bool Build(DWORD everyoneAccess);
    // Frees what exists and clears the fields, so a second call frees nothing.
    void Free();

    const SecurityAttributesCalls* calls;
};

// Process-wide instances (defined in ProcessGlobals.cpp, in load order).
extern CEveryoneSecurityAttributes g_saRegistry;
extern CEveryoneSecurityAttributes g_saGlobalMutex;
extern CEveryoneSecurityAttributes g_saAPORootRegKey;
