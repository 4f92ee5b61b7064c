/*
 * Any match of the search counts, so a folder or a wildcard pattern can give true too.
 */
#include "store/FileExists.h"

#include "zvdsplib/UniqueHandle.h"

bool FileExists(const wchar_t* path)
{
    WIN32_FIND_DATAW found;
    return static_cast<bool>(UniqueFindHandle(FindFirstFileW(path, &found)));
}

bool FileExists(const char* path)
{
    WIN32_FIND_DATAA found;
    return static_cast<bool>(UniqueFindHandle(FindFirstFileA(path, &found)));
}
