// Endpoint-wide parameters mirrored into the properties of Wine's render
// endpoint: its real property store, which round-trips VT_UI4 and VT_LPWSTR
// (and refuses VT_BOOL), and which another process reads at once.
#include "store/APOPresetFileBase.h"
#include "store/MirroredEndpointParams.h"
#include "store/ModuleVersions.h"

#include "tests/store/RegistryValues.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EndpointSeed.h"
#include "tests/support/TempRegistryKey.h"
#include "tests/support/TestRole.h"
#include "tests/support/TraceCapture.h"

#include <gtest/gtest.h>
#include <propvarutil.h>

#include <optional>
#include <string>
#include <vector>

namespace {
// What an endpoint property holds: nothing, a VT_UI4 or a VT_LPWSTR.
struct Property {
    // number and text keep their defaults unless vt is their type, so two values can be compared
    // field by field.
    VARTYPE vt = VT_EMPTY;
    ULONG number = 0;
    std::wstring text;

    static Property None() { return {}; }
    static Property UInt(ULONG value) { return {VT_UI4, value, {}}; }
    static Property Text(const wchar_t* value) { return {VT_LPWSTR, 0, value}; }
    bool operator==(const Property& other) const
    {
        // The type counts as well as the content: None() and UInt(0) both hold number 0 but are
        // not equal.
        return vt == other.vt && number == other.number && text == other.text;
    }
};

// GoogleTest finds this operator through the namespace of Property and uses it in failure
// messages. The text itself is left out, because a narrow stream has no output for a std::wstring.
std::ostream& operator<<(std::ostream& out, const Property& p)
{
    if (p.vt == VT_UI4)
        return out << "VT_UI4 " << p.number;
    if (p.vt == VT_LPWSTR)
        return out << "VT_LPWSTR";
    return out << "vt " << p.vt;
}

// Wine keeps an endpoint's properties as registry values named
// "{fmtid},pid": deleting one is how a property goes away.
std::wstring PropertiesKeyOf(const std::wstring& endpointID)
{
    // An endpoint ID has the form {0.0.0.00000000}.{guid}, and the key is named by the last part
    // alone. An ID without a brace would make substr throw.
    const size_t guid = endpointID.rfind(L'{');
    return L"Software\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render\\" + endpointID.substr(guid) +
           L"\\Properties";
}

// The real store behind a counter of writes, which can also refuse them.
class CountingStore final : public IPropertyStore {
public:
    // Keeps a plain pointer without a reference, so the owner of the real store has to outlive
    // this object.
    explicit CountingStore(IPropertyStore* real) : real(real) {}
    int writes = 0;
    HRESULT writeFailure = S_OK;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        // Hands out the object without calling AddRef, which is enough here because the reference
        // counts are constants.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPropertyStore)) {
            *object = static_cast<IPropertyStore*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Constant counts mean that the object never deletes itself. It is a member of the fixture,
    // and its lifetime ends there whatever references were taken.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override { return real->GetCount(count); }
    HRESULT STDMETHODCALLTYPE GetAt(DWORD index, PROPERTYKEY* key) override { return real->GetAt(index, key); }
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override
    {
        return real->GetValue(key, value);
    }
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) override
    {
        // Counted before the refusal, so a write that fails through writeFailure still counts as
        // an attempt.
        ++writes;
        return FAILED(writeFailure) ? writeFailure : real->SetValue(key, value);
    }
    // The library never commits; a commit would show here as a failure.
    HRESULT STDMETHODCALLTYPE Commit() override
    {
        ADD_FAILURE() << "Commit";
        return E_NOTIMPL;
    }

private:
    IPropertyStore* real;
};

// Prepares and reads the endpoint's properties past the CountingStore, so a test's own setup does
// not appear in the write count. Callers must check Ok() before they use Get, which needs an open
// store.
class EndpointProperties {
public:
    EndpointProperties()
    {
        // Without a usable seed the store stays null, and Ok() reports it.
        if (seed.Ok())
            seed.Device()->OpenPropertyStore(STGM_READWRITE, &store);
    }
    ~EndpointProperties()
    {
        // The body of the destructor runs before the members are destroyed, so the property store
        // is released while the seed still exists.
        if (store)
            store->Release();
    }
    bool Ok() const { return store != nullptr; }
    IPropertyStore* Store() const { return store; }

