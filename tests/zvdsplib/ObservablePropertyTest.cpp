/*
 * Tests a property that holds a value and two callback lists, Changing before the value is stored
 * and Changed after it. Subscribers write into one shared log, so a single comparison checks the
 * order of the calls and the value visible during each. The later tests swap the value type for
 * strings, reference-counted pointers, records and Windows types, and look at what counts as
 * equal, because setting an equal value neither calls back nor stores. In the logs, reason 0 marks
 * the call made on joining the Changed list and reason 2 a change of value.
 */
#include "zvdsplib/observable_property.h"
#include "zvdsplib/RefPtr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Owner {};

// One subscriber: logs its name, the reason and the value it reads from
// the property at the time of the call.
struct Log {
    std::vector<std::string> calls;
};

struct Subscriber {
    std::string name;
    Log* log;
    observable_property<Owner, int>* property;
    void* seenOwner = nullptr;
    // Optional action run from inside a value-change call.
    void (*action)(Subscriber& self) = nullptr;
    Subscriber* other = nullptr;

    static void Callback(void* context, void* owner, CallbackCallReason reason)
    {
        auto& self = *static_cast<Subscriber*>(context);
        self.seenOwner = owner;
        // Gives "C:0:1" for subscriber C, reason 0 and a current value of 1. Reading the property
        // here, not earlier, shows whether the new value was already stored.
        self.log->calls.push_back(self.name + ":" + std::to_string(static_cast<int>(reason)) + ":" +
                                  std::to_string(self.property->value));
        // Joining the Changed list also calls back, with another reason; without this check the
        // action would run at that point instead of during a pass.
        if (self.action && reason == CallbackCallReason::ValueChange)
            self.action(self);
    }
    // The entry holds this object's address as context, so a Subscriber must neither move nor die
    // while a list that may still run contains it.
    property_callback Entry() { return {this, nullptr, &Subscriber::Callback}; }
};

class ObservableProperty : public ::testing::Test {
protected:
    Subscriber Make(const char* name) { return Subscriber{name, &log, &property}; }

    Owner owner;
    // Stores the address of owner, which is therefore declared first. The start value 1 is the old
    // value in the first expected logs.
    observable_property<Owner, int> property{nullptr, &owner, 1};
    Log log;
};

}  // namespace

TEST_F(ObservableProperty, ChangingRunsLastToFirstOnOldValueThenChangedFirstToLastOnNew)
{
    Subscriber a = Make("A"), b = Make("B"), c = Make("C"), d = Make("D");
    add_changing_callback(property.changing, a.Entry());
    add_changing_callback(property.changing, b.Entry());
    EXPECT_TRUE(log.calls.empty()) << "adding a Changing callback calls nothing";
    add_changed_callback(property.changed, c.Entry());
    add_changed_callback(property.changed, d.Entry());
    // Each new Changed entry is called at once, alone, with the current value.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"C:0:1", "D:0:1"}));
    log.calls.clear();

    EXPECT_EQ(&property.set(5), &property.value);
    // B and A still read 1 because the value is stored between the two passes; C and D read 5.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"B:2:1", "A:2:1", "C:2:5", "D:2:5"}));
    EXPECT_EQ(a.seenOwner, &owner);
    EXPECT_EQ(d.seenOwner, &owner);
    EXPECT_EQ(property.changed.entries[0].owner, &owner) << "the list fills in the owner";
    EXPECT_EQ(property.get(), 5);

    log.calls.clear();
    property.set(5);
    EXPECT_TRUE(log.calls.empty()) << "an equal value calls nothing";
}

