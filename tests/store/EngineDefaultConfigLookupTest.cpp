// The process-wide table behind _ZVAPOCOMAPI_GetEngineDefaultConfig.
#include "store/EngineConfig.h"

#include <gtest/gtest.h>

TEST(GetEngineDefaultConfig, ReturnsTheProcessWideRecords)
{
    const _ZVAPOCOMAPI_EngineConfig* pellis = _ZVAPOCOMAPI_GetEngineDefaultConfig("ZVPLLS");
    ASSERT_NE(pellis, nullptr);
    // Six pairs: 12 + 8 * 6 = 60.
    EXPECT_EQ(pellis->Size, 60);
    EXPECT_EQ(_ZVAPOCOMAPI_GetEngineDefaultConfig("ZVPLLS"), pellis);
    // An unknown name returns the default engine's record itself, so the addresses must match.
    EXPECT_EQ(_ZVAPOCOMAPI_GetEngineDefaultConfig("Zelvor.Pellis.DSP"), pellis);

    const _ZVAPOCOMAPI_EngineConfig* lumora = _ZVAPOCOMAPI_GetEngineDefaultConfig("QN.Lumora");
    ASSERT_NE(lumora, nullptr);
    // One pair: 12 + 8 = 20, reached here through the long name.
    EXPECT_EQ(lumora->Size, 20);
    EXPECT_EQ(lumora->Count, 1);
}
