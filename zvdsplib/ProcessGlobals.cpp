// Every process-wide object of the library is defined in this one file:
// within a translation unit C++ constructs in order of definition and
// destroys in reverse, which is the load and unload order the library needs.
#include "zvdsplib/ProcessGlobals.h"

#include <objbase.h>

HMODULE g_hThisModule = nullptr;

// 7: engine name -> default engine configuration.
// 10-12: packed module versions.
// 13: security attributes of the parameter store's registry keys.
// 14: security attributes of the global named mutexes.
// 15:
IndexedWString g_emptyIndexedString;
// 16:
static CCoInitializer g_coInitializer(COINIT_MULTITHREADED);
// 17-18: the set of live handles and its lock.
// 19: security attributes of the device settings key.
// 20: analyser band tables.
// 21: worker threads and their mutex.

std::wstring GetThisModulePath()
{
    wchar_t path[1024];
    const DWORD length = GetModuleFileNameW(g_hThisModule, path, 1024);
    if (length == 0 || length >= 1024)
        return {};
    return std::wstring(path, length);
}

std::wstring GetThisModuleFolder()
{
    std::wstring path = GetThisModulePath();
    const size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}