TEST_F(ObservableProperty, RemovalTakesEveryDuplicateByContextAndFunction)
{
    Subscriber a = Make("A"), b = Make("B");
    add_changing_callback(property.changing, a.Entry());
    add_changing_callback(property.changing, b.Entry());
    add_changing_callback(property.changing, a.Entry());
    property.set(2);
    // The list is A, B, A, and an entry added twice is called twice.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"A:2:1", "B:2:1", "A:2:1"}));

    // The owner field is not compared.
    remove_changing_callback(property.changing, {&a, &owner, &Subscriber::Callback});
    // Neither a missing entry nor the other list is touched.
    remove_changed_callback(property.changed, b.Entry());
    log.calls.clear();
    property.set(3);
    // One removal took both entries of A. B survived the removal aimed at the Changed list and
    // reads the old value 2.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"B:2:2"}));

    // Same context, other function: kept.
    add_changed_callback(property.changed, b.Entry());
    // The lambda is a different function with the same context, so the entry of B stays: both
    // parts must match.
    remove_changed_callback(property.changed, {&b, nullptr, [](void*, void*, CallbackCallReason) {}});
    EXPECT_EQ(property.changed.entries.size(), 1u);
}

TEST_F(ObservableProperty, ListsChangedDuringAPass)
{
    // A Changed entry appended by a Changed callback runs in the same pass;
    // a Changing entry appended by a Changing callback waits for the next.
    Subscriber first = Make("first"), late = Make("late"), early = Make("early"), next = Make("next");
    first.other = &late;
    first.action = [](Subscriber& self) {
        add_changed_callback(self.property->changed, self.other->Entry());
        // Makes the action run once, so the second set does not append the same entry again.
        self.action = nullptr;
    };
    early.other = &next;
    early.action = [](Subscriber& self) {
        add_changing_callback(self.property->changing, self.other->Entry());
        self.action = nullptr;
    };
    add_changing_callback(property.changing, early.Entry());
    add_changed_callback(property.changed, first.Entry());
    log.calls.clear();

    property.set(7);
    // Appending late calls it at once with reason 0, and then the running pass reaches it as a new
    // last entry with reason 2. The entry next is missing here, because the Changing pass moves
    // towards the front and it was appended behind.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"early:2:1", "first:2:7", "late:0:7", "late:2:7"}));

    log.calls.clear();
    property.set(8);
    // Now next is the last Changing entry, so it runs before early.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"next:2:7", "early:2:7", "first:2:8", "late:2:8"}));
}

TEST_F(ObservableProperty, ChangingCallbackThatEmptiesItsListReadsNothingPastTheEnd)
{
    Subscriber a = Make("A"), b = Make("B"), c = Make("C");
    c.action = [](Subscriber& self) {
        // C is last in the list and so runs first. When it returns, the entries of B and A are
        // gone, and the pass must notice that before it uses its next index. The new value is
        // stored all the same.
        self.property->changing.entries.clear();
        self.action = nullptr;
    };
    add_changing_callback(property.changing, a.Entry());
    add_changing_callback(property.changing, b.Entry());
    add_changing_callback(property.changing, c.Entry());
    property.set(4);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"C:2:1"}));
    EXPECT_EQ(property.get(), 4);
}

TEST(ObservablePropertyTypes, WideStringEqualityIsCaseSensitiveAndUtf8NullIsEmpty)
{
    Owner owner;
    observable_property<Owner, std::wstring> name(nullptr, &owner);
    int calls = 0;
    // Counts value changes only, so the call made on adding leaves the count at 0.
    add_changed_callback(name.changed, {&calls, nullptr, [](void* context, void*, CallbackCallReason reason) {
                                            if (reason == CallbackCallReason::ValueChange)
                                                ++*static_cast<int*>(context);
                                        }});
    // Null becomes an empty string, which equals the default value, so nothing is reported.
    name.set_from_utf8(static_cast<const char*>(nullptr));
    EXPECT_EQ(calls, 0);
    name.set(L"Speakers");
    name.set(L"Speakers");
    EXPECT_EQ(calls, 1);
    name.set(L"speakers");
    EXPECT_EQ(calls, 2);
    // The bytes C3 BC and C3 9F are the two non-ASCII letters. The literal is split because a
    // following "e" would be read as one more digit of the hex escape.
    name.set_from_utf8(std::string("Gr\xC3\xBC\xC3\x9F" "e"));
    EXPECT_EQ(name.get(), L"Gr\u00FC\u00DFe");
    // FF cannot occur in valid UTF-8; it becomes the replacement character and does not make the
    // call fail.
    name.set_from_utf8("bad \xFF");
    EXPECT_EQ(name.get(), L"bad \uFFFD");
    EXPECT_EQ(calls, 4);
}

