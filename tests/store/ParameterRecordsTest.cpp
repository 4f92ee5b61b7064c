// Parameter records through the real registry, in both time formats.
#include "store/APOPresetFileBase.h"
#include "store/ModuleVersions.h"
#include "store/ParameterRecords.h"

#include "tests/store/RegistryValues.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/TempRegistryKey.h"
#include "tests/support/TraceCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const uint64_t kQpcVersion = PackModuleVersion(2, 0, 8, 65);
const uint64_t kMillisecondVersion = PackModuleVersion(2, 0, 8, 64);
// The struct and the text below are one id in two forms and must change together: the struct is
// compared with the 16 bytes in Source, while the text becomes part of a transient value's name.
const GUID kWriter = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
const wchar_t kWriterText[] = L"{12345678-9ABC-DEF0-0102-030405060708}";

class ParameterRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        store->UseRoot(temp.Key());
        store->ParamRegKeyName.set(L"P");
    }

    // The defaults give a stored, recorded write under "P", the key SetUp also gave the store, so
    // __GetParameter finds what was written here. `time` may be null when a test has no use for
    // it.
    bool Write(int32_t component, int32_t param, std::vector<uint8_t> bytes, uint64_t version, uint64_t* time,
               bool transient = false, bool recordWriteTime = true, const wchar_t* key = L"P")
    {
        return store->SetParameterAtKey(store->RootRegKeyHandle.value, key, component, param, 0, bytes.data(),
                                        static_cast<uint32_t>(bytes.size()), &kWriter, kWriterText, transient, time,
                                        version, recordWriteTime);
    }
    // A result of 0 means that no write was recorded for the id, be it because none was made,
    // because the id lies outside the receiver's table, or because the write asked not to be
    // recorded.
    uint64_t RecordedTime(int32_t component, int32_t param)
    {
        CRefPtr<CUpdateParamsFromRegistry> receiver;
        store->GetUpdateParamsFromRegistry(receiver);
        return receiver->GetParamWriteTime(component, param);
    }

    // Declared before the store, so it is destroyed after this fixture's reference to the store,
    // which works on this key as its root.
    TempRegistryKey temp;
    CRefPtr<TestStore> store = MakeTestStore();
};

}  // namespace

TEST_F(ParameterRecords, CounterFormatStoresDataSourceAndTimesOfOneReading)
{
    uint64_t time = 0;
    ASSERT_TRUE(Write(5, 117, {1, 2, 3}, kQpcVersion, &time));
    ASSERT_NE(time, 0u);
    const auto data = ReadRaw(temp.Key(), L"P\\5\\Data", L"117");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(data->bytes, (std::vector<uint8_t>{1, 2, 3}));
    const auto source = ReadRaw(temp.Key(), L"P\\5\\Source", L"117");
    ASSERT_TRUE(source);
    ASSERT_EQ(source->bytes.size(), 16u);
    EXPECT_EQ(std::memcmp(source->bytes.data(), &kWriter, 16), 0) << "the binary GUID layout";
    // The value's own time, the component's mark and the parameter key's mark must all equal the
    // time handed to the caller. A separate counter reading for each could differ by some ticks
    // and fail here.
    for (const auto& [path, name] : {std::pair{L"P\\5\\Time", L"117"}, std::pair{L"P\\5", L"WriteTime"},
                                     std::pair{L"P", L"WriteTime"}}) {
        const auto stamp = ReadRaw(temp.Key(), path, name);
        ASSERT_TRUE(stamp) << path;
        EXPECT_EQ(stamp->type, static_cast<DWORD>(REG_QWORD)) << path;
        EXPECT_EQ(stamp->AsUInt(), time) << path;
    }
    EXPECT_EQ(RecordedTime(5, 117), time) << "the receiver knows the store's own write";
}

TEST_F(ParameterRecords, MillisecondFormatHasNoSourceAndLeavesTheCallersTime)
{
    for (const uint64_t version : {kMillisecondVersion, uint64_t{0}}) {
        // 99 tells an untouched output from a written one: __SetParameter leaves it at 99, while
        // the store's writer at the end of this test replaces it with 0.
        uint64_t time = 99;
        ASSERT_TRUE(__SetParameter(nullptr, temp.Key(), L"M", L"5", L"117", reinterpret_cast<const uint8_t*>("abc"), 3,
                                   &kWriter, kWriterText, true, &time, version));
        EXPECT_EQ(time, 99u) << "no counter reading to hand out";
        EXPECT_TRUE(ReadRaw(temp.Key(), L"M\\5\\Data", L"117")) << "no transient names in this format";
        EXPECT_FALSE(KeyExists(temp.Key(), L"M\\5\\Source"));
        for (const auto& [path, name] : {std::pair{L"M\\5\\Time", L"117"}, std::pair{L"M\\5", L"WriteTime"},
                                         std::pair{L"M", L"WriteTime"}}) {
            const auto stamp = ReadRaw(temp.Key(), path, name);
            ASSERT_TRUE(stamp) << path;
            EXPECT_EQ(stamp->type, static_cast<DWORD>(REG_DWORD)) << path;
            EXPECT_EQ(stamp->bytes.size(), 4u) << path;
        }
    }
    uint64_t time = 99;
    ASSERT_TRUE(Write(5, 117, {1}, kMillisecondVersion, &time));
    EXPECT_EQ(time, 0u) << "the store's writer passes its own time, 0 in this format";
}

