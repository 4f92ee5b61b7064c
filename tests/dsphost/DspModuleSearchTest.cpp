// Where the library looks for platform modules: its own folder first, by
// full path, then the safe default search, with no change to the process's
// search path left behind. Runs the DLL itself from a folder of its own.
#include "ZVDSPAPI.h"
#include "tests/support/ChildProcess.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {
std::wstring LoadedFrom(const wchar_t* module)
{
    HMODULE handle = GetModuleHandleW(module);
    if (!handle)
        return L"";
    wchar_t path[MAX_PATH];
    return std::wstring(path, GetModuleFileNameW(handle, path, MAX_PATH));
}

// A copy of the library and of one platform module in a fresh folder.
class CLibraryCopy {
public:
    CLibraryCopy()
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"zvdsp" + UniqueName() + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        for (const wchar_t* file : {L"ZVCOMN64.dll", L"Zelvor.Pellis.DSP.dll"})
            copied = CopyFileW((TestBinFolder() + file).c_str(), (folder + file).c_str(), FALSE) && copied;
        library = copied ? LoadLibraryW((folder + L"ZVCOMN64.dll").c_str()) : nullptr;
    }
    ~CLibraryCopy()
    {
        if (library)
            FreeLibrary(library);
        for (const wchar_t* file : {L"ZVCOMN64.dll", L"Zelvor.Pellis.DSP.dll"})
            DeleteFileW((folder + file).c_str());
        RemoveDirectoryW(folder.c_str());
    }
    template <class Fn>
    Fn Export(const char* name) const
    {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    }

    std::wstring folder;
    bool copied = true;
    HMODULE library = nullptr;
};
}

TEST(DspModuleSearch, ExportsTheDspApi)
{
    CLibraryCopy copy;
    ASSERT_NE(copy.library, nullptr);
    for (const char* name :
         {"ZVDSPAPI_InitializeLibrary", "ZVDSPAPI_FreeLibrary", "ZVDSPAPI_IsInputFormatSupported",
          "ZVDSPAPI_IsOutputFormatSupported", "ZVDSPAPI_SetIOFormat", "ZVDSPAPI_CreateComponent",
          "ZVDSPAPI_DisposeComponent", "ZVDSPAPI_Clear", "ZVDSPAPI_OnIdle", "ZVDSPAPI_SetInputGain",
          "ZVDSPAPI_Initialize", "ZVDSPAPI_Free", "ZVDSPAPI_GetProcessFuncAddress", "ZVDSPAPI_GetRecordFuncAddress",
          "ZVDSPAPI_SetParameter", "ZVDSPAPI_SetParameterEx", "ZVDSPAPI_ReadWriteData", "ZVDSPAPI_Process",
          "ZVDSPAPI_Record"})
        EXPECT_NE(GetProcAddress(copy.library, name), nullptr) << name;
    auto processAddress = copy.Export<DspProcessFunc (*)()>("ZVDSPAPI_GetProcessFuncAddress");
    auto recordAddress = copy.Export<DspRecordFunc (*)()>("ZVDSPAPI_GetRecordFuncAddress");
    ASSERT_NE(processAddress, nullptr);
    ASSERT_NE(recordAddress, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(processAddress()), GetProcAddress(copy.library, "ZVDSPAPI_Process"));
    EXPECT_EQ(reinterpret_cast<void*>(recordAddress()), GetProcAddress(copy.library, "ZVDSPAPI_Record"));
}

TEST(DspModuleSearch, OwnFolderFirstThenTheDefaultSearch)
{
    CLibraryCopy copy;
    ASSERT_TRUE(copy.copied);
    ASSERT_NE(copy.library, nullptr);
    auto initialize = copy.Export<decltype(&ZVDSPAPI_InitializeLibrary)>("ZVDSPAPI_InitializeLibrary");
    auto free = copy.Export<decltype(&ZVDSPAPI_FreeLibrary)>("ZVDSPAPI_FreeLibrary");
    ASSERT_NE(initialize, nullptr);
    ASSERT_NE(free, nullptr);

    // Both folders hold this module; the library's own copy wins over the
    // one in the application's folder.
    DspEngineHandle pellis = initialize("Zelvor.Pellis", "Float", 0, nullptr, nullptr, 48000, 1);
    ASSERT_NE(pellis, nullptr);
    EXPECT_EQ(LoadedFrom(L"Zelvor.Pellis.DSP.dll"), copy.folder + L"Zelvor.Pellis.DSP.dll");
    // Only the application's folder holds this one.
    DspEngineHandle corvan = initialize("Zelvor.Corvan", "Float", 0, nullptr, nullptr, 48000, 1);
    ASSERT_NE(corvan, nullptr);
    EXPECT_EQ(LoadedFrom(L"Zelvor.Corvan.DSP.dll"), TestBinFolder() + L"Zelvor.Corvan.DSP.dll");
    wchar_t directory[MAX_PATH];
    EXPECT_EQ(GetDllDirectoryW(MAX_PATH, directory), 0u);

    free(corvan);
    free(pellis);
    EXPECT_EQ(GetModuleHandleW(L"Zelvor.Pellis.DSP.dll"), nullptr);
    EXPECT_EQ(GetModuleHandleW(L"Zelvor.Corvan.DSP.dll"), nullptr);
}
