// The preset binary reader over presets built by the fixture writer: both
// layouts, the load flags, the sinks, BypassAll, and every damaged form
// failing cleanly. Each preset lies between foreign bytes, as an entry in a
// package does, so a read past its end would deliver them.
#include "store/EngineConfig.h"
#include "store/EngineDefaultConfigTable.h"
#include "store/PresetBinaryReader.h"
#include "tests/store/fixtures/MemoryByteSource.h"
#include "tests/store/fixtures/PresetFixtureWriter.h"
#include "tests/store/fixtures/RecordingTraceSink.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

using namespace fixture;

namespace {

// One call of the parameter sink. The defaulted comparison lets a test compare whole lists, order
// included.
struct Value {
    int32_t componentId;
    int32_t paramId;
    int32_t channel;
    Bytes bytes;
    bool operator==(const Value&) const = default;
};

// gtest prints a failing value through this. It shows the length and not the bytes, as a value
// here can be 65536 bytes long.
std::ostream& operator<<(std::ostream& out, const Value& v)
{
    return out << "{" << v.componentId << ", " << v.paramId << ", " << v.channel << ", " << v.bytes.size() << " bytes}";
}

struct Offer {
    std::wstring name;
    _ZVAPOCOMAPI_EngineConfig config;
};

// What one read delivered. The version starts at 0xDEADBEEF, so a 0 found in it must have been
// written by the reader.
struct Loaded {
    bool ok = false;
    uint32_t version = 0xDEADBEEF;
    uint32_t hash[8] = {};
    std::vector<Offer> offers;
    std::vector<Value> values;
    CRecordingTraceSink trace;
};

struct Options {
    uint32_t flags = kLoadPresetEngine | kLoadPresetParameters;
    bool forceBypassAll = false;
    // The parameter sink stops after this many values.
    size_t stopAfter = SIZE_MAX;
    bool loadParameters = true;
    bool withSinks = true;
};

CEngineDefaultConfigTable& Defaults()
{
    static CEngineDefaultConfigTable table;
    return table;
}

// Seven bytes put the preset at an offset other than 0. A reader that took the preset's positions
// from the start of the source would land 7 bytes too early.
const Bytes kForeign = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};

// Runs the reader from the preset's first byte and records what the sinks receive. The size passed
// is the preset's own, without the bytes around it, and tells the reader where to stop.
Loaded Load(const Bytes& preset, const Options& options = {})
{
    Loaded l;
    // An intact record of component 7 lies behind the preset. A read past the end would deliver it
    // as a value, which the test of damaged presets looks for.
    CMemoryByteSource source(Concat({kForeign, preset, RawParamRecord(7, 1, 1, {{1, {0x99}}})}));
    source.Seek(static_cast<int64_t>(kForeign.size()), SeekOrigin::Begin);
    PresetEngineSink engineSink = [&](const _ZVAPOCOMAPI_EngineConfig& config, const wchar_t* name, bool& load) {
        l.offers.push_back({name, config});
        load = options.loadParameters;
    };
    PresetParameterSink parameterSink = [&](int32_t component, int32_t param, int32_t channel, const uint8_t* value,
                                            int32_t size) {
        l.values.push_back({component, param, channel, Bytes(value, value + size)});
        // The value is stored before the count is compared, so stopAfter = 1 keeps the first value
        // and then returns false.
        return l.values.size() < options.stopAfter;
    };
    if (!options.withSinks) {
        engineSink = nullptr;
        parameterSink = nullptr;
    }
    l.ok = ReadPresetBinary(&l.trace, source, static_cast<uint32_t>(preset.size()), options.flags, engineSink,
                            parameterSink, options.forceBypassAll, *Defaults().Lookup("ZVPLLS"), &l.version, l.hash);
    return l;
}

// The BypassAll value as the reader adds it when the preset has none: component -1, parameter -18,
// one byte.
Value Bypass(uint8_t on)
{
    return {-1, -18, -1, {on}};
}

