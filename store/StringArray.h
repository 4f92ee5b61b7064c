// An ordered list of texts that remember their position in the list.
#pragma once

#include "zvdsplib/ProcessGlobals.h"

#include <string>
#include <vector>

using indexed_wstring = IndexedWString;

template <class Entry>
class string_array {
public:
    // Appends `text`; its index is its position (0 for the first).
    void push(std::wstring text)
    {
        Entry entry;
        entry.text = std::move(text);
        entry.index = static_cast<int>(entries.size());
        entries.push_back(std::move(entry));
    }
    void clear() { entries.clear(); }
    size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    const Entry& operator[](size_t i) const { return entries[i]; }
    auto begin() const { return entries.begin(); }
    auto end() const { return entries.end(); }

private:
    std::vector<Entry> entries;
};
