/*
 * Cuts the module's path after its last slash and writes to the caller's buffer only on success.
 */
#include "store/ModuleFolder.h"

#include <cwchar>

bool GetModuleFolder(HMODULE module, wchar_t* buffer, size_t size)
{
    constexpr DWORD kPathChars = 1024;
    if (!buffer || size < 256)
        return false;
    wchar_t path[kPathChars];
    const DWORD length = GetModuleFileNameW(module, path, kPathChars);
    // A return equal to the buffer size means the path was cut off.
    if (length == 0 || length >= kPathChars)
        return false;
    size_t folder = length;
    while (folder > 0 && path[folder - 1] != L'\\' && path[folder - 1] != L'/')
        --folder;
    if (folder == 0 || folder >= size)
        return false;
    wmemcpy(buffer, path, folder);
    buffer[folder] = L'\0';
    return true;
}