PresetBinary TwoRecords(uint32_t version = kSectionedVersion)
{
    PresetBinary p;
    p.version = version;
    p.hash = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0xABCDEF01};
    // Parameter ids count up from the record's first: 3/10 and 3/11 come from the first record,
    // -1/5 from the second.
    p.records = {{3, 10, {{1, 2}, {3}}}, {-1, 5, {{4, 4, 4, 4}}}};
    return p;
}

const std::vector<Value> kTwoRecordValues = {{3, 10, -1, {1, 2}}, {3, 11, -1, {3}}, {-1, 5, -1, {4, 4, 4, 4}}};

}  // namespace

TEST(PresetBinaryReader, ReadsTheEngineAndTheValuesOfASectionedPreset)
{
    Loaded l = Load(TwoRecords().Build());
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.version, kSectionedVersion);
    EXPECT_EQ(l.hash[7], 0xABCDEF01u);
    ASSERT_EQ(l.offers.size(), 1u);
    EXPECT_EQ(l.offers[0].name, L"ZVCRV");
    EXPECT_EQ(EngineConfigToString(l.offers[0].config), L"{ 0, 0 }, { 1, 1 }");
    std::vector<Value> expected = kTwoRecordValues;
    // The preset has no BypassAll record, so the reader adds one with 0 behind the last value.
    expected.push_back(Bypass(0));
    EXPECT_EQ(l.values, expected);
    EXPECT_TRUE(l.trace.Has(L"Preset file version = 0x100002\n"));
    EXPECT_TRUE(l.trace.Has(L"Preset file hash = 11223344556677ABCDEF01\n"));
    // "ZVCRV" has 5 characters, and the terminator makes 6. The position counts from the preset's
    // start and leaves out the foreign bytes.
    EXPECT_TRUE(l.trace.Has(L"EngineShortNamePos = 72, EngineShortNameSize = 6\n"));
    EXPECT_TRUE(l.trace.Has(L"ComponentId = 3, ParamIdMin = 10, ParamIdMax = 11\n"));
    EXPECT_TRUE(l.trace.Has(L"Done\n"));
}

TEST(PresetBinaryReader, TheVersionChoosesTheLayout)
{
    // Both sides of each border: 0x00100001 is refused and 0x00100002 accepted; 0x0100000F still
    // names its own engine, while 0x01000010 takes the default one. The comparison must be
    // unsigned, as 0xFFFFFFFF would otherwise be -1 and fall below the lowest version.
    const struct {
        uint32_t version;
        bool valid;
        const wchar_t* engine;
    } cases[] = {
        {0x00000000, false, nullptr}, {0x00100001, false, nullptr}, {0x00100002, true, L"ZVCRV"},
        {0x0100000F, true, L"ZVCRV"},  {0x01000010, true, L"ZVPLLS"}, {0xFFFFFFFF, true, L"ZVPLLS"},
    };
    for (const auto& c : cases) {
        Loaded l = Load(TwoRecords(c.version).Build());
        EXPECT_EQ(l.ok, c.valid) << std::hex << c.version;
        EXPECT_EQ(l.version, c.version);
        if (!c.valid) {
            wchar_t line[64];
            std::swprintf(line, 64, L"Invalid preset file version 0x%X\n", c.version);
            EXPECT_TRUE(l.trace.Has(line)) << std::hex << c.version;
            EXPECT_TRUE(l.values.empty());
            continue;
        }
        ASSERT_EQ(l.offers.size(), 1u);
        EXPECT_EQ(l.offers[0].name, c.engine);
        EXPECT_EQ(l.values.size(), kTwoRecordValues.size() + 1) << std::hex << c.version;
    }
    // The later layout offers the default engine's own record.
    Loaded plain = Load(TwoRecords(kPlainVersion).Build());
    EXPECT_TRUE(plain.offers[0].config == *Defaults().Lookup("ZVPLLS"));
    // By the rule 12 + 8 * Count, 60 bytes make a record of six entries.
    EXPECT_EQ(plain.offers[0].config.Size, 60);

    // The first three bytes of version 0x00100002. A reader that used the incomplete number would
    // take it for a valid version; it must report 0 instead.
    Loaded cut = Load(Bytes{2, 0, 0x10});
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.version, 0u);
    EXPECT_TRUE(cut.trace.Has(L"Invalid preset file version 0x0\n"));
}

