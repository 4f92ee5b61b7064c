#include "store/PresetBinaryReader.h"

#include "store/EngineConfig.h"
#include "store/EntryCursor.h"
#include "zvdsplib/Utf8ToWide.h"

#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr uint32_t kFirstValidVersion = 0x00100002;
// From this version on: no section table, the parameters begin behind the hash.
constexpr uint32_t kVersionWithoutSections = 0x01000010;
// The version's 4 bytes and the hash's 8 words of 4 bytes: 4 + 32 = 36.
constexpr uint32_t kHeaderBytes = 36;
constexpr uint32_t kMaxEngineNameBytes = 512;
constexpr int32_t kMaxEngineConfigBytes = static_cast<int32_t>(sizeof(_ZVAPOCOMAPI_EngineConfig));
// Also the size of the buffer that the values are read into, so a larger record size must be
// refused before its bytes are read.
constexpr uint32_t kMaxValueBytes = 65536;
constexpr int32_t kBypassAllComponent = -1;
constexpr int32_t kBypassAllParam = -18;

// Nine words in the order of the file, directly behind the hash. Reading of the records starts at
// globalParamsPos and runs to the end of the data.
struct SectionTable {
    uint32_t bypassAll;
    uint32_t engineShortNamePos;
    uint32_t engineShortNameSize;
    uint32_t engineConfigPos;
    uint32_t engineConfigSize;
    uint32_t globalParamsPos;
    uint32_t globalParamsSize;
    uint32_t componentParamsPos;
    uint32_t componentParamsSize;
};

bool ReadSectionTable(CEntryCursor& data, SectionTable& t)
{
    return data.ReadUInt32(t.bypassAll) && data.ReadUInt32(t.engineShortNamePos) &&
           data.ReadUInt32(t.engineShortNameSize) && data.ReadUInt32(t.engineConfigPos) &&
           data.ReadUInt32(t.engineConfigSize) && data.ReadUInt32(t.globalParamsPos) &&
           data.ReadUInt32(t.globalParamsSize) && data.ReadUInt32(t.componentParamsPos) &&
           data.ReadUInt32(t.componentParamsSize);
}

void TraceSectionTable(ITraceSink* trace, const SectionTable& t)
{
    // The trace format takes signed numbers, so a position of 0xFFFFFFFF shows up as -1.
    const auto i = [](uint32_t v) { return static_cast<int>(v); };
    TraceLine(trace, L"BypassAll = %i\n", i(t.bypassAll));
    TraceLine(trace, L"EngineShortNamePos = %i, EngineShortNameSize = %i\n", i(t.engineShortNamePos),
              i(t.engineShortNameSize));
    TraceLine(trace, L"EngineConfigPos = %i, EngineConfigSize = %i\n", i(t.engineConfigPos), i(t.engineConfigSize));
    TraceLine(trace, L"globalParamsPos = %i, globalParamsSize = %i\n", i(t.globalParamsPos), i(t.globalParamsSize));
    TraceLine(trace, L"componentParamsPos = %i, componentParamsSize = %i\n", i(t.componentParamsPos),
              i(t.componentParamsSize));
}

// The name with its terminating zero inside its at most 512 bytes.
bool ReadEngineName(CEntryCursor& data, const SectionTable& t, std::wstring& name)
{
    char bytes[kMaxEngineNameBytes];
    // The size is checked before the read because it comes from the file and `bytes` is fixed.
    // Size 0 is refused too, as it leaves no room for the terminating zero.
    if (t.engineShortNameSize == 0 || t.engineShortNameSize > kMaxEngineNameBytes ||
        !data.SeekTo(t.engineShortNamePos) || !data.Read(bytes, t.engineShortNameSize))
        return false;
    // Only the bytes just read are searched; the rest of the buffer is uninitialized. With size 8
    // and a zero at index 6 the name is the first 6 bytes.
    const void* end = std::memchr(bytes, '\0', t.engineShortNameSize);
    if (!end)
        return false;
    name = Utf8ToWide(bytes, static_cast<size_t>(static_cast<const char*>(end) - bytes));
    return true;
}

// Done stands both for the end of the data and for a sink that asked to stop; the caller goes on
// the same way after either.
enum class Records { Done, Damaged };

