// The API context's life cycle: initialisation under Wine, freeing, its
// liveness mutex across processes, and the threads it leaves behind.
#include "ZVAPOCOMAPI.h"

#include "controlapi/APIContext.h"
#include "controlapi/OwnAPIContext.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/NamedMutexOpens.h"
#include "tests/support/ProcessThreads.h"
#include "tests/support/TempTextFile.h"
#include "tests/support/TestRole.h"
#include "tests/support/TraceCapture.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using namespace std::chrono_literals;

namespace {
ZVAPOCOMAPI_APIContext* ContextOf(void* handle)
{
    // The opaque handle is the context object's own address, so a cast is enough to reach members
    // the C interface does not export. The cast checks nothing and takes no reference: the pointer
    // is good until the handle is freed, and a null handle gives a null pointer, which is why the
    // tests in this file look for null before they come here.
    return static_cast<ZVAPOCOMAPI_APIContext*>(handle);
}

bool Contains(const std::wstring& text, const std::wstring& part)
{
    return text.find(part) != std::wstring::npos;
}
}  // namespace

TEST(APIContext, InitializeObtainsTheEnumeratorAndGoesOnWithoutThePolicyConfigClass)
{
    CRefPtr<ZVAPOCOMAPI_APIContext> context = MakeRef<ZVAPOCOMAPI_APIContext>();
    // The capture has to stand before Initialize runs, because the lines checked below are traced
    // during that call.
    TraceCapture trace(context->GetTraceTarget());
    ASSERT_TRUE(context->Initialize(true));
    const std::wstring text = trace.TakeText();
    EXPECT_TRUE(Contains(text, L"needsNotificationClient = 1.\n")) << text;
    EXPECT_TRUE(Contains(text, L"APO module version = { 2, 0, 9, 12 }.\n")) << text;
    EXPECT_TRUE(Contains(text, L"Received device enumerator.\n")) << text;
    // Wine registers no policy-config class (REGDB_E_CLASSNOTREG).
    EXPECT_TRUE(Contains(text, L"Failed to get IPolicyConfig. Error code = 0x80040154 (")) << text;
    // Initialize returned true although the policy-config line reports a failure, so that class is
    // optional while these two objects must be there.
    EXPECT_NE(context->DeviceEnumerator(), nullptr);
    EXPECT_NE(context->NotificationClient(), nullptr);

    // A repeated Initialize also succeeds; the trace is what tells it from the first one.
    ASSERT_TRUE(context->Initialize(true));
    EXPECT_TRUE(Contains(trace.TakeText(), L"Already initialized.\n"));

    ASSERT_TRUE(context->Free());
    EXPECT_EQ(context->DeviceEnumerator(), nullptr);
    EXPECT_EQ(context->NotificationClient(), nullptr);
    // Throws away what the first Free traced, so that the line looked for next can only come from
    // the second.
    trace.Take();
    ASSERT_TRUE(context->Free());
    EXPECT_TRUE(Contains(trace.TakeText(), L"Already freed.\n"));

    // Initialised again, now without notifications.
    ASSERT_TRUE(context->Initialize(false));
    // A freed context can be initialised again, and the flag of the new call decides about the
    // notification client, not the flag of the first.
    EXPECT_NE(context->DeviceEnumerator(), nullptr);
    EXPECT_EQ(context->NotificationClient(), nullptr);
}

