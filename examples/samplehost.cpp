// Sample host: loads the library as its hosts do and reports what it exports
// and does.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {
// Counts the module's exports by family, reading its export directory.
void ReportExports(HMODULE lib)
{
    auto* base = reinterpret_cast<const BYTE*>(lib);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (dir.Size == 0) {
        std::printf("no exports\n");
        return;
    }
    auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    const char* families[] = {"ZVAPOCOMAPI_", "ZVDSPAPI_", "ZVMISCAPI_"};
    unsigned counts[3] = {}, other = 0;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        const char* name = reinterpret_cast<const char*>(base + names[i]);
        bool known = false;
        for (int f = 0; f < 3; ++f)
            if (std::strstr(name, families[f])) {
                ++counts[f];
                known = true;
                break;
            }
        if (!known)
            ++other;
    }
    std::printf("exports: %lu in all\n", exports->NumberOfNames);
    for (int f = 0; f < 3; ++f)
        std::printf("  %-13s %u\n", families[f], counts[f]);
    if (other)
        std::printf("  other         %u\n", other);
}
}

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
    ReportExports(lib);
    FreeLibrary(lib);
    std::printf("unloaded\n");
    return 0;
}