TEST(PresetBinaryReader, TheLoadFlagsSelectWhatIsRead)
{
    Options hashOnly;
    // The hash-only flag overrules the other two, so neither sink is called.
    hashOnly.flags = kLoadPresetHashOnly | kLoadPresetEngine | kLoadPresetParameters;
    Loaded h = Load(TwoRecords().Build(), hashOnly);
    EXPECT_TRUE(h.ok);
    EXPECT_EQ(h.hash[0], 0x11u);
    EXPECT_TRUE(h.offers.empty());
    EXPECT_TRUE(h.values.empty());

    Options engineOnly;
    engineOnly.flags = kLoadPresetEngine;
    Loaded e = Load(TwoRecords().Build(), engineOnly);
    EXPECT_TRUE(e.ok);
    EXPECT_EQ(e.offers.size(), 1u);
    EXPECT_TRUE(e.values.empty());
    EXPECT_TRUE(e.trace.Has(L"Skipped loading of parameters\n"));

    Options parametersOnly;
    // Without the engine flag the engine sink is not called, so nothing can decline the parameters
    // and they are delivered.
    parametersOnly.flags = kLoadPresetParameters;
    Loaded p = Load(TwoRecords().Build(), parametersOnly);
    EXPECT_TRUE(p.ok);
    EXPECT_TRUE(p.offers.empty());
    EXPECT_EQ(p.values.size(), kTwoRecordValues.size() + 1);

    // The engine sink declines the parameters (a locked engine).
    Options declined;
    declined.loadParameters = false;
    Loaded d = Load(TwoRecords().Build(), declined);
    EXPECT_TRUE(d.ok);
    EXPECT_TRUE(d.values.empty());
    EXPECT_TRUE(d.trace.Has(L"Skipped loading of parameters\n"));

    Options noSinks;
    noSinks.withSinks = false;
    EXPECT_TRUE(Load(TwoRecords().Build(), noSinks).ok);
}

TEST(PresetBinaryReader, BypassAllIsDeliveredOnceAndForcedOnRequest)
{
    PresetBinary withBypass = TwoRecords();
    withBypass.records.push_back({-1, -18, {{0, 7}}});
    Options force;
    force.forceBypassAll = true;
    Loaded forced = Load(withBypass.Build(), force);
    ASSERT_TRUE(forced.ok);
    // Forcing changes the first byte of the preset's own value and keeps the rest: {0, 7} becomes
    // {1, 7}.
    EXPECT_EQ(forced.values.back(), (Value{-1, -18, -1, {1, 7}}));
    EXPECT_EQ(forced.values.size(), kTwoRecordValues.size() + 1) << "no BypassAll added";
    EXPECT_TRUE(forced.trace.Has(L"BypassAll == 0\n"));
    EXPECT_TRUE(forced.trace.Has(L"ForceBypassAll == 1\n"));

    EXPECT_EQ(Load(withBypass.Build()).values.back(), (Value{-1, -18, -1, {0, 7}}));
    // This preset has no such record to change, so the added value carries the forced 1.
    EXPECT_EQ(Load(TwoRecords().Build(), force).values.back(), Bypass(1));

    // A sink that stops after the first value still gets the BypassAll.
    Options stop;
    stop.stopAfter = 1;
    Loaded stopped = Load(TwoRecords().Build(), stop);
    EXPECT_TRUE(stopped.ok);
    // The stop drops 3/11 and -1/5 but is no failure.
    EXPECT_EQ(stopped.values, (std::vector<Value>{kTwoRecordValues[0], Bypass(0)}));
}

