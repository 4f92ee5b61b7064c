// The C-allocated name lists of the listing exports (under the sanitizers
// natively, which see every copy and free of a growing list).
#include "store/AllocatedNameList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

TEST(AllocatedNameList, GrowsAsNeededAndHandsOverEveryName)
{
    CAllocatedNameList<wchar_t> list;
    ASSERT_TRUE(list.Allocate());
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(list.Append(std::to_wstring(i)));
    int count = 0;
    wchar_t** names = nullptr;
    list.Release(&count, &names);
    ASSERT_EQ(count, 40);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(std::wstring(names[i]), std::to_wstring(i));
    EXPECT_EQ(list.Count(), 0u) << "released";
    CAllocatedNameList<wchar_t>::Free(count, names);
}

TEST(AllocatedNameList, AnAdoptedListIsFreedWithIt)
{
    char** names = static_cast<char**>(std::malloc(2 * sizeof(char*)));
    ASSERT_NE(names, nullptr);
    names[0] = static_cast<char*>(std::malloc(2));
    names[1] = static_cast<char*>(std::malloc(2));
    std::strcpy(names[0], "a");
    std::strcpy(names[1], "b");
    CAllocatedNameList<char> adopted;
    adopted.Adopt(2, names);
    EXPECT_EQ(adopted.Count(), 2u);
    EXPECT_STREQ(adopted[1], "b");
    // An empty list frees only its array, a null one nothing.
    CAllocatedNameList<char>::Free(0, static_cast<char**>(std::malloc(sizeof(char*))));
    CAllocatedNameList<char>::Free(3, nullptr);
    EXPECT_FALSE(CAllocatedNameList<char>().Append("x")) << "before Allocate";
}
