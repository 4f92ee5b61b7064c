// What one trace line looks like: prefix, formatting, the cut at 4096
// characters, scopes and their indent; and the record's owners.
#include "tests/zvdsplib/LogSinkFixtures.h"
#include "zvdsplib/TraceFuncCall.h"

#include <gtest/gtest.h>

namespace {
// A line must stay below this length, prefix included, to be written whole.
constexpr size_t kLineChars = 4096;
}

TEST_F(PipeTracedTest, LinesReachingFourThousandNinetySixCharactersAreCut)
{
    const std::wstring prefix = trace->Prefix();
    // 4095 is the longest total that survives and 4096 the first that is cut; 9000 is more than
    // twice the limit.
    for (size_t total : {size_t{4094}, size_t{4095}, size_t{4096}, size_t{4097}, size_t{9000}}) {
        std::wstring message(total - prefix.size(), L'x');
        // A different last character shows whether the end of the message really arrived.
        message.back() = L'y';
        const std::wstring whole = prefix + message;
        // The cut keeps 4091 characters and adds the four of " ...", which makes 4095 again.
        const std::wstring expected = total < kLineChars ? whole : whole.substr(0, 4091) + L" ...";

        DBG_TRACE_Printf(Record(), message.c_str(), 0);
        EXPECT_EQ(NextLine(), expected) << total;
        // Through formatting, whose own buffer holds 4095 characters.
        DBG_TRACE_Printf(Record(), L"%s", 1, message.c_str());
        EXPECT_EQ(NextLine(), expected) << total << " formatted";
    }
}

