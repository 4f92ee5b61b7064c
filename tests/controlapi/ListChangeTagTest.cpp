// The change tag of a list export.
#include "controlapi/ListChangeTag.h"

#include <gtest/gtest.h>

TEST(ListChangeTag, MovesWhenTheNamesDifferFromThoseLastReturnedAndOnEveryMove)
{
    CListChangeTag tag;
    using Names = std::vector<std::wstring>;
    const uint64_t first = tag.Current({L"A"});
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(tag.Current({L"A"}), first);
    const uint64_t second = tag.Current({L"A", L"B"});
    EXPECT_NE(second, first);
    EXPECT_NE(tag.Current(Names{L"B", L"A"}), second) << "another order is another list";
    // Back to an earlier list is a change too: a caller may hold the one between.
    const uint64_t third = tag.Value();
    EXPECT_NE(tag.Current({L"A", L"B"}), third);

    const uint64_t beforeMove = tag.Value();
    tag.Move();
    const uint64_t moved = tag.Current({L"A", L"B"});
    EXPECT_NE(moved, beforeMove) << "the same names after a move";
    EXPECT_EQ(tag.Current({L"A", L"B"}), moved);
    EXPECT_NE(tag.Current(Names{}), moved);
}
