// The sample host as its users run it: it lists the endpoints through the
// control API, and its band chart shows the test tone's band far above the
// others, at the level the sample's gain stage leaves.
#include "tests/support/ChildProcess.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {
struct SampleRun {
    int exitCode = -1;
    std::string output;
};

// Runs the sample with its standard output in a pipe large enough for all
// it prints, so that it never waits for the reader.
SampleRun RunSample()
{
    SampleRun run;
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 1 << 16))
        return run;
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = write;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    const std::wstring exe = TestBinFolder() + L"samplehost.exe";
    std::wstring command = L"\"" + exe + L"\"";
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        TestBinFolder().c_str(), &startup, &process);
    CloseHandle(write);
    if (started) {
        CloseHandle(process.hThread);
        if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(process.hProcess, &code);
            run.exitCode = static_cast<int>(code);
        } else {
            TerminateProcess(process.hProcess, 99);
        }
        CloseHandle(process.hProcess);
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(read, buffer, sizeof(buffer), &got, nullptr) && got > 0)
            run.output.append(buffer, got);
    }
    CloseHandle(read);
    return run;
}

struct BandRow {
    std::string band;
    double input;
    double output;
};

// The rows of the band chart: "<band> <input dB> <output dB> |<bar>".
std::vector<BandRow> ChartRows(const std::string& output)
{
    static const std::regex row(R"(^\s*(\d+ k?Hz)\s+(-?\d+\.\d)\s+(-?\d+\.\d) \|#*\r?$)");
    std::vector<BandRow> rows;
    std::istringstream lines(output);
    std::string line;
    std::smatch match;
    while (std::getline(lines, line))
        if (std::regex_match(line, match, row))
            rows.push_back({match[1], std::stod(match[2]), std::stod(match[3])});
    return rows;
}
}

TEST(SampleHost, ChartShowsTheTestTonesBandAboveTheOthers)
{
    const SampleRun run = RunSample();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<BandRow> rows = ChartRows(run.output);
    ASSERT_EQ(rows.size(), 11u) << run.output;
    const auto tone = std::find_if(rows.begin(), rows.end(), [](const BandRow& r) { return r.band == "1 kHz"; });
    ASSERT_NE(tone, rows.end()) << run.output;
    // A full-scale tone at the input, and the gain stage's -6 dB after it.
    EXPECT_NEAR(tone->input, 0.0, 0.5) << run.output;
    EXPECT_NEAR(tone->output, -6.0, 0.5) << run.output;
    for (const BandRow& other : rows)
        if (&other != &*tone) {
            EXPECT_LT(other.input, tone->input - 30.0) << other.band;
            EXPECT_LT(other.output, tone->output - 30.0) << other.band;
        }
}

// Through the control API it lists Wine's render endpoint, opens it and
// reports the bass level or why it has none (Wine's endpoint carries no
// preset of the product).
TEST(SampleHost, ListsTheEndpointsAndReadsAUserParameter)
{
    const SampleRun run = RunSample();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(run.output, match, std::regex(R"(active render endpoints: (\d+))"))) << run.output;
    EXPECT_GE(std::stoi(match[1]), 1) << run.output;
    EXPECT_TRUE(std::regex_search(run.output, std::regex(R"(\n  \{0\.0\.0\.00000000\}\.\{[0-9A-F-]+\}  preset: (yes|no))")))
        << run.output;
    EXPECT_NE(run.output.find("opened \"Out: default\" as its EFX"), std::string::npos) << run.output;
    EXPECT_TRUE(std::regex_search(run.output, std::regex(R"(bass level \(user parameter 1\): (\d\.\d{3}|not available, error -?\d+ \())")))
        << run.output;
}
