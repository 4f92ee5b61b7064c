// A value with two callback lists: Changing (before the value changes) and
// Changed (after). The configuration cascade of the parameter store is built
// from handlers on such properties, so the call orders below are contract.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "zvdsplib/Utf8ToWide.h"

enum class CallbackCallReason : int32_t {
    Initial = 0,      // a Changed callback being added, or an owner attaching a handler
    Final = 1,        // an owner calling a Changing handler before it detaches
    ValueChange = 2,  // every callback of both lists, from set()
};

using property_callback_fn = void (*)(void* context, void* owner, CallbackCallReason reason);

struct property_callback {
    void* context;
    void* owner;  // filled in from the list when the entry is added
    property_callback_fn fn;
};

template <class Owner>
struct property_callback_list {
    explicit property_callback_list(Owner* owner_) : owner(owner_) {}

    std::vector<property_callback> entries;
    Owner* owner;
};

// Distinct types, so a callback cannot be added to the wrong list.
template <class Owner>
struct changed_callback_list : property_callback_list<Owner> {
    using property_callback_list<Owner>::property_callback_list;
};
template <class Owner>
struct changing_callback_list : property_callback_list<Owner> {
    using property_callback_list<Owner>::property_callback_list;
};

namespace observable_property_detail {

template <class Owner>
void append(property_callback_list<Owner>& list, const property_callback& cb)
{
    property_callback entry = cb;
    entry.owner = list.owner;
    list.entries.push_back(entry);
}

// Every entry with the same context and function, duplicates included.
template <class Owner>
void remove(property_callback_list<Owner>& list, const property_callback& cb)
{
    auto& entries = list.entries;
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].context != cb.context || entries[i].fn != cb.fn)
            entries[kept++] = entries[i];
    }
    entries.resize(kept);
}

}  // namespace observable_property_detail

// Calls the callback at once with reason Initial, then appends it.
template <class Owner>
void add_changed_callback(changed_callback_list<Owner>& list, const property_callback& cb)
{
    cb.fn(cb.context, list.owner, CallbackCallReason::Initial);
    observable_property_detail::append(list, cb);
}

template <class Owner>
void add_changing_callback(changing_callback_list<Owner>& list, const property_callback& cb)
{
    observable_property_detail::append(list, cb);
}

template <class Owner>
void remove_changed_callback(changed_callback_list<Owner>& list, const property_callback& cb)
{
    observable_property_detail::remove(list, cb);
}

template <class Owner>
void remove_changing_callback(changing_callback_list<Owner>& list, const property_callback& cb)
{
    observable_property_detail::remove(list, cb);
}

// What "equal" means for a property's value type: set() with an equal value
// does nothing. Types whose operator== does not fit specialise this.
template <class T>
struct observable_property_equal {
    static bool equal(const T& a, const T& b) { return a == b; }
};

// Equality of records that begin with their own 32-bit byte size: the sizes
// and the first `size` bytes, at most MaxBytes, must match; bytes past the
// size are not part of the value. Records of that shape specialise
// observable_property_equal by deriving from this.
template <class Record, size_t MaxBytes = sizeof(Record)>
struct size_prefixed_record_equal {
    static_assert(std::is_trivially_copyable_v<Record> && sizeof(Record) >= sizeof(uint32_t));
    static_assert(MaxBytes <= sizeof(Record));

    static bool equal(const Record& a, const Record& b)
    {
        uint32_t sizeA;
        uint32_t sizeB;
        std::memcpy(&sizeA, &a, sizeof(sizeA));
        std::memcpy(&sizeB, &b, sizeof(sizeB));
        if (sizeA != sizeB)
            return false;
        const size_t compared = sizeA < MaxBytes ? sizeA : MaxBytes;
        return std::memcmp(&a, &b, compared) == 0;
    }
};

struct _observable_property_base {};

template <class T>
class observable_property_base : public _observable_property_base {
public:
    virtual ~observable_property_base() = default;

    // Text setters that no instance acts on; they only drop their argument.
    virtual void set_from_string(std::string) {}
    virtual void set_from_wstring(std::wstring) {}
    virtual T& set(T value) = 0;
    virtual T get() const = 0;
};

template <class Owner, class T>
class observable_property : public observable_property_base<T> {
public:
    using initializer_fn = void (*)(observable_property& property);

    observable_property(initializer_fn initializer, Owner* owner_, T initialValue = T())
        : owner(owner_), value(std::move(initialValue)), changed(owner_), changing(owner_)
    {
        if (initializer)
            initializer(*this);
    }

    observable_property(const observable_property&) = delete;
    observable_property& operator=(const observable_property&) = delete;

    // Changing callbacks last to first on the old value, then the
    // assignment, then Changed callbacks first to last. Callbacks get no
    // value: they read it from the property.
    T& set(T newValue) override
    {
        if (observable_property_equal<T>::equal(value, newValue))
            return value;
        // Entries appended during this pass are not called in it; the bound
        // test keeps an entry removed meanwhile from being read past the end.
        const size_t changingCount = changing.entries.size();
        for (size_t i = changingCount; i-- > 0;) {
            if (i >= changing.entries.size())
                continue;
            const property_callback cb = changing.entries[i];
            cb.fn(cb.context, cb.owner, CallbackCallReason::ValueChange);
        }
        value = std::move(newValue);
        // The count is read anew for each entry, so entries appended by a
        // Changed callback run in this same pass.
        for (size_t i = 0; i < changed.entries.size(); ++i) {
            const property_callback cb = changed.entries[i];
            cb.fn(cb.context, cb.owner, CallbackCallReason::ValueChange);
        }
        return value;
    }

    T get() const override { return value; }

    // Null sets the empty string. Malformed UTF-8 becomes U+FFFD.
    void set_from_utf8(const char* text)
        requires std::is_same_v<T, std::wstring>
    {
        set(Utf8ToWide(text));
    }
    void set_from_utf8(const std::string& text)
        requires std::is_same_v<T, std::wstring>
    {
        set(Utf8ToWide(text.data(), text.size()));
    }

    // Destroyed in reverse: Changing list, Changed list, value; no callback
    // runs on the way.
    Owner* owner;
    T value;
    changed_callback_list<Owner> changed;
    changing_callback_list<Owner> changing;
};
