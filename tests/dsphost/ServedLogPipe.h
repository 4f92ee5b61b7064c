// The log pipe of a log viewer, served by a test in a prefix of its own, for
// the lines an engine writes while it starts, before a test could reach its
// trace record.
#pragma once

#include "tests/zvdsplib/LogSinkFixtures.h"

#include <optional>
#include <string>
#include <thread>
#include <vector>

// The lines of a served pipe, read until one ends as asked. The pipe waits
// for its client from the start; a refused engine may come, trace and go
// before the wait begins (ERROR_NO_DATA), and its lines are still there.
class CServedPipe {
public:
    CServedPipe();
    ~CServedPipe();
    CServedPipe(const CServedPipe&) = delete;
    CServedPipe& operator=(const CServedPipe&) = delete;

    // The texts of the lines before and including the one that ends with
    // `text`; nothing when no such line comes.
    std::optional<std::vector<std::wstring>> LinesUntil(const std::wstring& text);

    LogPipeServer server;

private:
    bool connected = false;
    std::thread connecting;
};

bool EndsWithAny(const std::vector<std::wstring>& lines, const std::wstring& text);
