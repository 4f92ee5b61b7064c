/*
 * Checks how ParseEndpointIndex separates three outcomes: a 32-bit index, a number too large for
 * one, and text that is no number. The return value says whether the index is usable, and isNumber
 * tells the two failures apart.
 */
#include "controlapi/EndpointIndexText.h"

#include <gtest/gtest.h>

TEST(EndpointIndexText, TheWholeTextDecidesWhetherItIsAnIndex)
{
    struct Case {
        const char* text;
        bool isNumber;
        bool fits;
        uint32_t index;
    };
    const Case cases[] = {
        {"77", true, true, 77},
        {"", true, true, 0},
        {"4294967295", true, true, 4294967295u},
        {"4294967296", true, false, 0},
        {"99999999999", true, false, 0},
        // Digits beyond 32 bits, then a letter: a device id, not an index.
        {"12345678901x", false, false, 0},
        {"1x", false, false, 0},
        {"HDAUDIO\\FUNC_01", false, false, 0},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so a call that leaves it unwritten fails
        // the check.
        bool isNumber = !c.isNumber;
        uint32_t index = 12345;
        EXPECT_EQ(ParseEndpointIndex(c.text, isNumber, index), c.fits) << c.text;
        EXPECT_EQ(isNumber, c.isNumber) << c.text;
        if (c.fits) {
            EXPECT_EQ(index, c.index) << c.text;
        }
    }
}
