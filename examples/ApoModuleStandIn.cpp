// A stand-in for the product's APO module, for machines without the
// product's driver. The library reads only its version (the version
// resource the build gives it, that of this release), which selects the
// settings tree's layout and the change receives; it never calls into it
// unless an endpoint is opened in hardware-only mode, which the sample does
// not do.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, void*)
{
    return TRUE;
}
