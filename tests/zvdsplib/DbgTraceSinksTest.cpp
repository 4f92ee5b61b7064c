// Where trace lines go: a log pipe served by another process, an existing log
// file, and the registry switch; and what the library never creates.
#include "tests/support/ChildProcess.h"
#include "tests/support/TempRegistryKey.h"
#include "tests/support/TestRole.h"
#include "tests/zvdsplib/LogSinkFixtures.h"
#include "zvdsplib/Blowfish.h"
#include "zvdsplib/TraceFuncCall.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {
// Writes the bytes under the given type without matching one to the other, so that tests can store
// malformed values such as a DWORD of two bytes.
bool SetValue(const TempRegistryKey& key, const wchar_t* name, DWORD type, const std::vector<uint8_t>& data)
{
    return RegSetValueExW(key.Key(), name, 0, type, data.data(), static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

std::string Utf8(const std::wstring& text)
{
    // Four bytes for each UTF-16 unit is always enough: a single unit needs at most three, and a
    // surrogate pair four for its two units. Empty text makes the conversion return 0 and gives an
    // empty string.
    std::string out(text.size() * 4, '\0');
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                                         static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(size > 0 ? size : 0);
    return out;
}

// "[dd-mm-YYYY hh:mm" of a local time, hours on the 12-hour clock.
std::string StampToTheMinute(const SYSTEMTIME& t)
{
    char text[32];
    // Hour 0 becomes 12, 12 stays 12 and 13 becomes 1. Morning and afternoon look the same in the
    // stamp.
    const unsigned hour12 = t.wHour % 12 == 0 ? 12 : t.wHour % 12;
    snprintf(text, sizeof(text), "[%02u-%02u-%04u %02u:%02u", unsigned{t.wDay}, unsigned{t.wMonth}, unsigned{t.wYear},
             hour12, unsigned{t.wMinute});
    return text;
}

bool RunningUnderWine()
{
    // Wine's ntdll exports this function and that of Windows does not.
    HMODULE ntdll = GetModuleHandleW(L"ntdll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

constexpr size_t kStampLength = 22;  // "[dd-mm-YYYY hh:mm:ss]\t"

bool IsStampOf(const std::string& record, const SYSTEMTIME& before, const SYSTEMTIME& after)
{
    if (record.size() < kStampLength)
        return false;
    // The first 17 characters end with the minutes. The clock may pass into the next minute while
    // the test runs, so the minute before the writing and the one after it both count; the seconds
    // only have to be digits.
    const std::string minute = record.substr(0, 17);
    if (minute != StampToTheMinute(before) && minute != StampToTheMinute(after))
        return false;
    return record[17] == ':' && isdigit(static_cast<unsigned char>(record[18])) &&
           isdigit(static_cast<unsigned char>(record[19])) && record[20] == ']' && record[21] == '\t';
}
}

// The child half of the pipe test: opens a record like the library's owners
// do, writes lines and a nested scope, releases the record and then waits,
// so that its end of the pipe is seen closing before the process ends.
ZV_TEST_ROLE(trace_writer)
{
    OpenedTrace trace(L"TraceChild");
    // Each step that can fail has its own exit code, so the parent's check of the code shows which
    // one it was.
    if (trace.openResult != 1)
        return 1;
    DBG_TRACE* record = TraceOf(trace.target.get());
    if (!record)
        return 2;
    // Sends the thread ID as message text as well, so the parent can compare it with the one in
    // the prefix.
    DBG_TRACE_Line(record, L"thread %i\n", static_cast<int>(GetCurrentThreadId()));
    DBG_TRACE_Line(record, L"%s and %S: %i%%\n", L"wide", "narrow", 42);
    {
        CTraceFuncCall outer(record, L"Outer", L"apiHandle = 0x1F");
        // An argument count of 0 makes this plain text, so its %s reaches the parent unchanged.
        DBG_TRACE_Printf(record, L"100% %s\n", 0);
        {
            CTraceFuncCall inner(record, L"Inner");
            DBG_TRACE_Line(record, L"deep\n");
        }
    }
    // Drops the reference that keeps the record alive, which closes the pipe while the process
    // goes on.
    trace.target = nullptr;
    NamedEvent mayEnd(args.at(0));
    // The limit of 10 seconds ends the child even if the parent fails before it sets the event.
    return mayEnd.Wait(10000) ? 0 : 3;
}

TEST(LogSinks, ServedPipeGetsAnotherProcesssLines)
{
    // Names 0 to 2 are not served, so the child must pass over them to 3;
    // 5 is served too but must never be reached.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(WaitNamedPipeW(LogPipeName(i).c_str(), 1)) << i;
        // This error means that no such pipe exists; a pipe that was merely busy would fail with
        // another one.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << i;
    }
    LogPipeServer server(3);
    LogPipeServer beyond(5);
    ASSERT_TRUE(server.IsServing() && beyond.IsServing());
    // A fresh name for each run, handed to the child as its argument, so that no other run can set
    // the event.
    const std::wstring mayEndName = UniqueName();
    NamedEvent mayEnd(mayEndName);
    ChildProcess child;
    ASSERT_TRUE(child.Start(L"trace_writer", {mayEndName}));
    ASSERT_TRUE(server.WaitForClient(10000));
    ULONG clientProcess = 0;
    ASSERT_TRUE(GetNamedPipeClientProcessId(server.Handle(), &clientProcess));
    EXPECT_EQ(clientProcess, GetProcessId(child.Handle()));

    std::vector<std::wstring> lines;
    // The parent reads until the pipe is closed and not up to a known count, so surplus lines
    // would show in the comparison below.
    while (auto message = server.ReadMessage(10000)) {
        auto line = PipeLine(*message);
        ASSERT_TRUE(line) << "not one terminated UTF-16 line: " << message->size() << " bytes";
        lines.push_back(*line);
    }
    // Released, the child's record closed its pipe while the child lives on.
    EXPECT_EQ(server.LastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    // A wait of zero only asks for the state. The child is still running, so it was the release of
    // the record, and not the end of the process, that closed the pipe.
    EXPECT_EQ(WaitForSingleObject(child.Handle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    mayEnd.Set();
    EXPECT_EQ(child.Wait(), 0);
    // Checked after the child has ended, so it can no longer connect to this pipe.
    EXPECT_FALSE(beyond.WaitForClient(0));

    ASSERT_FALSE(lines.empty());
    const std::wstring first = lines[0];
    const size_t open = first.find(L'[');
    const size_t close = first.find(L']');
    ASSERT_TRUE(open != std::wstring::npos && close != std::wstring::npos && open < close);
    // The parent cannot know the child's thread ID beforehand, so it takes the one from the first
    // prefix and expects it in every line. The text of the first line then confirms it.
    const std::wstring thread = first.substr(open + 1, close - open - 1);
    // The child's first record is number 1 of its process.
    const std::wstring prefix = L"TraceChild{1}[" + thread + L"]: ";
    // The indent follows the prefix and grows by two spaces with each open scope. The two brace
    // lines of a scope stand at the level outside it, so "deep" within two scopes gets four
    // spaces.
    const std::vector<std::wstring> expected = {
        prefix + L"thread " + thread + L"\n",
        prefix + L"wide and narrow: 42%\n",
        prefix + L"{ Outer(apiHandle = 0x1F)\n",
        prefix + L"  100% %s\n",
        prefix + L"  { Inner()\n",
        prefix + L"    deep\n",
        prefix + L"  } Inner()\n",
        prefix + L"} Outer(apiHandle = 0x1F)\n",
    };
    EXPECT_EQ(lines, expected);
}

TEST(LogSinks, PipeServerMayIdentifyTheWriterButNotActAsIt)
{
    if (RunningUnderWine())
        GTEST_SKIP() << "Wine's pipe impersonation takes the server's own token at SecurityImpersonation whatever "
                        "the client asked for: that the library opens the pipe for identification only is not "
                        "checked here";
    LogPipeServer server(3);
    ASSERT_TRUE(server.IsServing());
    const std::wstring mayEndName = UniqueName();
    NamedEvent mayEnd(mayEndName);
    ChildProcess child;
    ASSERT_TRUE(child.Start(L"trace_writer", {mayEndName}));
    ASSERT_TRUE(server.WaitForClient(10000));
    // A server can impersonate its client only once it has read from it.
    ASSERT_TRUE(server.ReadMessage(10000));
    ASSERT_TRUE(ImpersonateNamedPipeClient(server.Handle()));
    HANDLE token = nullptr;
    // TRUE makes the access check use the process's own identity. A thread that impersonates at
    // identification level could not open the token under the client's.
    const BOOL opened = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token);
    // Comes before the assertion, because a failed one leaves the test at once and the thread
    // would go on impersonating the client.
    RevertToSelf();
    ASSERT_TRUE(opened);
    SECURITY_IMPERSONATION_LEVEL level{};
    DWORD size = 0;
    EXPECT_TRUE(GetTokenInformation(token, TokenImpersonationLevel, &level, sizeof(level), &size));
    // At this level the server can ask who the client is but cannot open anything in its name.
    EXPECT_EQ(level, SecurityIdentification);
    CloseHandle(token);
    // Takes the remaining lines until the child closes its end, so that the child cannot get stuck
    // writing to a full pipe.
    while (server.ReadMessage(10000)) {
    }
    mayEnd.Set();
    EXPECT_EQ(child.Wait(), 0);
}

TEST(LogSinks, WithoutSinksOrSwitchNothingTracesAndNothingIsCreated)
{
    auto key = TempRegistryKey::Fixed(kTestLoggingKey);
    // A folder left from elsewhere would make the later check for creation meaningless.
    ASSERT_FALSE(LogFolderExists());
    {
        OpenedTrace trace(L"NoSinkTrace");
        EXPECT_EQ(trace.openResult, 0);
        EXPECT_EQ(trace->hPipe, nullptr);
        EXPECT_EQ(trace->hFile, nullptr);
        EXPECT_FALSE(trace->fileSinkOpen);
        EXPECT_EQ(TraceOf(trace.target.get()), nullptr);
        // Without a record, DBG_TRACE_Open only answers whether a trace of that name would be on.
        EXPECT_EQ(DBG_TRACE_Open(nullptr, kTestLogGroup, L"NoSinkTrace"), 0);
    }
    EXPECT_FALSE(LogFolderExists());

    // With the folder there but not the file, the file is not made either.
    LogFolder folder;
    ASSERT_TRUE(folder.Created());
    {
        OpenedTrace trace(L"NoSinkTrace");
        EXPECT_EQ(trace.openResult, 0);
        EXPECT_EQ(trace->hFile, nullptr);
    }
    // A log file is used only if it already exists, so creating the empty file is how a user asks
    // for the log.
    EXPECT_EQ(folder.FileCount(), 0u);
}

TEST(LogSinks, OnlyANonzeroFourByteDwordSwitchTurnsTracingOn)
{
    auto key = TempRegistryKey::Fixed(kTestLoggingKey);
    ASSERT_NE(key.Key(), nullptr);
    // The type and the size both have to fit. 0x100 has a zero low byte and still counts, so all
    // four bytes are looked at; the 8-byte cases begin with the bytes of a valid 1 and are refused
    // all the same.
    const struct {
        const char* what;
        DWORD type;
        std::vector<uint8_t> data;
        int expected;
    } cases[] = {
        {"dword 1", REG_DWORD, {1, 0, 0, 0}, 1},
        {"dword 0x100", REG_DWORD, {0, 1, 0, 0}, 1},
        {"dword 0", REG_DWORD, {0, 0, 0, 0}, 0},
        {"dword of 8 bytes", REG_DWORD, {1, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"dword of 2 bytes", REG_DWORD, {1, 0}, 0},
        {"binary of 4 bytes", REG_BINARY, {1, 0, 0, 0}, 0},
        {"qword 1", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"string", REG_SZ, {'1', 0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        // The value carries the name of the trace. Each pass overwrites that of the pass before,
        // under the same key.
        ASSERT_TRUE(SetValue(key, L"SwitchTrace", c.type, c.data)) << c.what;
        OpenedTrace trace(L"SwitchTrace");
        EXPECT_EQ(trace.openResult, c.expected) << c.what;
        // The switch alone opens no sink: lines go to the debugger only.
        EXPECT_EQ(trace->hPipe, nullptr) << c.what;
        EXPECT_EQ(trace->hFile, nullptr) << c.what;
        EXPECT_EQ(DBG_TRACE_Open(nullptr, kTestLogGroup, L"SwitchTrace"), c.expected) << c.what;
    }
    // The value is the record's own, by name.
    EXPECT_EQ(DBG_TRACE_Open(nullptr, kTestLogGroup, L"OtherTrace"), 0);
}

TEST(LogSinks, RestrictedProductTypesDoNotReadTheSwitch)
{
    auto key = TempRegistryKey::Fixed(kTestLoggingKey);
    ASSERT_TRUE(key.SetDword(L"", L"SwitchTrace", 1));
    for (DWORD type : {0xBDu, 0xABCDABCDu}) {
        ScopedProductType productType(type);
        // The switch is set to 1 and still gives 0, so the value was not taken into account.
        EXPECT_EQ(DBG_TRACE_Open(nullptr, kTestLogGroup, L"SwitchTrace"), 0) << std::hex << type;
    }
    {
        ScopedProductType productType(0x30);
        // With another product type the same value works, which shows that the zeros above come
        // from the type and not from a switch that could not be read.
        EXPECT_EQ(DBG_TRACE_Open(nullptr, kTestLogGroup, L"SwitchTrace"), 1);
    }
    // There the pipe alone decides.
    LogPipeServer server(0);
    ASSERT_TRUE(server.IsServing());
    ScopedProductType productType(0xABCDABCD);
    // Opened with the switch still ignored, so the result of 1 can come only from the pipe that is
    // served.
    OpenedTrace trace(L"SwitchTrace");
    EXPECT_EQ(trace.openResult, 1);
    EXPECT_NE(trace->hPipe, nullptr);
}

TEST(LogSinks, ExistingLogFileGetsTimestampedUtf8Lines)
{
    auto key = TempRegistryKey::Fixed(kTestLoggingKey);
    LogFolder folder;
    ASSERT_TRUE(folder.Created());
    // Starts with a line of its own, which must still come first afterwards: the trace adds to the
    // file and does not empty it.
    ASSERT_TRUE(folder.CreateLog(L"FileTrace.log", "earlier\n"));

    SYSTEMTIME before;
    GetLocalTime(&before);
    std::wstring prefix;
    {
        OpenedTrace trace(L"FileTrace");
        ASSERT_EQ(trace.openResult, 1);
        EXPECT_TRUE(trace->fileSinkOpen);
        EXPECT_NE(trace->hFile, nullptr);
        EXPECT_EQ(trace->hPipe, nullptr);
        // Kept for the comparisons below, as the record is gone by the time the file is read.
        prefix = trace.Prefix();
        DBG_TRACE* record = TraceOf(trace.target.get());
        ASSERT_NE(record, nullptr);
        // Covers characters of two, three and four bytes in UTF-8. The last is a surrogate pair in
        // UTF-16 and has to be converted as one character.
        DBG_TRACE_Line(record, L"caf\u00e9 %s\n", L"\u20ac \U0001F600");
        // The file sink adds the missing line feed, as otherwise the next record would continue on
        // the same line.
        DBG_TRACE_Line(record, L"no line feed");
        // 4095 three-byte characters: more UTF-8 than the file buffer holds.
        DBG_TRACE_Printf(record, std::wstring(4095, L'\u20ac').c_str(), 0);
    }
    SYSTEMTIME after;
    GetLocalTime(&after);

    auto content = folder.ReadLog(L"FileTrace.log");
    ASSERT_TRUE(content);
    std::vector<std::string> records;
    size_t at = 0;
    while (at < content->size()) {
        const size_t end = content->find('\n', at);
        ASSERT_NE(end, std::string::npos) << "record without its line feed";
        // Keeps the line feed with its record, so that the comparisons cover it too.
        records.push_back(content->substr(at, end + 1 - at));
        at = end + 1;
    }
    // The earlier line and one record for each of the three writes.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0], "earlier\n");
    const std::string prefix8 = Utf8(prefix);
    const std::string bodies[] = {
        prefix8 + "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\n",
        prefix8 + "no line feed\n",
    };
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(IsStampOf(records[i + 1], before, after)) << records[i + 1];
        EXPECT_EQ(records[i + 1].substr(kStampLength), bodies[i]);
    }
    // The long line stops at the last whole character that fits in 8192
    // bytes with its line feed.
    const std::string& longRecord = records[3];
    EXPECT_TRUE(IsStampOf(longRecord, before, after));
    // One byte is set aside for the line feed, and the division drops a character that fits only
    // in part. With a prefix of 20 bytes, 8149 remain, which hold 2716 characters of three bytes
    // and leave one byte unused.
    const size_t euros = (8192 - 1 - kStampLength - prefix8.size()) / 3;
    std::string expected = prefix8;
    for (size_t i = 0; i < euros; ++i)
        expected += "\xE2\x82\xAC";
    // Nothing marks the cut here: the " ..." that ends a line cut by characters does not appear.
    EXPECT_EQ(longRecord.substr(kStampLength), expected + "\n");
    EXPECT_LE(longRecord.size(), 8192u);

    // The released record closed the file, so nothing holds it any more.
    EXPECT_TRUE(DeleteFileW(LogFolder::PathOf(L"FileTrace.log").c_str())) << GetLastError();
}

namespace {
// Opens a record named `name` over whatever `make` put at its log path and
// checks that no sink opened and that the file elsewhere kept its content.
void ExpectLogPathRefused(const wchar_t* name, bool (*make)(const std::wstring& path, const std::wstring& target),
                          bool (*remove)(const std::wstring& path))
{
    LogFolder folder;
    ASSERT_TRUE(folder.Created());
    ASSERT_TRUE(folder.CreateLog(L"Elsewhere.log", "kept\n"));
    const std::wstring path = LogFolder::PathOf(std::wstring(name) + L".log");
    ASSERT_TRUE(make(path, LogFolder::PathOf(L"Elsewhere.log"))) << name;
    {
        OpenedTrace trace(name);
        EXPECT_EQ(trace.openResult, 0) << name;
        EXPECT_EQ(trace->hFile, nullptr) << name;
        EXPECT_FALSE(trace->fileSinkOpen) << name;
        DBG_TRACE_Printf(trace.get(), L"steered\n", 0);
    }
    EXPECT_TRUE(remove(path)) << name;
    EXPECT_EQ(folder.ReadLog(L"Elsewhere.log"), std::optional<std::string>("kept\n")) << name;
}

bool RemoveFile(const std::wstring& path)
{
    return DeleteFileW(path.c_str()) != 0;
}

bool MakeSymbolicLink(const std::wstring& path, const std::wstring& target)
{
    if (!CreateSymbolicLinkW(path.c_str(), target.c_str(), 0))
        return false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}
}

// Only a plain file of its own at the log path takes the lines: another name
// of a file elsewhere would steer the appends of the process into that file,
// and a directory is no log.
TEST(LogSinks, OnlyAPlainFileAtTheLogPathIsOpened)
{
    auto key = TempRegistryKey::Fixed(kTestLoggingKey);
    ExpectLogPathRefused(
        L"HardLinked",
        [](const std::wstring& path, const std::wstring& target) {
            return CreateHardLinkW(path.c_str(), target.c_str(), nullptr) != 0;
        },
        RemoveFile);
    ExpectLogPathRefused(
        L"Directory",
        [](const std::wstring& path, const std::wstring&) { return CreateDirectoryW(path.c_str(), nullptr) != 0; },
        [](const std::wstring& path) { return RemoveDirectoryW(path.c_str()) != 0; });
}

TEST(LogSinks, ASymbolicLinkAtTheLogPathIsNotFollowed)
{
    auto key = TempRegistryKey::Fixed(kTestLoggingKey);
    {
        LogFolder folder;
        ASSERT_TRUE(folder.Created());
        ASSERT_TRUE(folder.CreateLog(L"Elsewhere.log"));
        const std::wstring probe = LogFolder::PathOf(L"Probe.log");
        const bool made = MakeSymbolicLink(probe, LogFolder::PathOf(L"Elsewhere.log"));
        RemoveFile(probe);
        if (!made)
            GTEST_SKIP() << "Wine makes no symbolic link that a process sees as a reparse point";
    }
    ExpectLogPathRefused(L"SymbolicLink", MakeSymbolicLink, RemoveFile);
}

TEST(LogSinks, CipherStatesAreKeyedFromTheSettingWhenTheFileOpens)
{
    const uint8_t keyBytes[8] = {0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};
    auto keyed = std::make_unique<BlowfishState>();
    // The reference state is keyed directly with the bytes in the order in which the registry
    // value holds them.
    BlowfishSetKey(*keyed, keyBytes, sizeof(keyBytes));
    const auto unkeyed = std::make_unique<BlowfishState>();
    const std::vector<uint8_t> eight(keyBytes, keyBytes + 8);

    const struct {
        const char* what;
        DWORD type;
        std::vector<uint8_t> data;  // empty: no value
        bool withFile;
        const BlowfishState* expected;
    } cases[] = {
        {"no setting", REG_NONE, {}, true, unkeyed.get()},
        {"qword", REG_QWORD, eight, true, keyed.get()},
        {"binary of 8 bytes", REG_BINARY, eight, true, keyed.get()},
        {"binary of 4 bytes", REG_BINARY, {1, 2, 3, 4}, true, unkeyed.get()},
        {"dword", REG_DWORD, {1, 2, 3, 4}, true, unkeyed.get()},
        {"qword without a log file", REG_QWORD, eight, false, unkeyed.get()},
    };
    for (const auto& c : cases) {
        // The key and the folder are made anew in each pass, so no setting or file from one case
        // reaches the next.
        auto key = TempRegistryKey::Fixed(kTestLoggingKey);
        if (!c.data.empty()) {
            ASSERT_TRUE(SetValue(key, L"LogCipherKey", c.type, c.data)) << c.what;
        }
        LogFolder folder;
        ASSERT_TRUE(folder.Created());
        if (c.withFile) {
            ASSERT_TRUE(folder.CreateLog(L"CipherTrace.log"));
        }
        OpenedTrace trace(L"CipherTrace");
        // The file alone decides whether the record traces; a missing or unusable key does not
        // keep it from opening.
        EXPECT_EQ(trace.openResult, c.withFile ? 1 : 0) << c.what;
        // Compares the whole state, so a single table entry that differs is enough to fail. Both
        // states must come from the same key.
        EXPECT_EQ(memcmp(&trace->cipherState1, c.expected, sizeof(BlowfishState)), 0) << c.what;
        EXPECT_EQ(memcmp(&trace->cipherState2, c.expected, sizeof(BlowfishState)), 0) << c.what;
        trace.target = nullptr;
    }
}