TEST(ObservablePropertyTypes, BoolAndWideInitialValues)
{
    Owner owner;
    observable_property<Owner, bool> flag(nullptr, &owner, true);
    EXPECT_TRUE(flag.get());
    // Static, so that the lambda can use it without a capture and still convert to a plain
    // function pointer.
    static int initialised = 0;
    observable_property<Owner, std::wstring> text(
        [](observable_property<Owner, std::wstring>&) { ++initialised; }, &owner);
    EXPECT_EQ(initialised, 1);
    EXPECT_TRUE(text.get().empty());
    EXPECT_EQ(text.owner, &owner);
    EXPECT_EQ(text.changed.owner, &owner);
    EXPECT_EQ(text.changing.owner, &owner);
}

namespace {

// Starts at 1 for the variable itself and never deletes, so a test can keep it on the stack and
// read the count after all pointers are gone.
struct Counted {
    int refs = 1;
    void AddRef() { ++refs; }
    void Release() { --refs; }
};

}  // namespace

TEST(ObservablePropertyTypes, RefPtrHoldsItsOwnReference)
{
    Owner owner;
    Counted first, second;
    {
        observable_property<Owner, CRefPtr<Counted>> device(nullptr, &owner);
        // The temporary pointer's reference is passed on or dropped by the end of the statement,
        // which leaves 1 for the variable and 1 for the property.
        device.set(CRefPtr<Counted>::AddRefFrom(&first));
        EXPECT_EQ(first.refs, 2);
        {
            CRefPtr<Counted> copy = device.get();
            EXPECT_EQ(first.refs, 3) << "get() hands out a new reference";
        }
        device.set(CRefPtr<Counted>::AddRefFrom(&first));
        EXPECT_EQ(first.refs, 2) << "the same pointer is no change";

        device.set(CRefPtr<Counted>::AddRefFrom(&second));
        EXPECT_EQ(first.refs, 1);
        EXPECT_EQ(second.refs, 2);
        device.set(nullptr);
        EXPECT_EQ(second.refs, 1);
        // Leaves the property holding a reference, so that its destruction has something to
        // release.
        device.set(CRefPtr<Counted>::AddRefFrom(&second));
    }
    EXPECT_EQ(second.refs, 1) << "destruction releases the value";
}

namespace {

// A record of the engine configuration's shape: byte size first, 524 bytes.
struct SizedRecord {
    // The number of bytes that take part in a comparison, counted from the start of the record and
    // including this field.
    uint32_t size;
    uint32_t count;
    uint32_t reserved;
    uint32_t pairs[128];
};
static_assert(sizeof(SizedRecord) == 524);

}  // namespace

// Must come before the first use of a property of this type, or the general comparison would
// already have been instantiated.
template <>
struct observable_property_equal<SizedRecord> : size_prefixed_record_equal<SizedRecord> {};