    // Any type other than VT_UI4 and VT_LPWSTR removes the property. The ASSERT macros leave only
    // this helper on failure; the calling test goes on.
    void Set(const PROPERTYKEY& key, const Property& p)
    {
        if (p.vt == VT_UI4) {
            ASSERT_TRUE(seed.SetUInt32(key, p.number));
        } else if (p.vt == VT_LPWSTR) {
            ASSERT_TRUE(seed.SetString(key, p.text));
        } else {
            HKEY properties = nullptr;
            // The 64-bit view is asked for explicitly, so that a 32-bit build opens the same key.
            ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, PropertiesKeyOf(seed.Id()).c_str(), 0,
                                    KEY_SET_VALUE | KEY_WOW64_64KEY, &properties),
                      ERROR_SUCCESS);
            wchar_t name[64];
            // The format ID is fixed and only pid comes from the key, so removal works just for
            // properties of this one format ID.
            swprintf(name, 64, L"{A1784D91-5E58-49C4-A5FC-A33DC8B66A18},%lu", key.pid);
            // The result is not checked, so removing a property that is already absent does not
            // fail the test.
            RegDeleteValueW(properties, name);
            RegCloseKey(properties);
        }
    }
    // A failed read leaves VT_EMPTY, which compares equal to None(). An absent property and an
    // unreadable one thus look alike.
    Property Get(const PROPERTYKEY& key) const
    {
        PROPVARIANT value;
        PropVariantInit(&value);
        Property p;
        if (SUCCEEDED(store->GetValue(key, &value))) {
            p.vt = value.vt;
            if (value.vt == VT_UI4)
                p.number = value.ulVal;
            else if (value.vt == VT_LPWSTR)
                p.text = value.pwszVal;
        }
        // Frees the string that GetValue returned; p.text already holds its own copy.
        PropVariantClear(&value);
        return p;
    }

private:
    EndpointSeed seed;
    IPropertyStore* store = nullptr;
};

// An "EFX" store over a registry key of the test's own and the endpoint's
// real property store, behind a write counter.
class Mapping : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(endpoint.Ok());
        // First: the store's identity handlers take the root key from the
        // device's properties.
        store->DevicePropertyStore.set(CRefPtr<IPropertyStore>::AddRefFrom(&counting));
        store->UseRoot(temp.Key());
        store->ParamRegKeyName.set(L"P");
        store->APOTypeStr.set(L"EFX");
        // Whatever the setters above have written is dropped from the count, so tests start from
        // zero.
        counting.writes = 0;
    }
    void TearDown() override { store->DevicePropertyStore.set(nullptr); }

    void Store(int32_t paramId, const std::vector<uint8_t>& bytes)
    {
        // The parameter ID in decimal is the name of the value: -35 becomes "-35" under
        // "P\-1\Data".
        ASSERT_TRUE(temp.SetBinary(L"P\\-1\\Data", std::to_wstring(paramId), bytes.data(),
                                   static_cast<DWORD>(bytes.size())));
    }

    TempRegistryKey temp;
    // Must be declared before counting, which takes its pointer during construction, and the store
    // must come last so that it is destroyed first. If the endpoint could not be opened, counting
    // holds null and SetUp stops the test.
    EndpointProperties endpoint;
    CountingStore counting{endpoint.Store()};
    CRefPtr<TestStore> store = MakeTestStore();
};

using Bytes = std::vector<uint8_t>;
}  // namespace

