// Reading a preset of 10,000 parameter records from its package entry (the
// selection, then the reader with a parameter sink), against one plain copy
// of the same bytes from the same file.
#include "bench/BenchRatio.h"
#include "store/EngineDefaultConfigTable.h"
#include "store/PresetBinaryReader.h"
#include "store/PresetZipSelection.h"
#include "store/StdioByteSource.h"
#include "tests/store/fixtures/PresetFixtureWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

using namespace fixture;
namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 10000;
const char kEntry[] = "0/EFX/AnyOutput/AnyContent/Preset.bin";

// The package on disk for the whole run, with its preset entry's place.
struct Package {
    // The process id in the name keeps benchmarks running at the same time from overwriting each
    // other's package.
    fs::path path = fs::temp_directory_path() / ("zv-preset-bench-" + std::to_string(getpid()) + ".zip");
    int32_t dataOffset = 0;
    uint32_t size = 0;

    Package()
    {
        PresetBinary preset;
        preset.version = kPlainVersion;
        // The value bytes carry the record number, so no two records are alike: record 300 gets
        // the ids 44 and 300 and the bytes 2C 01 00 3F.
        for (int32_t r = 0; r < kRecords; ++r)
            preset.records.push_back({r % 64, r, {Bytes{uint8_t(r), uint8_t(r >> 8), 0, 0x3F}}});
        const Bytes bytes =
            PresetPackage({{1, "SUBSYS_9ABC0001"}}, {{std::string("1/") + kEntry, preset.Build()}}).Build();
        // The temporary stream closes at the end of this statement, so the whole package is on
        // disk before Open() reads it below.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        PresetFileInfoList files;
        SelectPresetZipEntries(nullptr, Open(), kEntry, "SUBSYS_9ABC0001", files);
        // at() throws if the selection found no entry, so neither benchmark goes on with a zero
        // offset and size.
        dataOffset = files.at(0)->dataOffset;
        size = files.at(0)->size;
    }
    ~Package()
    {
        // With an error code the removal cannot throw out of the destructor.
        std::error_code ignored;
        fs::remove(path, ignored);
    }
    SharedByteSource Open() const { return std::make_shared<CStdioByteSource>(std::fopen(path.c_str(), "rb")); }
};

const Package& ThePackage()
{
    // Both benchmarks call this before their loops, so writing the package is never timed; the
    // file goes when the program exits.
    static const Package package;
    return package;
}

void PlainCopy(benchmark::State& state)
{
    const Package& package = ThePackage();
    std::vector<uint8_t> buffer(package.size);
    for (auto _ : state) {
        // Opened in each iteration because the preset benchmark opens the package each time too;
        // only the buffer is reused.
        const SharedByteSource file = package.Open();
        file->Seek(package.dataOffset, SeekOrigin::Begin);
        benchmark::DoNotOptimize(file->Read(buffer.data(), buffer.size()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PlainCopy);

void ReadPresetFromPackage(benchmark::State& state)
{
    const Package& package = ThePackage();
    CEngineDefaultConfigTable defaults;
    const _ZVAPOCOMAPI_EngineConfig& engine = *defaults.Lookup("ZVPLLS");
    int64_t values = 0;
    for (auto _ : state) {
        // A fresh list each time, so that at(0) is the entry this iteration selected.
        PresetFileInfoList files;
        SelectPresetZipEntries(nullptr, package.Open(), kEntry, "SUBSYS_9ABC0001", files);
        const CPresetFileInfo& info = *files.at(0);
        // The reader gets a size but no offset, so the source has to stand at the entry's data
        // first.
        info.file->Seek(info.dataOffset, SeekOrigin::Begin);
        ReadPresetBinary(
            nullptr, *info.file, info.size, kLoadPresetEngine | kLoadPresetParameters, nullptr,
            [&](int32_t, int32_t, int32_t, const uint8_t* value, int32_t) {
                benchmark::DoNotOptimize(value[0]);
                ++values;
                return true;
            },
            false, engine, nullptr, nullptr);
    }
    // Averaged over the iterations, this shows 10000 when every record reaches the sink once per
    // read.
    state.counters["values"] = benchmark::Counter(static_cast<double>(values), benchmark::Counter::kAvgIterations);
}
BENCHMARK(ReadPresetFromPackage);

// These names have no "/manual_time" suffix, as neither benchmark uses manual time.
const bool kRatios = ReportAsRatio("ReadPresetFromPackage", "PlainCopy");

}  // namespace
