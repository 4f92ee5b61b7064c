/*
 * Opens and creates keys in the 64-bit registry view, so that 32-bit and 64-bit processes reach
 * the same ones.
 */
#include "store/RegKeyHolder.h"

#include "zvdsplib/EveryoneSecurityAttributes.h"

LSTATUS RegKeyHolder::Open(HKEY root, const wchar_t* path, REGSAM access)
{
    return RegOpenKeyExW(root, path, 0, access | KEY_WOW64_64KEY, key.put());
}

LSTATUS RegKeyHolder::Create(HKEY root, const wchar_t* path, REGSAM access)
{
    return RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access | KEY_WOW64_64KEY,
                           &g_saRegistry.sa, key.put(), nullptr);
}

// Assigning nullptr just closes the key, ahead of the destructor.
RegKeyHolder& RegKeyHolder::operator=(HKEY other)
{
    key.reset(other);
    return *this;
}