TEST_F(Mapping, ParametersReachTheirPropertiesAsVtUi4)
{
    // Defaults are passed by pointer, so a default of 0 differs from no default at all. With none
    // and no readable record, the property stays as it was.
    const uint32_t zero = 0, five = 5, nine = 9;
    const struct {
        int32_t paramId;
        bool isSwitch;
        std::optional<Bytes> stored;
        const uint32_t* defaultValue;
        Property prior;
        Property expected;
        // written and result are independent. A default can be written while the method returns
        // false, and an equal value returns true without a write.
        bool written;
        bool result;
    } cases[] = {
        // Switches compare as on or off and are mirrored as 0 or 1.
        {-35, true, Bytes{2}, nullptr, Property::UInt(0), Property::UInt(1), true, true},
        {-35, true, Bytes{2}, nullptr, Property::UInt(1), Property::UInt(1), false, true},
        {-35, true, Bytes{0}, nullptr, Property::UInt(7), Property::UInt(0), true, true},
        {-35, true, Bytes{0}, nullptr, Property::UInt(0), Property::UInt(0), false, true},
        {-38, true, Bytes{1}, nullptr, Property::Text(L"on"), Property::UInt(1), true, true},
        {-36, true, Bytes{1}, nullptr, Property::None(), Property::UInt(1), true, true},
        // A missing value takes the default, which reports false.
        {-34, true, std::nullopt, &zero, Property::UInt(1), Property::UInt(0), true, false},
        {-34, true, std::nullopt, &five, Property::UInt(0), Property::UInt(1), true, false},
        {-34, true, std::nullopt, nullptr, Property::UInt(3), Property::UInt(3), false, false},
        // A record of another size does not read.
        {-37, true, Bytes{1, 0, 0, 0}, nullptr, Property::UInt(0), Property::UInt(0), false, false},
        // Unsigned values are mirrored as they are.
        {-40, false, Bytes{4, 3, 2, 1}, nullptr, Property::UInt(0), Property::UInt(0x01020304), true, true},
        {-40, false, Bytes{5, 0, 0, 0}, nullptr, Property::UInt(5), Property::UInt(5), false, true},
        {-40, false, Bytes{5}, &nine, Property::UInt(0), Property::UInt(9), true, false},
        {-40, false, std::nullopt, &five, Property::None(), Property::UInt(5), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "param " << c.paramId << ", prior " << c.prior);
        const MirroredEndpointParam* param = FindMirroredEndpointParam(-1, c.paramId);
        // Stops the test before param->key is used, should the table not know the parameter.
        ASSERT_NE(param, nullptr);
        // Several cases share a parameter ID. Without this, a case with nothing stored would read
        // the record of the case before it.
        RegDeleteKeyValueW(temp.Key(), L"P\\-1\\Data", std::to_wstring(c.paramId).c_str());
        if (c.stored)
            Store(c.paramId, *c.stored);
        endpoint.Set(*param->key, c.prior);
        counting.writes = 0;

        // Bytes {4, 3, 2, 1} are read with the lowest byte first and give 0x01020304. A switch
        // with a default of 5 gives 1, because switches are reduced to on or off.
        const bool result = c.isSwitch ? store->BoolParamToDeviceProp(-1, c.paramId, param->key, c.defaultValue)
                                       : store->UIntParamToDeviceProp(-1, c.paramId, param->key, c.defaultValue);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(endpoint.Get(*param->key), c.expected);
        // An equal property must cost no write at all, so the count is checked besides the value.
        EXPECT_EQ(counting.writes, c.written ? 1 : 0);
    }
}

TEST_F(Mapping, ADefaultAndAFailedWriteAreTracedInTheCopysScope)
{
    TraceCapture trace(store->GetTraceTarget());
    const uint32_t zero = 0;
    // With the record gone, the method has to use the default, which is what it traces.
    RegDeleteKeyValueW(temp.Key(), L"P\\-1\\Data", L"-34");
    EXPECT_FALSE(store->BoolParamToDeviceProp(-1, -34, &PKEY_ZVAPO_HasAutoPreset, &zero));
    std::wstring text = trace.TakeText();
    EXPECT_NE(text.find(L"BoolParamToDeviceProp"), std::wstring::npos) << text;
    EXPECT_NE(text.find(L"Failed to retreive value for boolean paramId = -34, use default value 0\n"),
              std::wstring::npos)
        << text;

    Store(-40, {1, 0, 0, 0});
    // The property must differ from the stored 1, otherwise the copy would skip the write and
    // never meet the failure.
    endpoint.Set(PKEY_ZVAPO_UserParam26, Property::UInt(0));
    counting.writeFailure = E_ACCESSDENIED;
    EXPECT_FALSE(store->UIntParamToDeviceProp(-1, -40, &PKEY_ZVAPO_UserParam26, nullptr));
    text = trace.TakeText();
    EXPECT_NE(text.find(L"UIntParamToDeviceProp"), std::wstring::npos) << text;
    // The number is E_ACCESSDENIED, 0x80070005, as a signed decimal.
    EXPECT_NE(text.find(L"Failed to set device property value with error code -2147024891\n"), std::wstring::npos)
        << text;
    EXPECT_NE(text.find(L"Key = {{A1784D91-5E58-49C4-A5FC-A33DC8B66A18}, 20}\n"), std::wstring::npos) << text;

    // Without a property store nothing can be copied.
    counting.writeFailure = S_OK;
    store->DevicePropertyStore.set(nullptr);
    EXPECT_FALSE(store->UIntParamToDeviceProp(-1, -40, &PKEY_ZVAPO_UserParam26, nullptr));
    EXPECT_NE(trace.TakeText().find(L"Failed to set device property value with error code -2147467261\n"),
              std::wstring::npos);
}

