#pragma once
// Whether a named mutex exists: the liveness marks of sources and enforcers
// are named mutexes that live as long as their owner.
#include <windows.h>

#include <string>

inline bool NamedMutexOpens(const std::wstring& name)
{
    const HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    if (!mutex)
        return false;
    CloseHandle(mutex);
    return true;
}
