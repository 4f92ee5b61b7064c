// libFuzzer target: the bytes of a preset binary through the preset reader,
// with both sinks, the values touched byte by byte. The first input byte
// chooses the load flags and forceBypassAll, so that every path is reached.
#include "store/EngineConfig.h"
#include "store/EngineDefaultConfigTable.h"
#include "store/PresetBinaryReader.h"
#include "tests/store/fixtures/MemoryByteSource.h"
#include "tests/store/fixtures/RecordingTraceSink.h"

namespace {
CEngineDefaultConfigTable g_defaults;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t choice = data[0];
    fixture::CMemoryByteSource source(std::vector<uint8_t>(data + 1, data + size));
    fixture::CRecordingTraceSink trace;
    uint32_t version = 0;
    uint32_t hash[8];
    uint32_t sum = 0;
    size_t delivered = 0;
    ReadPresetBinary(
        &trace, source, static_cast<uint32_t>(size - 1), choice & 7,
        [&](const _ZVAPOCOMAPI_EngineConfig& config, const wchar_t* name, bool& loadParameters) {
            sum += static_cast<uint32_t>(EngineConfigToString(config).size() + std::wcslen(name));
            loadParameters = (choice & 8) == 0;
        },
        [&](int32_t, int32_t, int32_t, const uint8_t* value, int32_t bytes) {
            for (int32_t i = 0; i < bytes; ++i)
                sum += value[i];
            return ++delivered < 1000;
        },
        (choice & 16) != 0, *g_defaults.Lookup("ZVPLLS"), &version, hash);
    return 0;
}