TEST_F(Mapping, ARefreshCopiesAllSixOfAnEfxStoreWithMissingOnesAsZero)
{
    // 77 is a marker that no stored value or default here would produce, so a property still at 77
    // was not written.
    for (const MirroredEndpointParam& param : kMirroredEndpointParams)
        endpoint.Set(*param.key, Property::UInt(77));
    // Removes the records of all six, so that the three not stored again below are missing for
    // certain.
    RegDeleteTreeW(temp.Key(), L"P");
    Store(-35, {1});
    Store(-40, {20, 0, 0, 0});
    Store(-38, {3});

    store->UpdateDeviceProperties();
    // 77 is "on" already for the switches that are on.
    EXPECT_EQ(endpoint.Get(PKEY_ZVAPO_EnableAutoPreset), Property::UInt(77));
    EXPECT_EQ(endpoint.Get(PKEY_ZVAPO_HasEarCal), Property::UInt(77));
    EXPECT_EQ(endpoint.Get(PKEY_ZVAPO_UserParam26), Property::UInt(20));
    // The refresh supplies 0 for a missing record. A direct call without a default would have left
    // 77 in place.
    for (const PROPERTYKEY* missing :
         {&PKEY_ZVAPO_HasAutoPreset, &PKEY_ZVAPO_EndpointHasEarCal, &PKEY_ZVAPO_EndpointHasAutoPreset})
        EXPECT_EQ(endpoint.Get(*missing), Property::UInt(0)) << missing->pid;
}

TEST_F(Mapping, OtherApoTypesAndMirroringOffTouchNoProperty)
{
    Store(-35, {1});
    Store(-40, {20, 0, 0, 0});
    for (const MirroredEndpointParam& param : kMirroredEndpointParams)
        endpoint.Set(*param.key, Property::UInt(77));
    counting.writes = 0;

    store->APOTypeStr.set(L"SFX");
    store->UpdateDeviceProperties();
    EXPECT_EQ(counting.writes, 0);

    // Back to the type that does mirror, so that the flag alone has to stop the copies that
    // follow.
    store->APOTypeStr.set(L"EFX");
    store->DisableDevicePropertySync = 1;
    store->UpdateDeviceProperties();
    EXPECT_FALSE(store->BoolParamToDeviceProp(-1, -35, &PKEY_ZVAPO_EnableAutoPreset, nullptr));
    EXPECT_FALSE(store->UIntParamToDeviceProp(-1, -40, &PKEY_ZVAPO_UserParam26, nullptr));
    uint64_t time = 0;
    const uint8_t on = 1;
    // The parameter itself is still stored and the call succeeds; the flag holds back only the
    // copy to the property.
    EXPECT_TRUE(store->SetParameterAtKey(store->RootRegKeyHandle.value, L"P", -1, -35, -1, &on, 1, nullptr, nullptr,
                                         false, &time, PackModuleVersion(2, 0, 9, 12), false));
    EXPECT_EQ(counting.writes, 0);
    EXPECT_EQ(endpoint.Get(PKEY_ZVAPO_EnableAutoPreset), Property::UInt(77));
}

TEST_F(Mapping, AWriteOfAMirroredParameterUpdatesItsPropertyAndNoOther)
{
    // Starts from off, so that mirroring the switch as on takes exactly one write.
    endpoint.Set(PKEY_ZVAPO_EnableAutoPreset, Property::UInt(0));
    const uint8_t on = 1;
    const auto write = [&](int32_t component, int32_t param) {
        return store->SetParameterAtKey(store->RootRegKeyHandle.value, L"P", component, param, -1, &on, 1, nullptr,
                                        nullptr, false, nullptr, PackModuleVersion(2, 0, 9, 12), false);
    };
    ASSERT_TRUE(write(-1, -35));
    EXPECT_EQ(endpoint.Get(PKEY_ZVAPO_EnableAutoPreset), Property::UInt(1));
    EXPECT_EQ(counting.writes, 1);
    // -39 has no property, and only component -1 is endpoint-wide.
    ASSERT_TRUE(write(-1, -39));
    // The same parameter ID under component 0 is stored as well, but the count stays at 1 because
    // the lookup takes both IDs.
    ASSERT_TRUE(write(0, -35));
    EXPECT_EQ(counting.writes, 1);

    // Every address the table does not name does nothing.
    store->UpdateDevicePropertyOfParam(-1, -33);
    store->UpdateDevicePropertyOfParam(2, -40);
    EXPECT_EQ(counting.writes, 1);
}