TEST_F(PipeTracedTest, FormatsFollowTheSystemsWidePrintfRules)
{
    const std::wstring prefix = trace->Prefix();
    // In the wide functions %s takes wide text and %S narrow text. %p prints all 16 digits of a
    // 64-bit pointer, padded with zeros.
    DBG_TRACE_Line(Record(), L"%s|%S|%i|%X|%%|%p\n", L"wide", "narrow", -3, 0xABCu, reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(NextLine(), prefix + L"wide|narrow|-3|ABC|%|0000000000001234\n");
    // Argument count 0: the text as it stands.
    DBG_TRACE_Printf(Record(), L"100% %s %i\n", 0);
    EXPECT_EQ(NextLine(), prefix + L"100% %s %i\n");
    {
        // The name and arguments of a scope are text and not a format, so the percent signs must
        // come out unchanged.
        CTraceFuncCall scope(Record(), L"Odd%sName", L"value = 5%");
        EXPECT_EQ(NextLine(), prefix + L"{ Odd%sName(value = 5%)\n");
    }
    EXPECT_EQ(NextLine(), prefix + L"} Odd%sName(value = 5%)\n");
}

TEST_F(PipeTracedTest, ScopeOfARecordThatDoesNotTraceDoesNothing)
{
    Record()->enabled = 0;
    {
        CTraceFuncCall scope(Record(), L"Silent", L"a = 1");
        // The indent has to stay as it was, or lines written after tracing is turned on would be
        // shifted.
        EXPECT_EQ(Record()->indent, 0);
    }
    CTraceFuncCall nullScope(nullptr, L"Nothing");
    EXPECT_EQ(server.Pending(), 0u);

    Record()->enabled = 1;
    const std::wstring prefix = trace->Prefix();
    {
        CTraceFuncCall scope(Record(), L"Loud");
        EXPECT_EQ(Record()->indent, 2);
        // The opening line is written at the indent from before the scope; only lines inside it
        // move by two. A scope without arguments still gets its empty parentheses.
        EXPECT_EQ(NextLine(), prefix + L"{ Loud()\n");
    }
    EXPECT_EQ(NextLine(), prefix + L"} Loud()\n");
    EXPECT_EQ(Record()->indent, 0);
}

TEST_F(PipeTracedTest, IndentStaysWithinItsBoundsHoweverUnbalanced)
{
    DBG_TRACE* record = Record();
    int last = 0;
    // 600 steps of two would reach 1200, so the indent has to stop at 1023, the longest text of
    // spaces the record keeps.
    for (int i = 0; i < 600; ++i)
        last = DBG_TRACE_IncIndent(record);
    EXPECT_EQ(last, 1023);
    EXPECT_EQ(record->indent, 1023);
    EXPECT_EQ(std::wstring(record->indentTextW), std::wstring(1023, L' '));
    EXPECT_EQ(std::string(record->indentTextA), std::string(1023, ' '));
    DBG_TRACE_Line(record, L"deep\n");
    const std::wstring deepLine = NextLine();
    // Looks at the tail only, as the line starts with the prefix: 1023 spaces and the five
    // characters of "deep\n" make 1028.
    EXPECT_EQ(deepLine.substr(deepLine.size() - 1028), std::wstring(1023, L' ') + L"deep\n");

    EXPECT_EQ(DBG_TRACE_DecIndent(record), 1021);
    EXPECT_EQ(wcslen(record->indentTextW), 1021u);
    // From 1021 the indent reaches zero at the 511th step; the rest must neither go below it nor
    // be remembered, as the next increase to 2 shows.
    for (int i = 0; i < 600; ++i)
        last = DBG_TRACE_DecIndent(record);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(record->indentTextW[0], L'\0');
    EXPECT_EQ(record->indentTextA[0], '\0');
    EXPECT_EQ(DBG_TRACE_IncIndent(record), 2);
    EXPECT_EQ(std::wstring(record->indentTextW), L"  ");

    EXPECT_EQ(DBG_TRACE_IncIndent(nullptr), 0);
    EXPECT_EQ(DBG_TRACE_DecIndent(nullptr), 0);
}

TEST_F(PipeTracedTest, ReleasedTargetClosesItsPipe)
{
    ASSERT_NE(Record()->hPipe, nullptr);
    trace.reset();
    EXPECT_EQ(NextLine(), L"<none>");
    // Tells a closed pipe from one that is open but has nothing to read.
    EXPECT_EQ(server.LastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
}

TEST_F(PipeTracedTest, ClosePipeClearsOnlyThePipe)
{
    DBG_TRACE_ClosePipe(Record());
    // The handle is cleared along with the close, so the line and the second close below find no
    // pipe to use.
    EXPECT_EQ(Record()->hPipe, nullptr);
    EXPECT_EQ(NextLine(), L"<none>");
    EXPECT_EQ(server.LastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    // Still traced, to the debugger only; and a second close does nothing.
    DBG_TRACE_Line(Record(), L"after close\n");
    DBG_TRACE_ClosePipe(Record());
    DBG_TRACE_ClosePipe(nullptr);
}

TEST(DbgTraceRecord, NameAndInstanceNumberAreGivenOnce)
{
    CRefPtr<CTraceFuncCallTarget> first = MakeRef<CTraceFuncCallTarget>();
    CRefPtr<CTraceFuncCallTarget> second = MakeRef<CTraceFuncCallTarget>();
    DBG_TRACE_SetName(first.get(), L"First");
    DBG_TRACE_SetName(second.get(), L"Second");
    const uint32_t id = first->instanceID;
    EXPECT_NE(id, 0u);
    // Instance numbers count up within the process, so the second record gets the next one.
    EXPECT_EQ(second->instanceID, id + 1);
    DBG_TRACE_SetName(first.get(), L"Renamed");
    // A new name keeps the old number, so lines from before and after the renaming can still be
    // matched.
    EXPECT_EQ(first->instanceID, id);
    EXPECT_EQ(std::wstring(first->name), L"Renamed");

    const std::wstring longName(300, L'n');
    DBG_TRACE_SetName(first.get(), longName.c_str());
    // Names are cut to 255 characters, without a mark at the cut.
    EXPECT_EQ(std::wstring(first->name), std::wstring(255, L'n'));
    DBG_TRACE_SetName(nullptr, L"Nobody");
}

TEST(DbgTraceRecord, OwnerHoldsItsOwnTraceTarget)
{
    CRefPtr<CTraceFuncCallTargetAndTypeID> apiLike = MakeRef<CTraceFuncCallTargetAndTypeID>(0u);
    CRefPtr<CTraceFuncCallTargetAndTypeID> endpointLike = MakeRef<CTraceFuncCallTargetAndTypeID>(1u);
    EXPECT_EQ(apiLike->GetTypeID(), 0u);
    EXPECT_EQ(endpointLike->GetTypeID(), 1u);

    CRefPtr<ITraceFuncCallTarget> target = apiLike->GetTraceTarget();
    ASSERT_TRUE(target);
    EXPECT_EQ(apiLike->GetTraceTarget().get(), target.get());
    EXPECT_NE(endpointLike->GetTraceTarget().get(), target.get());
    // The owner's reference and ours.
    EXPECT_EQ(target->AddRef(), 3u);
    EXPECT_EQ(target->Release(), 2u);

    const DBG_TRACE* record = target->GetTraceData();
    EXPECT_EQ(record->enabled, 0);
    EXPECT_EQ(record->indent, 0);
    EXPECT_EQ(record->hPipe, nullptr);
    EXPECT_EQ(record->hFile, nullptr);
    // TraceOf gives null for a target that does not trace, and the trace functions and scopes
    // accept a null record, so callers need no check of their own.
    EXPECT_EQ(TraceOf(target.get()), nullptr);
    EXPECT_EQ(TraceOf(nullptr), nullptr);
}
