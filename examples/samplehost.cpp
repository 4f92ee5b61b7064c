// Sample host: loads the library as its hosts do and reports what it exports
// and does.
#include <windows.h>

#include "ZVDSPAPI.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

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

template <class Fn>
Fn Export(HMODULE lib, const char* name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
}

// Starts an engine as the APO module does (the platform module double next
// to this program stands in for the engine), runs a 1 kHz tone through it
// and reads the library's peak meters.
void RunTone(HMODULE lib)
{
    auto initialize = Export<decltype(&ZVDSPAPI_InitializeLibrary)>(lib, "ZVDSPAPI_InitializeLibrary");
    auto setFormat = Export<decltype(&ZVDSPAPI_SetIOFormat)>(lib, "ZVDSPAPI_SetIOFormat");
    auto readWrite = Export<decltype(&ZVDSPAPI_ReadWriteData)>(lib, "ZVDSPAPI_ReadWriteData");
    auto freeLibrary = Export<decltype(&ZVDSPAPI_FreeLibrary)>(lib, "ZVDSPAPI_FreeLibrary");
    auto getProcess = Export<decltype(&ZVDSPAPI_GetProcessFuncAddress)>(lib, "ZVDSPAPI_GetProcessFuncAddress");
    if (!initialize || !setFormat || !readWrite || !freeLibrary || !getProcess) {
        std::printf("DSP exports missing\n");
        return;
    }
    DspEngineHandle engine = initialize("Zelvor.Pellis", "Float", 0, "presetver:1", nullptr, 48000, 1);
    if (!engine) {
        std::printf("no engine: Zelvor.Pellis.DSP.dll not found\n");
        return;
    }
    std::printf("engine started\n");
    const DspIOFormat format = {2, 0x3, 480, 48000, {0, 1}, {1, 2}};
    setFormat(engine, &format, &format);
    const DspProcessFunc process = getProcess();

    static float samples[DspSlot_Count][ZVDSPAPI_MAX_FRAMES];
    float* slots[DspSlot_Count];
    for (int slot = 0; slot < DspSlot_Count; ++slot)
        slots[slot] = samples[slot];
    DspBuffers buffers = {slots, 0, 0, 0};
    const double step = 2.0 * 3.14159265358979 * 1000.0 / 48000.0;
    for (int block = 0; block < 4; ++block) {
        for (uint32_t i = 0; i < format.framesPerBlock; ++i) {
            const float x = 0.5f * static_cast<float>(std::sin(step * (block * format.framesPerBlock + i)));
            samples[0][i] = x;
            samples[1][i] = -x;
        }
        process(engine, &buffers, &format, &format);
        float peak = 0.0f;
        for (uint32_t i = 0; i < format.framesPerBlock; ++i)
            peak = std::fmax(peak, std::fabs(samples[0][i]));
        std::printf("block %d: %u frames, output peak %.3f, silence %u\n", block, format.framesPerBlock, peak,
                    buffers.silence);
    }
    for (const int32_t meter : {int32_t{-2}, int32_t{-3}}) {
        uint8_t reply[4 + 4 * 8] = {};
        readWrite(engine, 0, meter, nullptr, 0, reply);
        uint32_t count;
        float left, right;
        std::memcpy(&count, reply, 4);
        std::memcpy(&left, reply + 4, 4);
        std::memcpy(&right, reply + 8, 4);
        std::printf("%s meter: %u channels, peaks %.3f %.3f\n", meter == -2 ? "input" : "output", count, left,
                    right);
    }
    freeLibrary(engine);
    std::printf("engine freed\n");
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
    RunTone(lib);
    FreeLibrary(lib);
    std::printf("unloaded\n");
    return 0;
}
