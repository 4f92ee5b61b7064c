// Reconciling a parameter tree in the registry with a changed preset of 100,
// 1,000 and 10,000 parameters (read the preset, delete the old tree, write
// every record, then the hash), against writing the same records one by one
// with the record writer. Both report their cost per parameter
// ("us_per_param"): the reconciliation is linear when that figure stays flat
// across the sizes and its ratio to the baseline stays the same. A tree
// that already holds the preset is checked in a time that does not grow
// with it.
#include "bench/BenchRatio.h"
#include "store/APOPresetFileBase.h"
#include "store/ModuleVersions.h"
#include "store/ParameterRecords.h"
#include "tests/store/fixtures/PresetFixtureWriter.h"
#include "tests/support/UniqueName.h"

#include <benchmark/benchmark.h>

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

using namespace fixture;
namespace fs = std::filesystem;

namespace {

const wchar_t kParams[] = L"Params";
constexpr uint64_t kModule = PackModuleVersion(2, 0, 10, 40);

// One parameter per (component, id): 32 components of up to 313 ids.
Bytes Preset(int parameters)
{
    PresetBinary preset;
    preset.engineName = "ZVPLLS";
    preset.hash = {static_cast<uint32_t>(parameters), 1, 2, 3, 4, 5, 6, 7};
    for (int i = 0; i < parameters; ++i)
        preset.records.push_back({i % 32, i / 32, {Bytes{uint8_t(i), uint8_t(i >> 8), 0, 0x3F}}});
    return preset.Build();
}

// A package of one preset, a registry root of its own and a store over it.
class Tree {
public:
    explicit Tree(int parameters) : parameters(parameters)
    {
        fs::create_directories(folder);
        const Bytes package =
            PresetPackage({{1, "SUBSYS_9ABC0001"}}, {{"1/0/EFX/AnyOutput/AnyContent/Preset.bin", Preset(parameters)}})
                .Build();
        std::ofstream(folder / L"ZVAPODAT.BENCH.zip", std::ios::binary)
            .write(reinterpret_cast<const char*>(package.data()), static_cast<std::streamsize>(package.size()));
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, rootPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                        &root, nullptr);
        HKEY own = nullptr;
        RegOpenKeyExW(root, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &own);
        // The store closes its own handle; no mirroring into endpoint properties.
        store = MakeRef<CAPOPresetFileBase>(1u, 0u, 1u);
        store->RootRegKeyHandle.set(own);
        store->PresetZipPath.set((folder / L"ZVAPODAT.BENCH.zip").wstring());
        store->SSID.set(L"SUBSYS_9ABC0001");
        store->PresetFilePath.set(L"0/EFX/AnyOutput/AnyContent/Preset.bin");
        store->APOModuleVersion.set(kModule);
        store->ParamRegKeyName.set(kParams);
    }
    ~Tree()
    {
        store = nullptr;
        RegDeleteTreeW(root, nullptr);
        RegCloseKey(root);
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, rootPath.c_str(), KEY_WOW64_64KEY, 0);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Makes the tree another preset's, so that the next reconciliation resets it.
    void Invalidate()
    {
        const uint32_t other[8] = {};
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, kParams, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS) {
            RegSetValueExW(key, L"PresetSHA256", 0, REG_BINARY, reinterpret_cast<const BYTE*>(other), sizeof(other));
            RegCloseKey(key);
        }
    }

    const int parameters;
    const fs::path folder = fs::temp_directory_path() / (L"zv-reconcile-bench-" + UniqueName());
    const std::wstring rootPath = L"Software\\ZvBench\\" + UniqueName();
    HKEY root = nullptr;
    CRefPtr<CAPOPresetFileBase> store;
};

// Times `work` in each iteration; `prepare` runs before it, untimed. The
// slowest iteration goes beside the mean ("worst_us").
template <class Prepare, class Work>
void TimePerParameter(benchmark::State& state, Tree& tree, Prepare&& prepare, Work&& work)
{
    double total = 0.0;
    double worst = 0.0;
    for (auto _ : state) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        total += took.count();
        worst = std::max(worst, took.count());
    }
    const double iterations = static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
    state.counters["us_per_param"] = total / iterations / tree.parameters * 1e6;
    state.counters["worst_us"] = worst * 1e6;
}

void WriteRecords(benchmark::State& state)
{
    Tree tree(static_cast<int>(state.range(0)));
    const uint8_t value[4] = {1, 2, 0, 0x3F};
    const GUID noSource{};
    TimePerParameter(state, tree, [] {}, [&] {
        for (int i = 0; i < tree.parameters; ++i)
            __SetParameterByIds(nullptr, tree.root, kParams, i % 32, i / 32, -1, value, sizeof(value), &noSource,
                                nullptr, false, nullptr, kModule);
    });
}
BENCHMARK(WriteRecords)->Arg(100)->Arg(1000)->Arg(10000)->UseManualTime();

void Reconcile(benchmark::State& state)
{
    Tree tree(static_cast<int>(state.range(0)));
    tree.store->EnsureParametersAreInRegistry();
    TimePerParameter(state, tree, [&] { tree.Invalidate(); }, [&] {
        if (!tree.store->EnsureParametersAreInRegistry())
            state.SkipWithError("the tree was not reset");
    });
}
BENCHMARK(Reconcile)->Arg(100)->Arg(1000)->Arg(10000)->UseManualTime();

void ReconcileUpToDate(benchmark::State& state)
{
    Tree tree(static_cast<int>(state.range(0)));
    tree.store->EnsureParametersAreInRegistry();
    TimePerParameter(state, tree, [] {}, [&] {
        if (tree.store->EnsureParametersAreInRegistry())
            state.SkipWithError("an up-to-date tree was reset");
    });
}
BENCHMARK(ReconcileUpToDate)->Arg(100)->Arg(10000)->UseManualTime();

const bool kRatios = ReportAsRatio("Reconcile/100/manual_time", "WriteRecords/100/manual_time") &&
                     ReportAsRatio("Reconcile/1000/manual_time", "WriteRecords/1000/manual_time") &&
                     ReportAsRatio("Reconcile/10000/manual_time", "WriteRecords/10000/manual_time");

}  // namespace