// Record after record up to the end of the data; stops early when the sink
// asks to.
Records ReadParameterRecords(ITraceSink* trace, CEntryCursor& data, const PresetParameterSink& sink,
                             bool forceBypassAll, bool& bypassAllSeen)
{
    // One buffer serves all values, so the pointer given to the sink holds its value only during
    // that call; a sink that keeps the value must copy it.
    std::vector<uint8_t> value(kMaxValueBytes);
    for (;;) {
        int32_t componentId = 0;
        // The end of the data is expected only here, between records. Once a component id is read,
        // anything missing behind it counts as damage.
        if (data.Left() == 0 || !data.ReadInt32(componentId))
            return Records::Done;
        int32_t first = 0;
        int32_t last = 0;
        if (!data.ReadInt32(first) || !data.ReadInt32(last))
            return Records::Damaged;
        TraceLine(trace, L"ComponentId = %i, ParamIdMin = %i, ParamIdMax = %i\n", componentId, first, last);
        // 64 bits, so that a last id of INT32_MAX ends the loop.
        for (int64_t id = first; id <= last; ++id) {
            uint32_t size = 0;
            if (!data.ReadUInt32(size) || size > kMaxValueBytes || !data.Read(value.data(), size))
                return Records::Damaged;
            // Size 0 means that the preset has no value for this id, and the next size follows at
            // once. Without a sink the walk still goes on, so damage is found all the same.
            if (size == 0 || !sink)
                continue;
            const int32_t paramId = static_cast<int32_t>(id);
            if (componentId == kBypassAllComponent && paramId == kBypassAllParam) {
                TraceLine(trace, L"BypassAll == %i\n", static_cast<int>(value[0]));
                // Only the first byte is overridden and the size stays. That byte exists, since
                // values of size 0 were skipped above.
                if (forceBypassAll) {
                    TraceLine(trace, L"ForceBypassAll == %i\n", 1);
                    value[0] = 1;
                }
                bypassAllSeen = true;
            }
            if (!sink(componentId, paramId, -1, value.data(), static_cast<int32_t>(size)))
                return Records::Done;
        }
    }
}
}

bool ReadPresetBinary(ITraceSink* trace, IByteSource& file, uint32_t size, uint32_t loadFlags,
                      const PresetEngineSink& engineSink, const PresetParameterSink& parameterSink,
                      bool forceBypassAll, const _ZVAPOCOMAPI_EngineConfig& defaultEngine, uint32_t* version,
                      uint32_t* hash)
{
    const auto damaged = [trace] {
        TraceLine(trace, L"Preset file is damaged!\n");
        return false;
    };
    const int32_t start = file.Tell();
    CEntryCursor data(file, start, start < 0 ? 0 : size);
    uint32_t presetVersion = 0;
    const bool versionRead = data.ReadUInt32(presetVersion);
    if (version)
        *version = presetVersion;
    if (!versionRead || presetVersion < kFirstValidVersion) {
        TraceLine(trace, L"Invalid preset file version 0x%X\n", presetVersion);
        return false;
    }
    TraceLine(trace, L"Preset file version = 0x%X\n", presetVersion);

    uint32_t words[8];
    for (uint32_t& word : words)
        if (!data.ReadUInt32(word))
            return damaged();
    if (hash)
        std::memcpy(hash, words, sizeof(words));
    TraceLine(trace, L"Preset file hash = %X%X%X%X%X%X%X%X\n", words[0], words[1], words[2], words[3], words[4],
              words[5], words[6], words[7]);
    if (loadFlags & kLoadPresetHashOnly)
        return true;

    const bool sectioned = presetVersion < kVersionWithoutSections;
    SectionTable sections{};
    if (sectioned) {
        if (!ReadSectionTable(data, sections))
            return damaged();
        TraceSectionTable(trace, sections);
    }

    if (loadFlags & kLoadPresetEngine) {
        _ZVAPOCOMAPI_EngineConfig config;
        std::wstring name;
        if (sectioned) {
            if (!ReadEngineName(data, sections, name))
                return damaged();
            const int32_t configBytes = static_cast<int32_t>(sections.engineConfigSize);
            if (configBytes < 0 || configBytes > kMaxEngineConfigBytes) {
                TraceLine(trace, L"sizeof(EngineConfig) < EngineConfig.Size\n");
                return false;
            }
            std::memset(&config, 0, sizeof(config));
            if (!data.SeekTo(sections.engineConfigPos) ||
                !data.Read(&config, static_cast<uint32_t>(configBytes)) || !IsSafeEngineConfig(config))
                return damaged();
        } else {
            config = defaultEngine;
            name = L"ZVPLLS";
        }
        bool loadParameters = true;
        if (engineSink)
            engineSink(config, name.c_str(), loadParameters);
        if (!loadParameters) {
            TraceLine(trace, L"Skipped loading of parameters\n");
            return true;
        }
    }
    if (!(loadFlags & kLoadPresetParameters)) {
        TraceLine(trace, L"Skipped loading of parameters\n");
        return true;
    }

    if (!data.SeekTo(sectioned ? sections.globalParamsPos : kHeaderBytes))
        return damaged();
    bool bypassAllSeen = false;
    if (ReadParameterRecords(trace, data, parameterSink, forceBypassAll, bypassAllSeen) == Records::Damaged)
        return damaged();
    if (parameterSink && !bypassAllSeen) {
        uint8_t bypassAll = forceBypassAll ? 1 : 0;
        parameterSink(kBypassAllComponent, kBypassAllParam, -1, &bypassAll, 1);
    }
    TraceLine(trace, L"Done\n");
    return true;
}