TEST_F(Mapping, PropertiesComeBackIntoTheirParametersAsVtUi4Only)
{
    // A default of 1 goes with every case. Where the property is a string or absent, the record
    // still stays as it was, so the default does not replace a property of another type.
    const uint32_t one = 1;
    const struct {
        int32_t componentId;
        int32_t paramId;
        bool isSwitch;
        std::optional<Bytes> stored;
        Property property;
        // The record after the call, where nullopt means that none may exist. 0x0A0B0C0D is stored
        // lowest byte first, as 0D 0C 0B 0A.
        std::optional<Bytes> expected;
    } cases[] = {
        {-1, -34, true, std::nullopt, Property::UInt(1), Bytes{1}},
        {-1, -36, true, Bytes{0}, Property::UInt(5), Bytes{1}},
        {-1, -37, true, Bytes{1}, Property::UInt(0), Bytes{0}},
        // Already on, or of another type: nothing is written.
        {-1, -38, true, Bytes{2}, Property::UInt(9), Bytes{2}},
        {-1, -38, true, Bytes{0}, Property::Text(L"1"), Bytes{0}},
        {-1, -34, true, std::nullopt, Property::None(), std::nullopt},
        // Unsigned values are copied as they are, into any parameter.
        {3, 7, false, Bytes{1, 0, 0, 0}, Property::UInt(0x0A0B0C0D), Bytes{0x0D, 0x0C, 0x0B, 0x0A}},
        {3, 7, false, Bytes{4, 0, 0, 0}, Property::UInt(4), Bytes{4, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "param " << c.componentId << "/" << c.paramId << ", " << c.property);
        const std::wstring data = L"P\\" + std::to_wstring(c.componentId) + L"\\Data";
        const std::wstring name = std::to_wstring(c.paramId);
        // Parameters repeat between cases, and a record left over from an earlier one would hide a
        // value that was not written.
        RegDeleteKeyValueW(temp.Key(), data.c_str(), name.c_str());
        if (c.stored) {
            ASSERT_TRUE(temp.SetBinary(data, name, c.stored->data(), static_cast<DWORD>(c.stored->size())));
        }
        // One property serves as the source of every case, since the methods take the property and
        // the parameter as separate arguments.
        endpoint.Set(PKEY_ZVAPO_HasEarCal, c.property);

        const bool result =
            c.isSwitch ? store->DevicePropToBoolParam(&PKEY_ZVAPO_HasEarCal, c.componentId, c.paramId,
                                                      ZVAPOCOMAPI_ParamScope_ContentType, &one)
                       : store->DevicePropToUIntParam(&PKEY_ZVAPO_HasEarCal, c.componentId, c.paramId,
                                                      ZVAPOCOMAPI_ParamScope_ContentType, &one);
        // Having nothing to write also counts as success, so the result alone does not show
        // whether the record changed.
        EXPECT_TRUE(result);
        const std::optional<RawValue> now = ReadRaw(temp.Key(), data, name);
        ASSERT_EQ(now.has_value(), c.expected.has_value());
        if (now) {
            EXPECT_EQ(now->bytes, *c.expected);
        }
    }
}

TEST_F(Mapping, AnUnreadablePropertyStandsForTheDefaultAndAFailedWriteIsTraced)
{
    store->DevicePropertyStore.set(nullptr);
    // Any value but 0 stands for on, so a default of 7 ends up as the byte 1.
    const uint32_t on = 7;
    RegDeleteTreeW(temp.Key(), L"P");
    // With neither a property nor a default there is nothing to copy. The call still returns true
    // and creates no record.
    EXPECT_TRUE(store->DevicePropToBoolParam(&PKEY_ZVAPO_HasEarCal, -1, -38, ZVAPOCOMAPI_ParamScope_ContentType,
                                             nullptr));
    EXPECT_FALSE(ReadRaw(temp.Key(), L"P\\-1\\Data", L"-38"));
    EXPECT_TRUE(
        store->DevicePropToBoolParam(&PKEY_ZVAPO_HasEarCal, -1, -38, ZVAPOCOMAPI_ParamScope_ContentType, &on));
    const std::optional<RawValue> written = ReadRaw(temp.Key(), L"P\\-1\\Data", L"-38");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->bytes, Bytes{1});

    // A volatile component key refuses the lasting "Data" key of a record.
    HKEY component = nullptr;
    // Windows does not allow a lasting subkey beneath a volatile key, so creating "P\3\Data" fails
    // and the record cannot be written.
    ASSERT_EQ(RegCreateKeyExW(temp.Key(), L"P\\3", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                              nullptr, &component, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(component);
    TraceCapture trace(store->GetTraceTarget());
    EXPECT_FALSE(
        store->DevicePropToUIntParam(&PKEY_ZVAPO_HasEarCal, 3, 9, ZVAPOCOMAPI_ParamScope_ContentType, &on));
    const std::wstring text = trace.TakeText();
    EXPECT_NE(text.find(L"DevicePropToUIntParam"), std::wstring::npos) << text;
    EXPECT_NE(text.find(L"Failed to set property value with compId 3, paramId 9\n"), std::wstring::npos) << text;

    store->DisableDevicePropertySync = 1;
    // The same arguments returned true above, so the false here is due to the flag.
    EXPECT_FALSE(
        store->DevicePropToBoolParam(&PKEY_ZVAPO_HasEarCal, -1, -38, ZVAPOCOMAPI_ParamScope_ContentType, &on));
}

// args: event names "ready", "exit".
ZV_TEST_ROLE(mirror_auto_preset)
{
    NamedEvent ready(args.at(0)), exit(args.at(1));
    EndpointProperties endpoint;
    // The exit code reaches the parent, which expects 0 from its Wait.
    if (!endpoint.Ok())
        return 1;
    TempRegistryKey temp;
    CRefPtr<TestStore> store = MakeTestStore();
    // The real property store is set directly, without a counter, because the parent looks only at
    // the resulting values.
    store->DevicePropertyStore.set(CRefPtr<IPropertyStore>::AddRefFrom(endpoint.Store()));
    store->UseRoot(temp.Key());
    store->ParamRegKeyName.set(L"P");
    store->APOTypeStr.set(L"EFX");
    const uint8_t on = 1;
    const uint8_t forty[] = {40, 0, 0, 0};
    temp.SetBinary(L"P\\-1\\Data", L"-35", &on, 1);
    temp.SetBinary(L"P\\-1\\Data", L"-40", forty, 4);
    store->UpdateDeviceProperties();
    // Signalled only after the refresh has returned, so the parent does not read the properties
    // too early.
    ready.Set();
    // Keeps this process alive while the parent reads, so the values cannot have appeared merely
    // because the process ended.
    exit.Wait();
    store->DevicePropertyStore.set(nullptr);
    return 0;
}

TEST(MappingAcrossProcesses, AnotherProcessReadsTheMirroredValuesAtOnce)
{
    EndpointProperties endpoint;
    ASSERT_TRUE(endpoint.Ok());
    // Both properties start at 0, so the 1 and the 40 expected below must come from the child.
    endpoint.Set(PKEY_ZVAPO_EnableAutoPreset, Property::UInt(0));
    endpoint.Set(PKEY_ZVAPO_UserParam26, Property::UInt(0));

    // Fresh names for each run keep the events of tests running side by side apart.
    const std::wstring readyName = UniqueName(), exitName = UniqueName();
    NamedEvent ready(readyName), exit(exitName);
    ChildProcess child;
    ASSERT_TRUE(child.Start(L"mirror_auto_preset", {readyName, exitName}));
    ASSERT_TRUE(ready.Wait());
    // The mirroring process still runs: the values are in the endpoint's store.
    EXPECT_EQ(endpoint.Get(PKEY_ZVAPO_EnableAutoPreset), Property::UInt(1));
    EXPECT_EQ(endpoint.Get(PKEY_ZVAPO_UserParam26), Property::UInt(40));
    // The child waits for this event, so it has to be set before Wait can see the child end.
    exit.Set();
    EXPECT_EQ(child.Wait(), 0);
}
