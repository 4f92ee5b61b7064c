// Test DLL built from the library's own entry point and process-wide
// objects, with one extra export that reveals the recorded module handle.
#include "zvdsplib/ProcessGlobals.h"

extern "C" __declspec(dllexport) HMODULE ZvProbe_ThisModule()
{
    return g_hThisModule;
}
