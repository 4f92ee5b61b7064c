// What the DSP host writes to a log viewer's pipe: the lines that tell of a
// refused platform, an unchanged format and the filters being rebuilt.
#include "tests/dsphost/DspTestSupport.h"
#include "tests/zvdsplib/LogSinkFixtures.h"

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {
// The lines of a served pipe, read until one ends as asked. The pipe waits
// for its client from the start; a refused engine may come, trace and go
// before the wait begins (ERROR_NO_DATA), and its lines are still there.
class CServedPipe {
public:
    CServedPipe()
        : server(0), connecting([this] { connected = server.WaitForClient(10000) || server.LastError() == ERROR_NO_DATA; })
    {
    }

    // The texts of the lines before and including the one that ends with
    // `text`; nothing when no such line comes.
    std::optional<std::vector<std::wstring>> LinesUntil(const std::wstring& text)
    {
        std::vector<std::wstring> lines;
        if (connecting.joinable())
            connecting.join();
        while (connected) {
            const std::optional<std::string> message = server.ReadMessage(10000);
            if (!message)
                return std::nullopt;
            const std::optional<std::wstring> line = PipeLine(*message);
            if (!line)
                return std::nullopt;
            lines.push_back(*line);
            if (line->ends_with(text))
                return lines;
        }
        return std::nullopt;
    }

    LogPipeServer server;
    bool connected = false;
    std::thread connecting;
};

bool EndsWithAny(const std::vector<std::wstring>& lines, const std::wstring& text)
{
    for (const std::wstring& line : lines)
        if (line.ends_with(text))
            return true;
    return false;
}
}

TEST(DspTrace, AnUnknownPlatformIsNamedAndRefused)
{
    CServedPipe pipe;
    ASSERT_TRUE(pipe.server.IsServing());
    CTestEngine::Options options;
    options.platformName = "Bogus";
    CTestEngine engine(options);
    EXPECT_EQ(engine.get(), nullptr);
    const auto lines = pipe.LinesUntil(L"Invalid platform!\n");
    ASSERT_TRUE(lines);
    EXPECT_TRUE(EndsWithAny(*lines, L"Platform name = Bogus\n"));
}

TEST(DspTrace, FormatChangesTellWhatTheyRebuild)
{
    CServedPipe pipe;
    ASSERT_TRUE(pipe.server.IsServing());
    CTestEngine engine;
    ASSERT_NE(engine.get(), nullptr);
    const DspIOFormat stereo = MakeFormat(2, 0x3, 48000);
    ZVDSPAPI_SetIOFormat(engine.get(), &stereo, &stereo);
    const auto created = pipe.LinesUntil(L"Creating FFTFIR...\n");
    ASSERT_TRUE(created);
    EXPECT_FALSE(EndsWithAny(*created, L"Disposing fftfir...\n"));

    ZVDSPAPI_SetIOFormat(engine.get(), &stereo, &stereo);
    ASSERT_TRUE(pipe.LinesUntil(L"Format hasn't changed\n"));

    const DspIOFormat other = MakeFormat(2, 0x3, 44100);
    ZVDSPAPI_SetIOFormat(engine.get(), &other, &other);
    const auto disposed = pipe.LinesUntil(L"Disposing fftfir...\n");
    ASSERT_TRUE(disposed);
    EXPECT_TRUE(EndsWithAny(*disposed, L"Disposing RTAs...\n"));
    ASSERT_TRUE(pipe.LinesUntil(L"Creating FFTFIR...\n"));
}
