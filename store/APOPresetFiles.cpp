/*
 * Turns a package path or a plain path into a list of open preset files and feeds the first of
 * them to the binary reader. _LoadPreset calls OpenPresetFile, which calls _OpenPresetFiles and
 * takes the front of its list; a non-empty package path decides that the search runs inside the
 * package rather than on disk. No state is kept between calls: files travel as shared byte
 * sources, so one stays open as long as a list entry or a caller holds it.
 */
#include "store/APOPresetFiles.h"

#include "store/BinaryFileSource.h"
#include "store/EngineConfig.h"
#include "store/PresetZipSelection.h"
#include "store/TraceTargetSink.h"
#include "zvdsplib/TraceFuncCall.h"
#include "zvdsplib/UniqueHandle.h"
#include "zvdsplib/WideToUTF8.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
const wchar_t* TextOrEmpty(const wchar_t* text)
{
    return text ? text : L"";
}

// Every entry of the folder in listing order, sub-folders included (they
// fail to open as files); "." and ".." are not entries.
void OpenFolderPresetFiles(ITraceFuncCallTarget* trace, const std::wstring& folder, PresetFileInfoList& files)
{
    // The folder path is not empty here, since _OpenPresetFiles turns an empty one away, so back()
    // has a character to look at. "C:\p" becomes "C:\p\", which gives the search pattern "C:\p\*"
    // and file paths such as "C:\p\a.bin".
    std::wstring prefix = folder;
    if (prefix.back() != L'\\' && prefix.back() != L'/')
        prefix += L'\\';
    WIN32_FIND_DATAW found;
    UniqueFindHandle search(FindFirstFileW((prefix + L"*").c_str(), &found));
    if (!search)
        return;
    // A successful FindFirstFileW has already filled `found` with the first entry, so the body
    // runs before FindNextFileW overwrites it.
    do {
        if (std::wcscmp(found.cFileName, L".") != 0 && std::wcscmp(found.cFileName, L"..") != 0)
            CAPOPresetFiles::OpenPresetFileForRead(trace, (prefix + found.cFileName).c_str(), files);
    } while (FindNextFileW(search.get(), &found));
}
}

bool CAPOPresetFiles::_OpenPresetFiles(ITraceFuncCallTarget* trace, const wchar_t* presetZipPath,
                                       const wchar_t* presetFileOrDirPath, const wchar_t* subSysId,
                                       PresetFileInfoList& files)
{
    const std::wstring arguments = std::wstring(L"PresetZipPath = ") + TextOrEmpty(presetZipPath) +
                                   L", PresetFileOrDirPath = " + TextOrEmpty(presetFileOrDirPath) +
                                   L", SubSysID = " + TextOrEmpty(subSysId);
    DBG_TRACE* const t = TraceOf(trace);
    CTraceFuncCall scope(t, L"CAPOPresetFileBase::_OpenPresetFiles", arguments.c_str());
    // Emptied ahead of every return, so that a failed call leaves no entries of an earlier one.
    files.clear();
    if (!presetZipPath || !*presetZipPath) {
        if (!presetFileOrDirPath || !*presetFileOrDirPath)
            return false;
        DBG_TRACE_Line(t, L"Opening preset binary file(s) '%s' ...\n", presetFileOrDirPath);
        // A path that cannot be queried counts as missing, like one that is.
        const DWORD attributes = GetFileAttributesW(presetFileOrDirPath);
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return true;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            OpenFolderPresetFiles(trace, presetFileOrDirPath, files);
        else
            OpenPresetFileForRead(trace, presetFileOrDirPath, files);
        return true;
    }

    DBG_TRACE_Line(t, L"Opening preset zip archive '%s' ...\n", presetZipPath);
    DWORD error = ERROR_SUCCESS;
    const SharedByteSource package = OpenBinaryFileForRead(presetZipPath, error);
    if (!package) {
        DBG_TRACE_Line(t, L"Failed to open zip archive with file name '%s' with error code %i.\n", presetZipPath,
                       static_cast<int>(error));
        return false;
    }
    CTraceTargetSink sink(trace);
    return SelectPresetZipEntries(sink.get(), package, WideToUTF8String(presetFileOrDirPath).c_str(),
                                  WideToUTF8String(subSysId).c_str(), files);
}

