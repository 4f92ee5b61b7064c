// A list of names as the library hands it across its boundary: an array of
// pointers to zero-terminated texts, the array and every text allocated
// with the C allocator, so that the caller hands it back to a Free export.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

template <class Char>
class CAllocatedNameList {
public:
    CAllocatedNameList() = default;
    ~CAllocatedNameList() { Free(static_cast<int>(count), names); }
    CAllocatedNameList(const CAllocatedNameList&) = delete;
    CAllocatedNameList& operator=(const CAllocatedNameList&) = delete;

    // The array with room for 4 names; false when it cannot be allocated.
    bool Allocate()
    {
        Free(static_cast<int>(count), names);
        count = 0;
        capacity = kFirstCapacity;
        names = static_cast<Char**>(std::malloc(capacity * sizeof(Char*)));
        return names != nullptr;
    }
    // A copy of `name` at the end; a full array grows from c to 2c - c/2
    // entries. False when an allocation fails (the list keeps what it had).
    bool Append(std::basic_string_view<Char> name)
    {
        if (!names)
            return false;
        if (count == capacity) {
            uint32_t grown = capacity;
            while (grown <= count)
                grown = 2 * grown - grown / 2;
            Char** larger = static_cast<Char**>(std::malloc(grown * sizeof(Char*)));
            if (!larger)
                return false;
            std::memcpy(larger, names, count * sizeof(Char*));
            std::free(names);
            names = larger;
            capacity = grown;
        }
        Char* copy = static_cast<Char*>(std::malloc((name.size() + 1) * sizeof(Char)));
        if (!copy)
            return false;
        std::memcpy(copy, name.data(), name.size() * sizeof(Char));
        copy[name.size()] = Char{};
        names[count++] = copy;
        return true;
    }
    // Takes over a list allocated the same way elsewhere.
    void Adopt(uint32_t adoptedCount, Char** adopted)
    {
        Free(static_cast<int>(count), names);
        names = adopted;
        count = adopted ? adoptedCount : 0;
        capacity = count;
    }
    // Hands the list to the caller, who frees it.
    template <class Count>
    void Release(Count* outCount, Char*** outList)
    {
        *outCount = static_cast<Count>(count);
        *outList = names;
        names = nullptr;
        count = 0;
    }

    uint32_t Count() const { return count; }
    const Char* operator[](uint32_t i) const { return names[i]; }

    // Frees the first `freedCount` texts and the array; a count of 0 or
    // less frees only the array, a null list nothing.
    static void Free(int freedCount, Char** list)
    {
        if (!list)
            return;
        for (int i = 0; i < freedCount; ++i)
            std::free(list[i]);
        std::free(list);
    }

private:
    static constexpr uint32_t kFirstCapacity = 4;

    Char** names = nullptr;
    uint32_t count = 0;
    uint32_t capacity = kFirstCapacity;
};