TEST_F(ParameterRecords, TransientValuesStandBesideTheStoredOne)
{
    ASSERT_TRUE(Write(5, 117, {4}, kQpcVersion, nullptr));
    ASSERT_TRUE(Write(5, 117, {9, 9}, kQpcVersion, nullptr, true));
    // The transient name is the parameter id, a comma and the writer's GUID text. It differs from
    // the plain "117", so both values fit in the same Data, Source and Time keys.
    const std::wstring transientName = std::wstring(L"117,") + kWriterText;
    for (const wchar_t* subkey : {L"P\\5\\Data", L"P\\5\\Source", L"P\\5\\Time"})
        EXPECT_TRUE(ReadRaw(temp.Key(), subkey, transientName)) << subkey;

    // The buffer has room for either value, so the returned size tells which one was read: 1 for
    // {4}, 2 for {9, 9}.
    uint8_t buffer[8] = {};
    uint32_t size = sizeof(buffer);
    ASSERT_TRUE(store->__GetParameter(5, 117, -1, buffer, &size, nullptr, nullptr));
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(buffer[0], 4) << "the plain value, never the transient one";
}

TEST_F(ParameterRecords, EndpointWideIdsNameKeyAndValue)
{
    // Negative ids turn into plain decimal text, -1 as the subkey and -35 as the value name, and
    // this pair still has a place in the receiver's table.
    ASSERT_TRUE(Write(-1, -35, {1}, kQpcVersion, nullptr));
    EXPECT_TRUE(ReadRaw(temp.Key(), L"P\\-1\\Data", L"-35"));
    EXPECT_NE(RecordedTime(-1, -35), 0u);
}

TEST_F(ParameterRecords, NothingToWriteIsASuccessThatWritesNothing)
{
    TraceCapture capture(store->GetTraceTarget());
    uint8_t byte = 1;
    // The first way to have nothing to write: a valid pointer with a size of 0. The second, below,
    // has one byte of data but an empty key name.
    EXPECT_TRUE(store->SetParameterAtKey(temp.Key(), L"Z", 5, 1, 0, &byte, 0, &kWriter, kWriterText, false, nullptr,
                                         kQpcVersion, true));
    EXPECT_TRUE(capture.Saw(L"Ignore parameter with zero-size data. ParamRegKeyName = Z, ParamGroupName = 5, "
                            L"ParamName = 1"));
    EXPECT_TRUE(store->SetParameterAtKey(temp.Key(), L"", 5, 1, 0, &byte, 1, &kWriter, kWriterText, false, nullptr,
                                         kQpcVersion, true));
    EXPECT_TRUE(capture.Saw(L"ParamRegKeyName = , ParamGroupName = 5, ParamName = 1, data[0] = 1, dataSize = 1"));
    EXPECT_TRUE(capture.Saw(L"Empty param reg key received\n"));
    EXPECT_FALSE(KeyExists(temp.Key(), L"Z"));
    // With an empty key name, a write that went ahead could put the component straight under the
    // root, hence the look for "5" there.
    EXPECT_FALSE(KeyExists(temp.Key(), L"5"));
}

TEST_F(ParameterRecords, ASizeWithoutDataIsRefused)
{
    EXPECT_FALSE(store->SetParameterAtKey(temp.Key(), L"P", 5, 1, 0, nullptr, 4, &kWriter, kWriterText, false,
                                          nullptr, kQpcVersion, true));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(KeyExists(temp.Key(), L"P\\5"));
}

TEST_F(ParameterRecords, AWriteWhoseDataWasNotStoredFails)
{
    // A volatile component key cannot hold the non-volatile "Data" subkey.
    HKEY parent = nullptr, component = nullptr;
    ASSERT_EQ(RegCreateKeyExW(temp.Key(), L"P", 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &parent,
                              nullptr),
              ERROR_SUCCESS);
    // Windows refuses a non-volatile subkey under a volatile key with
    // ERROR_CHILD_MUST_BE_VOLATILE, which is the 1021 in the trace text below.
    ASSERT_EQ(RegCreateKeyExW(parent, L"5", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                              nullptr, &component, nullptr),
              ERROR_SUCCESS);
    // A volatile key outlives its handles, so the write below opens this one instead of creating
    // an ordinary key in its place.
    RegCloseKey(component);
    RegCloseKey(parent);
    TraceCapture capture(store->GetTraceTarget());
    EXPECT_FALSE(Write(5, 117, {1}, kQpcVersion, nullptr));
    EXPECT_TRUE(capture.Saw(L"Failed to create 'Data' reg value with error code 1021\n"));
    EXPECT_TRUE(ReadRaw(temp.Key(), L"P", L"WriteTime")) << "the mark is still written";
    EXPECT_TRUE(Write(6, 117, {1}, kQpcVersion, nullptr)) << "another component stores normally";
}