TEST(ObservablePropertyTypes, SizePrefixedRecordComparesOnlyItsCountedBytes)
{
    auto make = [](uint32_t size) {
        SizedRecord r;
        // Clears every byte, so two records differ only where a case changes them below.
        std::memset(&r, 0, sizeof(r));
        r.size = size;
        return r;
    };
    struct Case {
        const char* what;
        SizedRecord a;
        SizedRecord b;
        bool equal;
    };
    Case cases[] = {
        {"identical", make(20), make(20), true},
        {"beyond the size", make(20), make(20), true},
        {"inside the size", make(20), make(20), false},
        {"other size", make(20), make(28), false},
        {"size past the record", make(4000), make(4000), true},
        {"last byte, size past the record", make(4000), make(4000), false},
        {"size below the field", make(2), make(2), true},
    };
    // A size of 20 covers the 12 header bytes and pairs[0] and pairs[1]. pairs[2] starts at offset
    // 20, just outside, while the next case changes pairs[1], just inside.
    cases[1].b.pairs[2] = 9;
    cases[2].b.pairs[1] = 9;
    // The size 4000 is limited to the real 524 bytes, and this element fills the last four of
    // them, so the difference must be found.
    cases[5].b.pairs[127] = 1;
    // With a size of 2, less than the size field itself, a different count at offset 4 is not
    // looked at.
    cases[6].b.count = 5;
    for (const auto& c : cases)
        EXPECT_EQ(observable_property_equal<SizedRecord>::equal(c.a, c.b), c.equal) << c.what;

    // An equal record is neither reported nor copied.
    Owner owner;
    observable_property<Owner, SizedRecord> engine(nullptr, &owner, make(20));
    int calls = 0;
    // Needs no check of the reason, because joining the Changing list calls nothing.
    add_changing_callback(engine.changing, {&calls, nullptr, [](void* context, void*, CallbackCallReason) {
                                                ++*static_cast<int*>(context);
                                            }});
    engine.set(cases[1].b);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(engine.value.pairs[2], 0u);
    engine.set(cases[2].b);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(engine.value.pairs[1], 9u);
}

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>

TEST(ObservablePropertyWindowsTypes, GuidHandleAndComPointer)
{
    Owner owner;
    // Runs on through all the properties below, so each expected number includes the changes
    // before it.
    int changes = 0;
    const property_callback counter = {&changes, nullptr, [](void* context, void*, CallbackCallReason reason) {
                                           if (reason == CallbackCallReason::ValueChange)
                                               ++*static_cast<int*>(context);
                                       }};

    const GUID a = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    GUID lastByte = a;
    // Differs in one bit of the final byte, which shows that the whole GUID is compared.
    lastByte.Data4[7] ^= 1;
    observable_property<Owner, GUID> id(nullptr, &owner, a);
    add_changed_callback(id.changed, counter);
    id.set(a);
    EXPECT_EQ(changes, 0);
    id.set(lastByte);
    EXPECT_EQ(changes, 1);

    observable_property<Owner, HKEY> key(nullptr, &owner, nullptr);
    add_changed_callback(key.changed, counter);
    key.set(HKEY_LOCAL_MACHINE);
    key.set(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(changes, 2);

    CRefPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), S_OK);
    auto refs = [&] {
        // Release returns the count that remains, so adding one reference first yields the current
        // count without changing it.
        stream->AddRef();
        return stream->Release();
    };
    {
        observable_property<Owner, CRefPtr<IStream>> store(nullptr, &owner);
        add_changed_callback(store.changed, counter);
        store.set(stream);
        EXPECT_EQ(refs(), 2u);
        store.set(stream);
        EXPECT_EQ(changes, 3);
        store.set(nullptr);
        EXPECT_EQ(refs(), 1u);
        // The fifth change in total. The property holds the stream again when the block ends, and
        // the count of 1 after it shows the release.
        store.set(stream);
    }
    EXPECT_EQ(refs(), 1u);

    observable_property<Owner, unsigned __int64> version(nullptr, &owner, 0);
    add_changed_callback(version.changed, counter);
    // Uses bits above the lower 32, so a value cut to 32 bits would not compare equal.
    version.set(0x0001000200030004ull);
    EXPECT_EQ(version.get(), 0x0001000200030004ull);
    EXPECT_EQ(changes, 6);
}
#endif
