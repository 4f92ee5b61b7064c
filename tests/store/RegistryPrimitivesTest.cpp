// The store's registry primitives over the real registry, each test below a
// key of its own.
#include "store/APOPresetFileBase.h"
#include "store/RegistryPrimitives.h"

#include "tests/store/RegistryValues.h"
#include "tests/support/TempRegistryKey.h"
#include "tests/support/TraceCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// E_INVALIDARG is a signed HRESULT (0x80070057) while the primitives return a DWORD, so the cast
// lets EXPECT_EQ compare two unsigned values. A refused argument is thus told apart from the Win32
// codes, which the primitives return when a registry call fails.
constexpr DWORD kInvalidArg = static_cast<DWORD>(E_INVALIDARG);

// Googletest builds a new fixture object for each test, so every test starts with its own
// temporary key. The member order counts: capture is constructed from trace and must be declared
// after it, and on the way out it is destroyed first.
class RegistryPrimitives : public ::testing::Test {
protected:
    HKEY Root() const { return temp.Key(); }
    ITraceFuncCallTarget* Trace() const { return trace.get(); }

    // A failure message as the primitives write it: names, the code and its text.
    static std::wstring FailureText(const wchar_t* format, const std::wstring& first, const std::wstring& second,
                                    DWORD code)
    {
        // The strings go in as pointers because a std::wstring cannot pass through a C variable
        // argument list. The temporary from GetSystemErrorText lives until the whole call has
        // returned, so its pointer is still valid while Format copies the text.
        return Format(format, first.c_str(), second.c_str(), static_cast<unsigned>(code),
                      GetSystemErrorText(code).c_str());
    }
    static std::wstring OpenFailureText(const std::wstring& path, DWORD code)
    {
        return Format(L"Failed to open '%s' registry key with error code 0x%X (%s)\n", path.c_str(),
                      static_cast<unsigned>(code), GetSystemErrorText(code).c_str());
    }
    template <class... Args>
    static std::wstring Format(const wchar_t* format, Args... args)
    {
        wchar_t line[1024];
        // _snwprintf writes no terminator when the text fills the count it was given. It may use
        // 1023 of the 1024 places, and the last one is set to zero by hand, so a longer message is
        // cut and still ends.
        _snwprintf(line, 1023, format, args...);
        line[1023] = L'\0';
        return line;
    }

    TempRegistryKey temp;
    CRefPtr<ITraceFuncCallTarget> trace{MakeRef<CTraceFuncCallTarget>()};
    TraceCapture capture{trace};
};

}  // namespace

TEST_F(RegistryPrimitives, WritingCreatesTheKeyAndStampsBothTimesWithOneCounterReading)
{
    uint64_t time = 0;
    // Neither A nor A\B exists at this point: a single write has to create both levels, store the
    // text and record the two times.
    ASSERT_EQ(CAPOPresetFileBase::RegSetStrValue(Trace(), Root(), L"A\\B", L"Name", L"Speakers", &time, L"NameTime"),
              0u);
    EXPECT_TRUE(capture.Saw(L"Registry key 'A\\B' doesn't exist, creating it.\n"));
    const auto value = ReadRaw(Root(), L"A\\B", L"Name");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ));
    // "Speakers" has 8 characters, so with the terminator 9 of 2 bytes each are stored, 18 bytes
    // in all.
    EXPECT_EQ(value->bytes.size(), 9 * sizeof(wchar_t)) << "the text and its terminating zero";
    const auto writeTime = ReadRaw(Root(), L"A\\B", L"WriteTime");
    const auto nameTime = ReadRaw(Root(), L"A\\B", L"NameTime");
    ASSERT_TRUE(writeTime && nameTime);
    EXPECT_EQ(writeTime->type, static_cast<DWORD>(REG_QWORD));
    EXPECT_EQ(nameTime->type, static_cast<DWORD>(REG_QWORD));
    // Checked before the two comparisons, which would also hold if the output and both stored
    // times were zero.
    EXPECT_NE(time, 0u);
    EXPECT_EQ(writeTime->AsUInt(), time);
    EXPECT_EQ(nameTime->AsUInt(), time);

    // A null value deletes it and writes no time.
    capture.Clear();
    // The 77 is a marker: if the delete path wrote a time to its output, the number would be gone
    // afterwards.
    uint64_t untouched = 77;
    ASSERT_EQ(CAPOPresetFileBase::RegSetStrValue(Trace(), Root(), L"A\\B", L"Name", nullptr, &untouched, L"NameTime"),
              0u);
    EXPECT_FALSE(capture.Saw(L"Registry key 'A\\B' doesn't exist, creating it.\n"));
    EXPECT_FALSE(ReadRaw(Root(), L"A\\B", L"Name"));
    EXPECT_EQ(untouched, 77u);
    EXPECT_EQ(ReadRaw(Root(), L"A\\B", L"WriteTime")->AsUInt(), time);
    EXPECT_EQ(ReadRaw(Root(), L"A\\B", L"NameTime")->AsUInt(), time);
    // The value went in the call before, so this second delete finds nothing. That is reported as
    // an error and traced, not passed over as already done.
    EXPECT_EQ(CAPOPresetFileBase::RegSetStrValue(Trace(), Root(), L"A\\B", L"Name", nullptr, nullptr, nullptr),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(capture.Saw(FailureText(L"Failed to delete value '%s' at '%s' registry key with error code 0x%X (%s)\n",
                                        L"Name", L"A\\B", ERROR_FILE_NOT_FOUND)));
}

