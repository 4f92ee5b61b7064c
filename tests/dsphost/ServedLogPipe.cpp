/*
 * Waits for the pipe's client on a background thread, then reads its messages as lines on the
 * caller's thread. The wait must end before reading starts, so the two never use the server at
 * once.
 */
#include "tests/dsphost/ServedLogPipe.h"

CServedPipe::CServedPipe()
    : server(0), connecting([this] { connected = server.WaitForClient(10000) || server.LastError() == ERROR_NO_DATA; })
{
}

CServedPipe::~CServedPipe()
{
    // Destroying a thread that is still joinable would terminate the process.
    if (connecting.joinable())
        connecting.join();
}

std::optional<std::vector<std::wstring>> CServedPipe::LinesUntil(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    // The join also makes the thread's write to connected visible here.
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

bool EndsWithAny(const std::vector<std::wstring>& lines, const std::wstring& text)
{
    for (const std::wstring& line : lines)
        if (line.ends_with(text))
            return true;
    return false;
}
