// The preset-file operations of the preset and parameter store: finding the
// preset binaries of a package, a plain file or a folder, and reading one
// into engine settings and parameter values. All static: the store object
// derives from this class so that they are named as its own.
#pragma once

#include "store/PresetBinaryReader.h"
#include "store/PresetFileInfo.h"
#include "store/ZipDirectoryWalk.h"

#include <cstddef>
#include <cstdint>

class ITraceFuncCallTarget;

class CAPOPresetFiles {
public:
    using CPresetFileInfo = ::CPresetFileInfo;

    // The caller's buffer for an entry name.
    static constexpr size_t kEntryNameBytes = kZipEntryNameBytes;

    // With a package path: the package's entries that match the preset path
    // and the SSID (see SelectPresetZipEntries). Without one: the preset
    // path itself, or every file of it when it is a folder; a path that does
    // not exist gives an empty list. False when the package cannot be opened
    // or read, or when neither path is given. The trace target may be null.
    static bool _OpenPresetFiles(ITraceFuncCallTarget* trace, const wchar_t* presetZipPath,
                                 const wchar_t* presetFileOrDirPath, const wchar_t* subSysId,
                                 PresetFileInfoList& files);

    // The first preset that _OpenPresetFiles finds, positioned at its data;
    // null when it finds none. The entry name goes to a buffer of
    // kEntryNameBytes, and it, the size and the package index only to the
    // outputs that are not null.
    static SharedByteSource OpenPresetFile(ITraceFuncCallTarget* trace, const wchar_t* presetZipPath,
                                           const wchar_t* presetFileOrDirPath, const wchar_t* subSysId,
                                           char* entryName, uint32_t* size, int32_t* packageIndex);

    // Appends one plain preset file (data offset 0, its UTF-8 path as entry
    // name, its length as size, package index 0); one that does not open is
    // traced and left out.
    static void OpenPresetFileForRead(ITraceFuncCallTarget* trace, const wchar_t* path, PresetFileInfoList& files);

    // Opens the preset (OpenPresetFile) and reads it (ReadPresetBinary) with
    // the load flags (kLoadPreset...), the sinks and forceBypassAll; the
    // version and the hash go to the outputs that are not null. The preset
    // file path is the entry path inside the package when a package path is
    // given, else a file or folder path.
    static bool _LoadPreset(ITraceFuncCallTarget* trace, uint32_t* version, const wchar_t* presetZipPath,
                            const wchar_t* presetFilePath, const wchar_t* ssid, uint32_t loadFlags,
                            const PresetEngineSink& engineSink, const PresetParameterSink& parameterSink,
                            bool forceBypassAll, uint32_t* hash);
};