TEST_F(RegistryPrimitives, BinaryAndFourByteValuesReadBackWithTheirSizes)
{
    const uint8_t bytes[3] = {7, 8, 9};
    // Null for both the time output and the name of the value's own time is allowed: the data is
    // then stored without either.
    ASSERT_EQ(CAPOPresetFileBase::RegSetBinValue(Trace(), Root(), L"K", L"Bin", bytes, 3, nullptr, nullptr), 0u);
    const uint32_t word = 0x12345678;
    ASSERT_EQ(CAPOPresetFileBase::RegSetDWordValue(Trace(), Root(), L"K", L"Word", &word, nullptr, nullptr), 0u);
    EXPECT_EQ(ReadRaw(Root(), L"K", L"Bin")->type, static_cast<DWORD>(REG_BINARY));
    const auto stored = ReadRaw(Root(), L"K", L"Word");
    EXPECT_EQ(stored->type, static_cast<DWORD>(REG_BINARY)) << "four bytes, stored as binary";
    EXPECT_EQ(stored->bytes.size(), 4u);

    uint8_t buffer[8] = {};
    // The size goes both ways: on the way in it is the room in the buffer, 8 bytes, and on the way
    // out the length of the stored data, 3.
    uint32_t size = sizeof(buffer);
    EXPECT_EQ(CAPOPresetFileBase::RegGetBinValue(Trace(), Root(), L"K", L"Bin", buffer, &size), 0u);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(buffer[2], 9);
    // With room for only 2 of the 3 bytes the call fails, yet still reports 3, so a caller can
    // provide a buffer of that size and ask again.
    size = 2;
    EXPECT_EQ(CAPOPresetFileBase::RegGetBinValue(Trace(), Root(), L"K", L"Bin", buffer, &size),
              static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(size, 3u);
    EXPECT_TRUE(capture.Saw(FailureText(
        L"Failed to receive '%s' binary value at '%s' registry key with error code 0x%X (%s)\n", L"Bin", L"K",
        ERROR_MORE_DATA)));
    uint32_t read = 0;
    EXPECT_EQ(CAPOPresetFileBase::RegGetDWordValue(Trace(), Root(), L"K", L"Word", &read), 0u);
    EXPECT_EQ(read, word);
}

// For the Win32 calls an empty subkey path means the key behind the handle itself. Without this
// refusal a write could land directly in the root, so the empty string and the null pointer are
// both turned away.
TEST_F(RegistryPrimitives, AnEmptyKeyPathIsRefused)
{
    uint8_t buffer[4];
    uint32_t size = sizeof(buffer);
    EXPECT_EQ(CAPOPresetFileBase::RegSetStrValue(Trace(), Root(), L"", L"N", L"v", nullptr, nullptr), kInvalidArg);
    EXPECT_EQ(CAPOPresetFileBase::RegSetBinValue(Trace(), Root(), nullptr, L"N", buffer, 1, nullptr, nullptr),
              kInvalidArg);
    EXPECT_EQ(CAPOPresetFileBase::RegGetBinValue(Trace(), Root(), L"", L"N", buffer, &size), kInvalidArg);
    // The list starts with an old entry to show that it is emptied even when the enumeration
    // fails, so a caller cannot take leftovers for subkeys.
    std::vector<std::wstring> names{L"stale"};
    EXPECT_EQ(RegEnumSubKeyNames(nullptr, names), kInvalidArg);
    EXPECT_TRUE(names.empty());
}

TEST_F(RegistryPrimitives, StringsKeepEveryCharacterTheirValueHolds)
{
    // The bytes are UTF-16, low byte first, and only whole characters count: 3 bytes give 3 / 2 =
    // 1 character, "a", and a single byte gives none. A terminator is dropped when it is there and
    // not missed when it isn't.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        std::wstring text;
    } cases[] = {
        {"terminated", {'a', 0, 'b', 0, 'c', 0, 0, 0}, L"abc"},
        {"without terminator", {'a', 0, 'b', 0, 'c', 0}, L"abc"},
        {"empty", {}, L""},
        {"one byte", {'a'}, L""},
        {"odd size", {'a', 0, 'b'}, L"a"},
        {"only a terminator", {0, 0}, L""},
    };
    for (const auto& c : cases) {
        // Written raw because the primitive under test stores the terminator itself and so could
        // not produce the unterminated and odd-sized cases.
        ASSERT_TRUE(WriteRaw(Root(), L"S", L"V", REG_SZ, c.bytes.data(), static_cast<DWORD>(c.bytes.size())));
        // A starting text that no case expects shows that a successful read replaces the output
        // even when the result is empty.
        std::wstring out = L"before";
        EXPECT_EQ(CAPOPresetFileBase::RegGetStrValue(Trace(), Root(), L"S", L"V", out), 0u) << c.what;
        EXPECT_EQ(out, c.text) << c.what;
    }
}

