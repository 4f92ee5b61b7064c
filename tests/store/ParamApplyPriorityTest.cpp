// The apply order of received values, as the engines need it.
#include "store/ParamApplyPriority.h"

#include <gtest/gtest.h>

TEST(ParamApplyPriority, NamedValuesComeBeforeAllOthers)
{
    const struct {
        int32_t component;
        int32_t param;
        int32_t priority;
    } cases[] = {
        {-1, -32, 1100}, {-1, -31, 1100}, {-1, -28, 1100}, {-1, -27, 1100},
        {-1, -26, 1091}, {7, -26, 1091},  {-1, -6, 1090},  {0, -6, 1090},
        {-1, -33, 1050}, {5, 9, 1000},    {5, 10, 1000},   {5, 58, 1000},
        {5, 59, 1000},   {5, 13, 950},    {5, 14, 950},    {5, 144, 949},
        {5, 142, 948},   {5, 143, 948},   {5, 130, 900},   {5, 141, 900},
        // Everything else, the same ids of other components among them.
        {-1, -35, 200},  {5, -32, 200},   {6, 9, 200},     {4, 144, 200},
        {5, 11, 200},    {5, 0, 200},     {31, 256, 200},  {-1, 9, 200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParamApplyPriority(c.component, c.param), c.priority) << c.component << ", " << c.param;
}
