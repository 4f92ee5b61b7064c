#include "store/UserParamTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

using Row = _ZVAPOCOMAPI_UserParamInfo;

// The full table, as the engine with every user parameter has it.
const Row kPellisRows[kUserParamCount] = {
    {0, -1, -2, 0, 2},    {1, 3, -12, 0, 2},    {2, 2, -12, 0, 2},    {3, 0, -12, 0, 2},
    {4, 1, -12, 0, 2},    {5, 5, 115, 0, 2},    {6, 5, 117, 0, 2},    {7, 5, 118, 0, 2},
    {8, 5, 119, 0, 2},    {9, 5, 120, 0, 2},    {10, 5, 121, 0, 2},   {11, 5, 122, 0, 2},
    {12, 5, 123, 0, 2},   {13, 5, 124, 0, 2},   {14, 5, 125, 0, 2},   {15, 5, 126, 0, 2},
    {16, -1, -18, 0, 0},  {17, -1, -34, 2, 1},  {18, -1, -35, 2, 2},  {19, -1, -37, 2, 1},
    {20, -1, -38, 0, 1},  {21, -1, -36, 0, 1},  {22, 5, 142, 0, 2},   {23, 5, 143, 0, 2},
    {24, 5, 144, 0, 2},   {25, 5, 148, 1, 2},   {26, -1, -40, 2, 2},  {27, 5, 152, 2, 2},
};

// Rows that every engine gets, including an unknown, empty or null name.
const std::vector<int> kCommonRows = {0, 16, 17, 18, 19, 26};
// The common rows plus row 4.
const std::vector<int> kCorvanRows = {0, 4, 16, 17, 18, 19, 26};

// A byte value for memset. A row made of it is neither zero nor equal to a table row, so the three
// states can't be confused.
constexpr int kSentinel = 0x5A;

// Compares all bytes of the row, so a field added to the struct is covered without a change here.
bool SameRow(const Row& a, const Row& b)
{
    return std::memcmp(&a, &b, sizeof(Row)) == 0;
}

bool Zero(const Row& row)
{
    return SameRow(row, Row{});
}

bool Untouched(const Row& row)
{
    Row sentinel;
    std::memset(&sentinel, kSentinel, sizeof(sentinel));
    return SameRow(row, sentinel);
}

// Rows filled by the call, from a buffer that starts as sentinel bytes.
std::vector<Row> Fill(const wchar_t* engine, int count, int bufferRows = 40)
{
    std::vector<Row> rows(bufferRows);
    std::memset(rows.data(), kSentinel, sizeof(Row) * rows.size());
    EXPECT_EQ(_ZVAPOCOMAPI_GetUserParamInfos(engine, rows.data(), count), 1);
    return rows;
}

// The count is tested first: a row the engine would have is still expected untouched when it lies
// past the count. With ZVCRV and 20 rows, row 4 is filled, row 5 is zero and row 26 keeps its
// sentinel.
void ExpectRows(const std::vector<Row>& rows, const std::vector<int>& filled, int count, const std::string& what)
{
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const bool isFilled = std::find(filled.begin(), filled.end(), i) != filled.end();
        if (i >= count)
            EXPECT_TRUE(Untouched(rows[i])) << what << ": row " << i << " lies past the count";
        else if (isFilled && i < kUserParamCount)
            EXPECT_TRUE(SameRow(rows[i], kPellisRows[i])) << what << ": row " << i;
        else
            EXPECT_TRUE(Zero(rows[i])) << what << ": row " << i << " should be zero";
    }
}

std::vector<int> AllRows()
{
    std::vector<int> all;
    for (int i = 0; i < kUserParamCount; ++i)
        all.push_back(i);
    return all;
}

}  // namespace

TEST(UserParamTable, RowsDependOnTheExactEngineShortName)
{
    struct Case {
        const wchar_t* engine;
        std::vector<int> rows;
    };
    // The name must match completely and in letter case. A lower-case name or one with an extra
    // character falls back to the common rows; it is not treated as a prefix match.
    const Case cases[] = {
        {L"ZVPLLS", AllRows()},
        {L"ZVCRV", kCorvanRows},
        {L"QNLMRA", kCommonRows},
        {L"zvplls", kCommonRows},
        {L"ZVPLLS2", kCommonRows},
        {L"ZVCRVX", kCommonRows},
        {L"", kCommonRows},
        {nullptr, kCommonRows},
    };
    for (const Case& c : cases) {
        // Narrowing character by character is enough for a failure message, as these names are
        // plain ASCII. Null is handled apart because wcslen can't take it.
        const std::string what = c.engine ? std::string(c.engine, c.engine + std::wcslen(c.engine)) : "(null)";
        ExpectRows(Fill(c.engine, kUserParamCount), c.rows, kUserParamCount, what);
    }
}

TEST(UserParamTable, CountBoundsWhatIsWrittenAndZeroed)
{
    ExpectRows(Fill(L"ZVCRV", 20), kCorvanRows, 20, "ZVCRV, 20 rows");
    ExpectRows(Fill(L"ZVPLLS", 1), {0}, 1, "ZVPLLS, 1 row");
    // Rows past the table are zeroed too, up to the count.
    ExpectRows(Fill(L"ZVPLLS", 40), AllRows(), 40, "ZVPLLS, 40 rows");
    // Neither a zero nor a negative count may write a single row, so all 40 rows must keep their
    // sentinel. A null buffer is answered with success too.
    ExpectRows(Fill(L"ZVPLLS", 0), {}, 0, "count 0");
    ExpectRows(Fill(L"ZVPLLS", -3), {}, 0, "negative count");
    EXPECT_EQ(_ZVAPOCOMAPI_GetUserParamInfos(L"ZVPLLS", nullptr, kUserParamCount), 1);
}
