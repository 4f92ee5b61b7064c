// Sample host: loads the library as its hosts do and reports what it exports
// and does.
#include <windows.h>

#include <cstdio>

int main()
{
    HMODULE lib = LoadLibraryW(L"ZVCOMN64.dll");
    if (!lib) {
        std::printf("could not load ZVCOMN64.dll (error %lu)\n", GetLastError());
        return 1;
    }
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(lib, path, MAX_PATH);
    std::printf("loaded %ls\n", path);
    FreeLibrary(lib);
    std::printf("unloaded\n");
    return 0;
}