TEST(PresetBinaryReader, RecordsAndValuesAtTheirLimits)
{
    PresetBinary p;
    // The three values have the ids 0, 1 and 2. The first has the largest size accepted; the empty
    // one uses up id 1 without being delivered, so {9} arrives under id 2.
    p.records = {{1, 0, {Bytes(65536, 5), Bytes(), {9}}}};
    // A record whose last id is below its first holds no values; one that
    // ends at INT32_MAX ends there.
    p.tail = Concat({RawParamRecord(2, 5, 4, {}), RawParamRecord(3, INT32_MAX, INT32_MAX, {{1, {6}}}), Bytes{0, 0, 0}});
    // The three bytes left at the end are too few for another component id, and the read still
    // succeeds. Stepping on from INT32_MAX would overflow, so the reader has to stop at that id.
    Loaded l = Load(p.Build());
    ASSERT_TRUE(l.ok);
    ASSERT_EQ(l.values.size(), 4u);
    EXPECT_EQ(l.values[0].bytes.size(), 65536u);
    EXPECT_EQ(l.values[1], (Value{1, 2, -1, {9}})) << "a value of size 0 is not delivered";
    EXPECT_EQ(l.values[2], (Value{3, INT32_MAX, -1, {6}}));
    EXPECT_EQ(l.values[3], Bypass(0));
}

TEST(PresetBinaryReader, TheEngineConfigurationSizeIsBounded)
{
    // The limit is 524, which is 12 + 8 * 64. The other two sizes are negative as signed numbers
    // and would slip below it in a signed comparison.
    for (const uint32_t size : {525u, 0xFFFFFFFFu, 0x80000000u}) {
        PresetBinary p = TwoRecords();
        p.engineConfigSize = size;
        Loaded l = Load(p.Build());
        EXPECT_FALSE(l.ok) << size;
        EXPECT_TRUE(l.trace.Has(L"sizeof(EngineConfig) < EngineConfig.Size\n")) << size;
    }
    PresetBinary exact = TwoRecords();
    exact.engineConfigSize = 524;
    EXPECT_TRUE(Load(exact.Build()).ok);
    // What cannot send a reader out of bounds is passed on as read: a
    // configuration of 0 bytes is the zero-filled record, and a Size that
    // does not match the count or the bytes read stays as it is.
    const auto offered = [](uint32_t configSize, int32_t recordSize) {
        PresetBinary p = TwoRecords();
        p.engineConfigSize = configSize;
        std::memcpy(p.engineConfig.data(), &recordSize, sizeof(recordSize));
        Loaded l = Load(p.Build());
        EXPECT_TRUE(l.ok) << configSize << " " << recordSize;
        // A failed read gives a zeroed record, so the caller's checks fail without an index into
        // an empty list.
        return l.ok && !l.offers.empty() ? l.offers[0].config : _ZVAPOCOMAPI_EngineConfig{};
    };
    // With 0 bytes to read, the 28 written into the record must not arrive.
    const _ZVAPOCOMAPI_EngineConfig none = offered(0, 28);
    EXPECT_EQ(none.Size, 0);
    EXPECT_EQ(none.Count, 0);
    // The record's two entries would make 12 + 8 * 2 = 28, yet the 40 is passed on.
    EXPECT_EQ(offered(524, 40).Size, 40) << "not 12 + 8 * Count";
    EXPECT_EQ(offered(16, 28).Size, 28) << "beyond the bytes read";
    // Only the record's own bytes need be there.
    PresetBinary tight = TwoRecords();
    tight.engineConfig.resize(28);
    Loaded t = Load(tight.Build());
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(EngineConfigToString(t.offers[0].config), L"{ 0, 0 }, { 1, 1 }");
}