TEST(APIContext, ContextsWithoutNotificationsHaveNoClientAndATagOfOne)
{
    void* handle = ZVAPOCOMAPI_InitializeAPIEx(0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(ContextOf(handle)->NotificationClient(), nullptr);
    EXPECT_EQ(ContextOf(handle)->EndpointListTag(), 1u);
    EXPECT_EQ(ZVAPOCOMAPI_FreeAPI(handle), 1);

    handle = ZVAPOCOMAPI_InitializeAPI();
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(ContextOf(handle)->NotificationClient(), nullptr);
    EXPECT_EQ(ZVAPOCOMAPI_FreeAPI(handle), 1);
}

TEST(APIContext, FreeingStopsTheDispatcherThreadAndAnUnusedOwnContextGoesWithIt)
{
    {
        // Opens and closes one context before counting, so that threads which system libraries
        // start once and then keep are part of the baseline. Without this the count might never
        // come back to `before`.
        COwnAPIContext warmUp;
    }
    const int before = SettledThreadCount();

    void* handle = ZVAPOCOMAPI_InitializeAPI();
    ASSERT_NE(handle, nullptr);
    // Shows that the context did start a thread; otherwise the wait below would succeed without
    // anything having stopped.
    EXPECT_GT(ThreadsOfThisProcess(), before);
    EXPECT_EQ(ZVAPOCOMAPI_FreeAPI(handle), 1);
    // Polled for up to 10 seconds because a thread may still be winding down when FreeAPI returns.
    // The comparison is `<=` because a thread of the baseline may end in the meantime too.
    EXPECT_TRUE(WaitUntil([&] { return ThreadsOfThisProcess() <= before; }, 10s)) << ThreadsOfThisProcess();

    // An export that opens a context for itself and then hands out nothing
    // leaves neither the handle nor its threads.
    void* own = nullptr;
    {
        COwnAPIContext context;
        own = context.Handle();
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(ZVAPOCOMAPI_CheckAPIHandleForConsistency(own), 1);
        EXPECT_GT(ThreadsOfThisProcess(), before);
    }
    // `own` is now no more than an address to look up. The handle has to be refused at once, while
    // the threads get time to end.
    EXPECT_EQ(ZVAPOCOMAPI_CheckAPIHandleForConsistency(own), 0);
    EXPECT_TRUE(WaitUntil([&] { return ThreadsOfThisProcess() <= before; }, 10s)) << ThreadsOfThisProcess();
}

TEST(APIContext, EachContextOwnsALivenessMutexUntilItIsFreed)
{
    void* a = ZVAPOCOMAPI_InitializeAPIEx(0);
    void* b = ZVAPOCOMAPI_InitializeAPIEx(0);
    ASSERT_TRUE(a && b);
    const std::wstring nameA = ContextOf(a)->LivenessMutexName();
    const std::wstring nameB = ContextOf(b)->LivenessMutexName();
    EXPECT_EQ(nameA.rfind(L"Global\\{", 0), 0u) << nameA;
    // Compares the length alone: 7 characters of prefix and 38 of a braced GUID make 45.
    EXPECT_EQ(nameA.size(), std::wstring(L"Global\\{00000000-0000-0000-0000-000000000000}").size());
    EXPECT_NE(nameA, nameB);
    EXPECT_TRUE(NamedMutexOpens(nameA));
    EXPECT_EQ(ZVAPOCOMAPI_FreeAPI(a), 1);
    // A named mutex lives until its last handle is closed, so this holds only if the context's
    // handle was the last one. The next line shows that freeing one context leaves the other's
    // mutex alone.
    EXPECT_FALSE(NamedMutexOpens(nameA));
    EXPECT_TRUE(NamedMutexOpens(nameB));
    EXPECT_EQ(ZVAPOCOMAPI_FreeAPI(b), 1);
}

// args: file for the mutex name, event names "ready", "exit".
ZV_TEST_ROLE(hold_api_context)
{
    NamedEvent ready(args.at(1)), exit(args.at(2));
    void* handle = ZVAPOCOMAPI_InitializeAPIEx(0);
    if (!handle)
        return 1;
    // The name is written before `ready` is set, so a parent that waits for the event finds the
    // file complete.
    WriteText(args.at(0), ContextOf(handle)->LivenessMutexName());
    ready.Set();
    // The test below never sets `exit`, so its child stays here, with the context alive, until it
    // is killed.
    exit.Wait();
    ZVAPOCOMAPI_FreeAPI(handle);
    return 0;
}

TEST(APIContext, AnotherProcessSeesTheLivenessMutexUntilTheOwnerIsKilled)
{
    const std::wstring file = TempPath();
    const std::wstring readyName = UniqueName(), exitName = UniqueName();
    NamedEvent ready(readyName), exit(exitName);
    ChildProcess child;
    ASSERT_TRUE(child.Start(L"hold_api_context", {file, readyName, exitName}));
    ASSERT_TRUE(ready.Wait());
    const std::wstring name = ReadText(file);
    DeleteFileW(file.c_str());

    void* own = ZVAPOCOMAPI_InitializeAPIEx(0);
    ASSERT_NE(own, nullptr);
    // The names lie in the machine-wide "Global\" namespace, so they must differ between processes
    // as well as within one.
    EXPECT_NE(ContextOf(own)->LivenessMutexName(), name);
    EXPECT_TRUE(NamedMutexOpens(name)) << name;
    child.Kill();
    // The wait has to come before the mutex is looked up again: killed, the child never reaches
    // FreeAPI, and its mutex goes when the system closes the ended process's handles.
    EXPECT_EQ(child.Wait(), 97);
    EXPECT_FALSE(NamedMutexOpens(name));
    EXPECT_EQ(ZVAPOCOMAPI_FreeAPI(own), 1);
}
