// A stand-in for the session library "Wtsapi32.dll", planted on a search
// path: it says that it was loaded, and yields no user token.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*)
{
    if (reason == DLL_PROCESS_ATTACH)
        SetEnvironmentVariableW(L"ZV_PLANTED_SESSION_LIBRARY", L"loaded");
    return TRUE;
}

extern "C" __declspec(dllexport) BOOL WINAPI WTSQueryUserToken(ULONG, PHANDLE token)
{
    *token = nullptr;
    SetLastError(ERROR_NO_TOKEN);
    return FALSE;
}
