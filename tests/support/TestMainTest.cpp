// The test main: a crash ends its process with a failing code, whatever ran
// before it, so that neither ctest nor a parent judging a role takes it for
// success.
#include "tests/support/ChildProcess.h"
#include "tests/support/TestRole.h"

#include <gtest/gtest.h>

#include <thread>

// Also run on its own, as ctest runs a program (support_crash_fails_test).
ZV_TEST_ROLE(fault_after_thread)
{
    std::thread([] {}).join();
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
    return 0;
}

// Ends with 0 before any test has run (support_summary_required_test).
ZV_TEST_ROLE(exit_without_summary)
{
    return 0;
}

TEST(TestMain, RoleThatFaultsAfterAThreadFailsItsParent)
{
    ChildProcess child;
    ASSERT_TRUE(child.Start(L"fault_after_thread"));
    const int code = child.Wait();
    EXPECT_NE(code, 0);
    EXPECT_NE(code, -1) << "the role did not end";
}