TEST_F(RegistryPrimitives, StringReadFailuresNameTheStepAndLeaveTheOutputAlone)
{
    std::wstring out = L"kept";
    EXPECT_EQ(CAPOPresetFileBase::RegGetStrValue(Trace(), Root(), L"Missing", L"V", out),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(capture.Saw(OpenFailureText(L"Missing", ERROR_FILE_NOT_FOUND)));
    // The 4 bytes are "x" and its terminator. The key S now exists without a value V, so the next
    // read gets past the open and fails at the following step, the length query, which has a
    // message of its own.
    ASSERT_TRUE(WriteRaw(Root(), L"S", L"Other", REG_SZ, L"x", 4));
    EXPECT_EQ(CAPOPresetFileBase::RegGetStrValue(Trace(), Root(), L"S", L"V", out),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(capture.Saw(FailureText(
        L"Failed to receive '%s' string length at '%s' registry key with error code 0x%X (%s)\n", L"V", L"S",
        ERROR_FILE_NOT_FOUND)));
    EXPECT_EQ(out, L"kept");
}

TEST_F(RegistryPrimitives, DeletingATreeRemovesItAndNothingElse)
{
    // A tree that isn't there counts as deleted, so a caller need not look first.
    EXPECT_TRUE(CAPOPresetFileBase::RegDeleteKeyRecursive(Root(), L"Missing\\Tree", false));

    ASSERT_TRUE(WriteRaw(Root(), L"T\\a\\b\\c", L"v", REG_SZ, L"x", 4));
    ASSERT_TRUE(WriteRaw(Root(), L"T\\d", L"v", REG_SZ, L"x", 4));
    ASSERT_TRUE(WriteRaw(Root(), L"T", L"kept", REG_SZ, L"x", 4));
    // T2 is a sibling whose name begins with the name of the tree. It must outlast both deletes
    // below, the one of the subkeys and the one of T itself.
    ASSERT_TRUE(WriteRaw(Root(), L"T2", L"v", REG_SZ, L"x", 4));
    EXPECT_TRUE(CAPOPresetFileBase::RegDeleteKeyRecursive(Root(), L"T", true));
    EXPECT_TRUE(KeyExists(Root(), L"T")) << "only the subkeys go";
    EXPECT_TRUE(ReadRaw(Root(), L"T", L"kept"));
    EXPECT_FALSE(KeyExists(Root(), L"T\\a"));
    EXPECT_FALSE(KeyExists(Root(), L"T\\d"));

    ASSERT_TRUE(WriteRaw(Root(), L"T\\a\\b", L"v", REG_SZ, L"x", 4));
    EXPECT_TRUE(CAPOPresetFileBase::RegDeleteKeyRecursive(Root(), L"T\\", false)) << "a trailing backslash is fine";
    EXPECT_FALSE(KeyExists(Root(), L"T"));
    EXPECT_TRUE(KeyExists(Root(), L"T2"));
}

TEST_F(RegistryPrimitives, AnEmptyPathDeletesNothing)
{
    ASSERT_TRUE(WriteRaw(Root(), L"T\\a", L"v", REG_SZ, L"x", 4));
    for (bool subKeysOnly : {false, true}) {
        EXPECT_FALSE(CAPOPresetFileBase::RegDeleteKeyRecursive(Root(), L"", subKeysOnly)) << "it names the root key";
        // The function only returns a bool, so the reason travels in the thread's last error. It
        // has to be read before the next Win32 call, here the one inside KeyExists, can overwrite
        // it.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        EXPECT_TRUE(KeyExists(Root(), L"T\\a"));
    }
}

// The native key calls, exported by ntdll but declared only in the driver kit.
struct NativeCountedName {
    // Both lengths count bytes, not characters, and a name needs no terminator. That is what lets
    // a name contain a NUL.
    USHORT length;
    USHORT maximumLength;
    const wchar_t* buffer;
};
// The kernel reads this structure directly, so the order and the types of the fields must stay as
// they are. The first field has to hold the size of the structure itself.
struct NativeObjectAttributes {
    ULONG length;
    HANDLE root;
    NativeCountedName* name;
    ULONG attributes;
    void* securityDescriptor;
    void* securityQualityOfService;
};
// The result is an NTSTATUS: negative values are failures, so callers test for >= 0 rather than
// for zero.
extern "C" LONG NTAPI NtCreateKey(HANDLE* key, ACCESS_MASK access, NativeObjectAttributes* attributes, ULONG index,
                                  void* className, ULONG options, ULONG* disposition);
extern "C" LONG NTAPI NtDeleteKey(HANDLE key);

namespace {
// A key whose name holds a NUL, which no path given as text can name: only
// the native call creates one.
struct NulNamedKey {
    // Creates the key relative to the parent handle, which is needed only during this call. A
    // failure leaves created false, which the test has to check before it relies on the child.
    explicit NulNamedKey(HKEY parent)
    {
        // Spelled out character by character so that no terminator is added: sizeof gives 6 bytes
        // for the three characters, the NUL in the middle included.
        static const wchar_t text[] = {L'a', L'\0', L'b'};
        NativeCountedName name{sizeof(text), sizeof(text), text};
        constexpr ULONG kCaseInsensitive = 0x40;
        NativeObjectAttributes attributes{sizeof(attributes), parent, &name, kCaseInsensitive, nullptr, nullptr};
        created = NtCreateKey(&key, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &attributes, 0, nullptr, 0, nullptr) >= 0;
    }
    // The key is deleted through its handle, since no text path reaches it, and the handle is
    // closed only afterwards. The object is local to the test, so this happens before the
    // fixture's temporary key is destroyed.
    ~NulNamedKey()
    {
        if (created) {
            NtDeleteKey(key);
            CloseHandle(key);
        }
    }
    // A copy would delete the same key and close the same handle a second time.
    NulNamedKey(const NulNamedKey&) = delete;
    NulNamedKey& operator=(const NulNamedKey&) = delete;

    bool created = false;
    HANDLE key = nullptr;
};
}  // namespace

TEST_F(RegistryPrimitives, AChildThatCannotBeDeletedEndsTheDeleteWithFailure)
{
    ASSERT_TRUE(WriteRaw(Root(), L"T", L"v", REG_SZ, L"x", 4));
    HKEY parent = nullptr;
    ASSERT_EQ(RegOpenKeyExW(Root(), L"T", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &parent), ERROR_SUCCESS);
    NulNamedKey child(parent);
    RegCloseKey(parent);
    ASSERT_TRUE(child.created);
    // The child's path stops at its NUL: its delete finds nothing, and the
    // child stays at index 0.
    EXPECT_FALSE(CAPOPresetFileBase::RegDeleteKeyRecursive(Root(), L"T", false));
    // A delete that went on after the failure would find the same child at index 0 again and never
    // end. It has to stop, leave T in place and give the reason through the last error.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BADKEY));
    EXPECT_TRUE(KeyExists(Root(), L"T"));
}

TEST_F(RegistryPrimitives, DeletingATreeBelowALongPathNeverCutsThePath)
{
    // Three levels of 200 characters: the path is longer than 600
    // characters. A key named by the path cut at 520 characters stands
    // beside the tree and must survive.
    const std::wstring level1(200, L'a'), level2(200, L'b'), level3 = std::wstring(150, L'c') + L"-tree";
    // The path has 200 + 1 + 200 + 1 + 155 = 557 characters. Cut at 520 it ends 520 - 402 = 118
    // characters into the third level, so the cut path names a valid sibling of the tree's last
    // key.
    const std::wstring tree = level1 + L"\\" + level2 + L"\\" + level3;
    const std::wstring cut = tree.substr(0, 520);
    ASSERT_TRUE(WriteRaw(Root(), tree + L"\\leaf\\deeper", L"v", REG_SZ, L"x", 4));
    // The child below the cut key shows the damage if a shortened path were used: a recursive
    // delete would then remove this branch and leave the real tree.
    ASSERT_TRUE(WriteRaw(Root(), cut + L"\\child", L"v", REG_SZ, L"x", 4));
    ASSERT_TRUE(KeyExists(Root(), tree + L"\\leaf\\deeper"));

    EXPECT_TRUE(CAPOPresetFileBase::RegDeleteKeyRecursive(Root(), tree.c_str(), false));
    EXPECT_FALSE(KeyExists(Root(), tree));
    EXPECT_TRUE(KeyExists(Root(), cut + L"\\child"));
}

TEST_F(RegistryPrimitives, SubkeyNamesAreListedInEnumerationOrder)
{
    for (const wchar_t* name : {L"L\\one", L"L\\two", L"L\\three"})
        ASSERT_TRUE(WriteRaw(Root(), name, L"v", REG_SZ, L"x", 4));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(Root(), L"L", 0, KEY_READ | KEY_WOW64_64KEY, &key), ERROR_SUCCESS);
    std::vector<std::wstring> names{L"stale"};
    EXPECT_EQ(RegEnumSubKeyNames(key, names), 0u);
    // The expected list comes from the registry's own enumeration instead of being written down,
    // so the test holds in whatever order the platform lists subkeys.
    std::vector<std::wstring> expected;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        // A key name has at most 255 characters, plus the terminator. The call overwrites the
        // length with the number of characters it returned, so it must be set again for every
        // index.
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        expected.emplace_back(name, length);
    }
    RegCloseKey(key);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(names.size(), 3u);
}

TEST_F(RegistryPrimitives, AnOpenKeyKnowsItsKernelPath)
{
    const std::wstring path = GetRegKeyPath(Root());
    const std::wstring tail = L"\\" + temp.Path();
    // Without this check the subtraction below would wrap around for a path shorter than the tail,
    // and substr would throw.
    ASSERT_GE(path.size(), tail.size());
    EXPECT_EQ(_wcsicmp(path.substr(path.size() - tail.size()).c_str(), tail.c_str()), 0) << path.c_str();
    // HKLM is \REGISTRY\MACHINE in the kernel's namespace, and 18 is the length of that prefix
    // with its three backslashes. Registry names ignore case, hence the comparisons that do too.
    EXPECT_EQ(_wcsnicmp(path.c_str(), L"\\REGISTRY\\MACHINE\\", 18), 0) << path.c_str();
    EXPECT_EQ(GetRegKeyPath(nullptr), L"");
}
