#include "zvdsplib/ProcessGlobals.h"

// Only records the module handle: everything else is built by the static
// initialisers before the attach notification arrives.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void* reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
        HMODULE self = nullptr;
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               reinterpret_cast<LPCWSTR>(&DllMain), &self))
            g_hThisModule = self;
        else
            g_hThisModule = instance;
    }
    return TRUE;
}