TEST(PresetBinaryReader, DamagedPresetsFailAfterTheValuesBeforeTheDamage)
{
    const auto preset = [](auto change) {
        PresetBinary p = TwoRecords();
        change(p);
        return p.Build();
    };
    const auto config = [](int32_t size, int32_t count) {
        // Starts from a record of one entry and overwrites Size at offset 0 and Count at offset 8,
        // so the two can contradict each other and the bytes.
        Bytes bytes = EngineConfigBytes({{0, 0}});
        uint8_t* cursor = bytes.data();
        std::memcpy(cursor, &size, 4);
        std::memcpy(cursor + 8, &count, 4);
        return bytes;
    };
    // The version and the hash take the first 36 bytes and the engine name starts at 72, so the
    // cuts at 20 and 50 fall into the hash and into the section table.
    const Bytes whole = TwoRecords().Build();
    // valuesBefore follows from where the damage lies. Damage ahead of the records gives 0. A bad
    // tail comes after the three values of TwoRecords, and gives 4 when its own first value is
    // still whole. The ids from INT32_MIN to INT32_MAX promise 2^32 values: one is delivered, then
    // the missing data must end the loop. Count 65 is one above the 64 entries that fit into 524
    // bytes.
    const struct {
        const char* what;
        Bytes bytes;
        size_t valuesBefore;
    } cases[] = {
        {"hash cut", Bytes(whole.begin(), whole.begin() + 20), 0},
        {"section table cut", Bytes(whole.begin(), whole.begin() + 50), 0},
        {"name size 0", preset([](PresetBinary& p) { p.engineShortNameSize = 0; }), 0},
        {"name size 513", preset([](PresetBinary& p) { p.engineShortNameSize = 513; }), 0},
        {"name without terminator", preset([](PresetBinary& p) { p.engineShortNameSize = 5; }), 0},
        {"name past the end", preset([](PresetBinary& p) { p.engineShortNamePos = 0xFFFFFFF0; }), 0},
        {"config past the end", preset([](PresetBinary& p) { p.engineConfigPos = static_cast<uint32_t>(p.Build().size()) - 10; }), 0},
        {"config count 65", preset([&](PresetBinary& p) { p.engineConfig = config(12 + 8 * 65, 65); }), 0},
        {"config count -1", preset([&](PresetBinary& p) { p.engineConfig = config(4, -1); }), 0},
        {"config size 525", preset([&](PresetBinary& p) { p.engineConfig = config(525, 1); }), 0},
        {"config size -1", preset([&](PresetBinary& p) { p.engineConfig = config(-1, 1); }), 0},
        {"parameters past the end", preset([](PresetBinary& p) { p.globalParamsPos = 1u << 20; }), 0},
        {"value size 65537", preset([](PresetBinary& p) { p.tail = RawParamRecord(5, 0, 0, {{65537, Bytes(65537, 1)}}); }), 3},
        {"value past the end", preset([](PresetBinary& p) { p.tail = RawParamRecord(5, 0, 0, {{20, Bytes(8, 1)}}); }), 3},
        {"value size missing", preset([](PresetBinary& p) { p.tail = RawParamRecord(5, 0, 1, {{1, {1}}}); }), 4},
        {"last id missing", preset([](PresetBinary& p) { p.tail = U32s({5, 0}); }), 3},
        {"ids beyond the values", preset([](PresetBinary& p) { p.tail = RawParamRecord(5, INT32_MIN, INT32_MAX, {{1, {1}}}); }), 4},
    };
    for (const auto& c : cases) {
        Loaded l = Load(c.bytes);
        EXPECT_FALSE(l.ok) << c.what;
        EXPECT_TRUE(l.trace.Has(L"Preset file is damaged!\n")) << c.what;
        EXPECT_EQ(l.values.size(), c.valuesBefore) << c.what << ": no BypassAll after damage";
        // Component 7 exists only in the record behind the preset.
        for (const Value& v : l.values)
            EXPECT_NE(v.componentId, 7) << c.what << ": read past the preset";
    }
}