TEST_F(ParameterRecords, AWriteWhoseTimeWasNotStoredFails)
{
    // "Data" is there already; the non-volatile "Time" cannot join it below
    // a volatile component key. Without the time other processes never see
    // the change, so the writer must not hear success.
    HKEY parent = nullptr, component = nullptr, data = nullptr;
    ASSERT_EQ(RegCreateKeyExW(temp.Key(), L"P", 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &parent,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegCreateKeyExW(parent, L"5", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                              nullptr, &component, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegCreateKeyExW(component, L"Data", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                              nullptr, &data, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(data);
    RegCloseKey(component);
    RegCloseKey(parent);
    for (const uint64_t version : {kQpcVersion, kMillisecondVersion}) {
        TraceCapture capture(store->GetTraceTarget());
        EXPECT_FALSE(Write(5, 117, {1}, version, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CHILD_MUST_BE_VOLATILE));
        EXPECT_TRUE(capture.Saw(L"Failed to create 'Time' reg value with error code 1021\n"));
        EXPECT_TRUE(ReadRaw(temp.Key(), L"P\\5\\Data", L"117"));
    }
}

TEST_F(ParameterRecords, OnlyIdsInsideTheReceiversTableAreRecorded)
{
    // The first two rows are opposite corners of the table: components -1 to 31, parameters -64 to
    // 256. The rest lie outside a single bound, four of them by exactly one, so an off-by-one in a
    // range check changes a result.
    const struct {
        int32_t component;
        int32_t param;
        bool recorded;
    } cases[] = {{-1, -64, true}, {31, 256, true}, {40, 5, false}, {32, 0, false},
                 {-2, 0, false},  {0, -65, false}, {0, 257, false}};
    for (const auto& c : cases) {
        uint64_t time = 0;
        ASSERT_TRUE(Write(c.component, c.param, {1}, kQpcVersion, &time));
        EXPECT_TRUE(ReadRaw(temp.Key(), L"P\\" + std::to_wstring(c.component) + L"\\Data", std::to_wstring(c.param)))
            << "stored whatever the table holds";
        EXPECT_EQ(RecordedTime(c.component, c.param), c.recorded ? time : 0u);
    }
    uint64_t time = 0;
    // 7/7 lies well inside the table, so the 0 expected here comes from the last argument alone.
    ASSERT_TRUE(Write(7, 7, {1}, kQpcVersion, &time, false, false));
    EXPECT_EQ(RecordedTime(7, 7), 0u) << "not asked to record";
}

TEST_F(ParameterRecords, ReadingReportsSizesSourcesAndTimes)
{
    uint64_t time = 0;
    ASSERT_TRUE(Write(5, 9, {1, 2, 3, 4}, kQpcVersion, &time));
    // Two bytes for a value of four: the call has to fail, yet still report the needed size of 4
    // so that a caller can retry with a larger buffer.
    uint8_t small[2];
    uint32_t size = sizeof(small);
    SetLastError(0);
    EXPECT_FALSE(store->__GetParameter(5, 9, 0, small, &size, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(size, 4u);

    uint8_t buffer[4];
    size = sizeof(buffer);
    GUID source{};
    uint64_t readTime = 0;
    ASSERT_TRUE(store->__GetParameter(5, 9, 0, buffer, &size, &source, &readTime));
    EXPECT_TRUE(source == kWriter);
    EXPECT_EQ(readTime, time);

    // `size` is the capacity going in and the value's size coming out, so it is set again before
    // the next read.
    size = sizeof(buffer);
    SetLastError(0);
    // Component 5 exists but has no parameter 10, while component 8, read next, has no key at all.
    // Both cases report the same error.
    EXPECT_FALSE(store->__GetParameter(5, 10, 0, buffer, &size, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(store->__GetParameter(8, 9, 0, buffer, &size, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(ParameterRecords, AMillisecondTimeReadsIntoTheWholeTime)
{
    ASSERT_TRUE(Write(5, 9, {1}, kMillisecondVersion, nullptr));
    const uint32_t written = static_cast<uint32_t>(ReadRaw(temp.Key(), L"P\\5\\Time", L"9")->AsUInt());
    uint8_t buffer[4];
    uint32_t size = sizeof(buffer);
    GUID source = kWriter;
    // All bits are set beforehand. If only the low 32 bits were written, the upper half would stay
    // 0xFFFFFFFF and the comparison with the stored DWORD would fail.
    uint64_t time = ~uint64_t{0};
    ASSERT_TRUE(store->__GetParameter(5, 9, 0, buffer, &size, &source, &time));
    EXPECT_EQ(time, uint64_t{written}) << "the upper half is cleared";
    EXPECT_TRUE(source == kWriter) << "no Source key: the output stays as it was";
}
