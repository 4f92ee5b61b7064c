// Defines the Windows endpoint property keys (PKEY_AudioEndpoint_*), which
// mingw's headers only declare. initguid.h must come first, before any
// header that brings in the key macros without it.
#include <initguid.h>
#include <mmdeviceapi.h>
