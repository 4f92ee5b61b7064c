// The change tag of a list export. A caller passes back the tag of the list
// it holds and gets nothing while that list is current. The tag moves
// whenever the names the list would return differ from those last returned
// under it, whoever changed them (this endpoint, another process, a reset),
// and with each change made through the endpoint that the names alone do
// not show (a profile copied onto another).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CListChangeTag {
public:
    // The tag under which `names`, the list as it stands now, go out.
    // Called under the endpoint's lock.
    uint64_t Current(const std::vector<std::wstring>& names);
    // The next list goes out under a new tag.
    void Move();
    uint64_t Value() const { return tag.load(); }

private:
    std::atomic<uint64_t> tag{1};
    // What went out under the current tag; nothing yet after a move.
    std::optional<std::vector<std::wstring>> returned;
};