SharedByteSource CAPOPresetFiles::OpenPresetFile(ITraceFuncCallTarget* trace, const wchar_t* presetZipPath,
                                                 const wchar_t* presetFileOrDirPath, const wchar_t* subSysId,
                                                 char* entryName, uint32_t* size, int32_t* packageIndex)
{
    PresetFileInfoList files;
    if (!_OpenPresetFiles(trace, presetZipPath, presetFileOrDirPath, subSysId, files) || files.empty())
        return {};
    const CPresetFileInfo& first = *files.front();
    // Presets of one package share a single stream, whose position the search may have left
    // anywhere, so it is moved to this preset's data before the caller reads.
    if (first.file->Seek(first.dataOffset, SeekOrigin::Begin) != 0)
        return {};
    if (entryName) {
        // At most 2047 bytes are copied, which leaves the last of the 2048 for the terminator; a
        // 3000-byte name is cut to its first 2047.
        const size_t length = std::min(first.entryName.size(), kEntryNameBytes - 1);
        std::memcpy(entryName, first.entryName.data(), length);
        entryName[length] = '\0';
    }
    if (size)
        *size = first.size;
    if (packageIndex)
        *packageIndex = first.packageIndex;
    return first.file;
}

void CAPOPresetFiles::OpenPresetFileForRead(ITraceFuncCallTarget* trace, const wchar_t* path,
                                            PresetFileInfoList& files)
{
    DWORD error = ERROR_SUCCESS;
    const SharedByteSource file = OpenBinaryFileForRead(path, error);
    // The length is the position at the end of the file. It stays -1 when the file did not open or
    // seek, and Tell gives -1 beyond a signed 32-bit value, so a 3 GB file is reported as failed
    // too. Testing the length first also keeps a null file from reaching the second Seek.
    int32_t length = -1;
    if (file && file->Seek(0, SeekOrigin::End) == 0)
        length = file->Tell();
    if (length < 0 || file->Seek(0, SeekOrigin::Begin) != 0) {
        DBG_TRACE_Line(TraceOf(trace), L"Failed to open preset file %s.\n", path);
        return;
    }
    auto info = std::make_shared<CPresetFileInfo>();
    info->file = file;
    info->dataOffset = 0;
    info->entryName = WideToUTF8String(path);
    info->size = static_cast<uint32_t>(length);
    info->packageIndex = 0;
    files.push_back(std::move(info));
}

bool CAPOPresetFiles::_LoadPreset(ITraceFuncCallTarget* trace, uint32_t* version, const wchar_t* presetZipPath,
                                  const wchar_t* presetFilePath, const wchar_t* ssid, uint32_t loadFlags,
                                  const PresetEngineSink& engineSink, const PresetParameterSink& parameterSink,
                                  bool forceBypassAll, uint32_t* hash)
{
    wchar_t flags[16];
    // 32 bits take at most eight hexadecimal digits, so 16 characters hold them and the
    // terminator; flags of 26 print as 1A.
    std::swprintf(flags, 16, L"%X", loadFlags);
    const std::wstring arguments =
        std::wstring(L"PresetFilePath = ") + TextOrEmpty(presetFilePath) + L", LoadPresetFlags = 0x" + flags;
    CTraceFuncCall scope(TraceOf(trace), L"_LoadPreset", arguments.c_str());
    uint32_t size = 0;
    const SharedByteSource file =
        OpenPresetFile(trace, presetZipPath, presetFilePath, ssid, nullptr, &size, nullptr);
    // A missing path or an empty folder ends here as a failure, although _OpenPresetFiles returns
    // true for it with an empty list.
    if (!file)
        return false;
    // Built once per process; null only when its allocation failed.
    const _ZVAPOCOMAPI_EngineConfig* defaultEngine = _ZVAPOCOMAPI_GetEngineDefaultConfig("ZVPLLS");
    if (!defaultEngine)
        return false;
    CTraceTargetSink sink(trace);
    return ReadPresetBinary(sink.get(), *file, size, loadFlags, engineSink, parameterSink, forceBypassAll,
                            *defaultEngine, version, hash);
}
