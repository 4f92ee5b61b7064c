// libFuzzer target: a preset package as the selection reads it (end record,
// central directory, id maps, package index, entries), then every preset it
// selects through the preset reader and the folders the configuration
// listings take from its name; and the same package as the store walks it
// for its parameter keys, each name split into its levels. The end-record
// search reports on the standard error stream, which the runs close
// (-close_fd_mask=2).
#include "store/EngineDefaultConfigTable.h"
#include "store/PresetBinaryReader.h"
#include "store/PresetEntryPaths.h"
#include "store/PresetPackageEntries.h"
#include "store/PresetZipSelection.h"
#include "tests/store/fixtures/MemoryByteSource.h"
#include "tests/store/fixtures/RecordingTraceSink.h"
#include "zvdsplib/Utf8ToWide.h"

namespace {
CEngineDefaultConfigTable g_defaults;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const SharedByteSource package = fixture::MemorySource(std::vector<uint8_t>(data, data + size));
    const struct {
        const char* path;
        const char* ssid;
    } selections[] = {{"0/EFX/AnyOutput/AnyContent/Preset.bin", "SUBSYS_9ABC0001"},
                      {"1/", ""},
                      {"0/EFX/", "SUBSYS_9ABC0001"}};
    for (const auto& s : selections) {
        fixture::CRecordingTraceSink trace;
        PresetFileInfoList files;
        if (!SelectPresetZipEntries(&trace, package, s.path, s.ssid, files))
            continue;
        for (const auto& file : files) {
            GetPresetEntryContentType(file->entryName);
            GetPresetEntryIOConfig(file->entryName);
            if (file->file->Seek(file->dataOffset, SeekOrigin::Begin) != 0)
                continue;
            uint32_t sum = 0;
            ReadPresetBinary(
                &trace, *file->file, file->size, kLoadPresetEngine | kLoadPresetParameters, nullptr,
                [&](int32_t, int32_t, int32_t, const uint8_t* value, int32_t bytes) {
                    for (int32_t i = 0; i < bytes; ++i)
                        sum += value[i];
                    return true;
                },
                false, *g_defaults.Lookup("ZVPLLS"), nullptr, nullptr);
        }
    }
    for (const char* ssid : {"SUBSYS_9ABC0001", ""}) {
        fixture::CRecordingTraceSink trace;
        std::vector<std::string> names;
        if (!ListPackagePresetEntries(&trace, package, ssid, names))
            continue;
        for (const std::string& name : names) {
            PresetEntryLevels levels;
            SplitPresetEntryLevels(Utf8ToWide(name.c_str()), levels);
        }
    }
    return 0;
}
