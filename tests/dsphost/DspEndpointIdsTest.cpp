// The endpoints that the APO module names on its command line: the library
// keeps their ids and the device ids it reads through the control API, and
// leaves no API context or thread of that reading behind.
#include "tests/dsphost/DspTestSupport.h"

#include "controlapi/OwnAPIContext.h"

#include "zvdsplib/WideToUTF8.h"

#include "tests/controlapi/LiveContexts.h"
#include "tests/controlapi/ProductEndpoint.h"
#include "tests/support/ProcessThreads.h"
#include "tests/support/Waiting.h"

#include <chrono>
#include <cwchar>
#include <string>

using namespace std::chrono_literals;

namespace {
class DspEndpointIds : public DspHostTest {};

std::wstring Text(const std::unique_ptr<wchar_t[]>& text)
{
    return text ? std::wstring(text.get()) : L"(null)";
}
}  // namespace

TEST_F(DspEndpointIds, BothEndpointsKeepTheirIdsAndDeviceIds)
{
    // Wine's two endpoints as endpoints of one device of the test's own.
    CProductEndpoint render;
    CProductEndpoint capture(render.Key(), false);
    ASSERT_TRUE(render.Ok() && capture.Ok());
    {
        // Wine starts helper threads of its own with the first enumerator
        // and notification registration.
        CTestEngine warmUp;
        COwnAPIContext warmUpAPI;
    }
    const int threads = SettledThreadCount();
    const size_t handles = LiveHandles();

    struct Case {
        const char* what;
        std::string commandLine;
        std::wstring inputId, inputDevice, outputId, outputDevice;
    };
    const std::wstring unknown = L"{0.0.0.00000000}.{00000000-0000-0000-0000-000000000000}";
    const Case cases[] = {
        {"both",
         "presetver:2 iepid:" + WideToUTF8String(capture.Id().c_str()) +
             " oepid:" + WideToUTF8String(render.Id().c_str()),
         capture.Id(), render.DeviceID(), render.Id(), render.DeviceID()},
        {"an unknown output", "oepid:" + WideToUTF8String(unknown.c_str()), L"(null)", L"(null)", unknown, L"(null)"},
        {"an empty input", "iepid: /wrpresetbinoff", L"(null)", L"(null)", L"(null)", L"(null)"},
    };
    for (const Case& c : cases) {
        for (uint32_t hardware : {0u, 4u}) {
            CTestEngine::Options options;
            options.commandLine = c.commandLine.c_str();
            options.hardware = hardware;
            CTestEngine engine(options);
            ASSERT_NE(engine.get(), nullptr) << c.what;
            const DspLibraryContext& context = engine.Context();
            EXPECT_EQ(Text(context.inputEndpointId), c.inputId) << c.what;
            EXPECT_EQ(Text(context.inputDeviceId), c.inputDevice) << c.what;
            EXPECT_EQ(Text(context.outputEndpointId), c.outputId) << c.what;
            EXPECT_EQ(Text(context.outputDeviceId), c.outputDevice) << c.what;
            EXPECT_EQ(LiveHandles(), handles) << c.what;
        }
    }
    EXPECT_TRUE(WaitUntil([&] { return ThreadsOfThisProcess() <= threads; }, 10s)) << ThreadsOfThisProcess();
}
