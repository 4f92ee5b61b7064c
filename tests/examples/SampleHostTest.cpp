// The sample host as its users run it (scripts/run-sample.sh): it makes
// Wine's render endpoint one of the product's, lists it with its preset,
// sets its bass level while a second process of its own receives the
// change, and its band chart shows the test tone's band far above the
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
    std::wstring command = L"\"" + exe + L"\" --seed";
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

// One run serves every case.
class SampleHost : public testing::Test {
protected:
    static void SetUpTestSuite() { run = RunSample(); }
    static SampleRun run;
};
SampleRun SampleHost::run;

TEST_F(SampleHost, ChartShowsTheTestTonesBandAboveTheOthers)
{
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

// Through the control API it lists Wine's render endpoint with the preset
// of the sample's installation, opens it and reads the preset's bass level.
TEST_F(SampleHost, ListsTheSeededEndpointAndReadsItsBassLevel)
{
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(run.output, match, std::regex(R"(active render endpoints: (\d+))"))) << run.output;
    EXPECT_GE(std::stoi(match[1]), 1) << run.output;
    EXPECT_TRUE(std::regex_search(run.output, std::regex(R"(\n  \{0\.0\.0\.00000000\}\.\{[0-9A-F-]+\}  preset: yes)")))
        << run.output;
    EXPECT_NE(run.output.find("opened \"Out: default\" as its EFX"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("bass level (user parameter 1): 0.500, the preset's"), std::string::npos) << run.output;
}

// The second process takes the current state first, then receives the bass
// level the first one set, marked as another process's write.
TEST_F(SampleHost, TheBassLevelSetArrivesInTheSecondProcess)
{
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const size_t state = run.output.find("listener: first receive, the current state: 7 records, bass level 0.500");
    const size_t set = run.output.find("bass level set to 0.750 in this process");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(
        run.output, match,
        std::regex(R"(listener: received bass level 0\.750 \(user parameter 1\), written by another process (\d+\.\d) ms before)")))
        << run.output;
    const size_t received = static_cast<size_t>(match.position(0));
    ASSERT_NE(state, std::string::npos) << run.output;
    ASSERT_NE(set, std::string::npos) << run.output;
    EXPECT_LT(state, set) << run.output;
    EXPECT_LT(set, received) << run.output;
    EXPECT_GT(std::stod(match[1]), 0.0) << run.output;
}
