// A second process that follows the endpoint's changes as a user interface
// does: this program started again with kListenSwitch, running the
// configuration receive and the parameter receive in two loops on two
// threads of its own. It reports the current state, which arrives first,
// then the bass level that the first process sets and how long it took to
// arrive, and ends.
#pragma once

#include "ControlApi.h"

#include <string>

inline constexpr wchar_t kListenSwitch[] = L"--listen";

// The first process's side.
class ListenerProcess {
public:
    // Starts the listener of the endpoint (seeding it first, as this process
    // did, when `seed`) with this process's standard output, and waits until
    // it has received the current state; false when it failed or took longer
    // than 20 s.
    bool Start(const std::wstring& endpointId, bool seed);
    // The listener's exit code once it ended, -1 when it does not within 20 s.
    int Wait();

private:
    UniqueHandle process;
    UniqueHandle ready;
};

// The listener's side, with the arguments behind kListenSwitch: the name of
// the event it sets once it has the current state, the endpoint id, and
// whether to seed the endpoint first. 0 when the bass level change arrived.
int RunListener(HMODULE lib, int argc, wchar_t** argv);
