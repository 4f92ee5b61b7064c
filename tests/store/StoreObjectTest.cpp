// The store object: its identity, initial state, first handlers, locks,
// receiver and what it cleans up when it goes.
#include "store/APOPresetFileBase.h"
#include "store/ModuleVersions.h"

#include "tests/store/RegistryValues.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/NamedMutexOpens.h"
#include "tests/support/TempRegistryKey.h"
#include "tests/support/TraceCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwctype>
#include <memory>
#include <string>

namespace {

// Follows a store object from construction to release and checks what it shows outside: property
// values, registered handlers, trace lines, its named mutex and the registry. Tests create a
// store, set its public properties or hand it queued parameter records, and watch the handlers
// that run. Where cleanup matters they assign null to the store pointer, which drops the last
// reference and runs the destructor, and then look at what remains. Anything needed after that
// point, such as a receiver, a handle or a trace capture, has to be obtained before the release.
CUpdateParamsFromRegistry::ParamRecord Delivered(int32_t componentID, int32_t paramID, std::vector<uint8_t> bytes)
{
    CUpdateParamsFromRegistry::ParamRecord record;
    record.componentID = componentID;
    record.paramID = paramID;
    record.size = static_cast<uint32_t>(bytes.size());
    // Empty input leaves the data pointer unset and the size 0, which gives a record that names a
    // parameter but carries no value.
    if (!bytes.empty()) {
        // The record shares ownership of its own copy, so the bytes outlive this function's
        // argument. The array form of shared_ptr frees them with delete[].
        std::shared_ptr<uint8_t[]> data(new uint8_t[bytes.size()]);
        std::memcpy(data.get(), bytes.data(), bytes.size());
        record.data = data;
    }
    record.priorityKey = 0x7FFFFFFF - 200;
    return record;
}

// Counts the calls a value change makes to one callback.
struct HandlerCounter {
    static void Count(void* context, void*, CallbackCallReason reason)
    {
        // Callbacks are also told the reason for the call; other reasons are not counted, so the
        // total equals the number of value changes.
        if (reason == CallbackCallReason::ValueChange)
            ++static_cast<HandlerCounter*>(context)->calls;
    }
    int calls = 0;
};

}  // namespace

TEST(StoreObject, StartsWithEveryPropertyAtItsInitialValue)
{
    const CRefPtr<TestStore> store = MakeTestStore();
    EXPECT_EQ(store->GetTypeID(), 1u);
    EXPECT_EQ(store->Status.value, 0);
    EXPECT_FALSE(store->ForceBypassAll.value);
    EXPECT_FALSE(store->EngineLocked.value);
    EXPECT_EQ(store->RootRegKeyHandle.value, nullptr);
    EXPECT_FALSE(store->MMDevice.value);
    EXPECT_FALSE(store->AudioClient.value);
    EXPECT_FALSE(store->DevicePropertyStore.value);
    EXPECT_FALSE(store->EndpointVolume.value);
    EXPECT_EQ(store->EndpointIndex.value, -1);
    // The properties share one type, so they can be checked through a list of pointers. A new name
    // property of the store belongs in this list.
    for (const auto* name : {&store->IOConfigName, &store->OverrideAPOTypeRegKeyName, &store->APOTypeRegKeyName,
                             &store->OverrideEndpointGUIDRegKeyName, &store->EndpointGUIDStrRegKeyName,
                             &store->PresetZipPath, &store->PresetFilePath, &store->PresetZipEntryName,
                             &store->IOConfigRegKeyName, &store->UserProfileRegKeyName, &store->ParamRegKeyName,
                             &store->OverrideParamRegKeyName, &store->PresetSwitchMutingRegKeyName,
                             &store->EndpointGUIDStr, &store->APOTypeStr, &store->EngineShortName,
                             &store->DetectedContentTypeName, &store->PresetDir, &store->HardwareID,
                             &store->DeviceID, &store->SSID})
        EXPECT_TRUE(name->value.empty());
    EXPECT_TRUE(store->EndpointGUID.value == GUID{});
    const _ZVAPOCOMAPI_EngineConfig zero{};
    EXPECT_EQ(std::memcmp(&store->EngineConfig.value, &zero, sizeof(zero)), 0);
    // In the lists each name ends with a newline, the last one included, while the selected name
    // beside it carries none.
    EXPECT_EQ(store->UserProfileNames.value, L"GlobalProfile\n");
    EXPECT_EQ(store->UserProfileName.value, L"GlobalProfile");
    EXPECT_EQ(store->ContentTypeNames.value, L"AnyContent\nVoice\nMovie\nGame\nOff\n");
    EXPECT_EQ(store->ContentTypeName.value, L"AnyContent");
    EXPECT_FALSE(store->EnableAutoPreset.value);
    EXPECT_EQ(store->IsSupported.value, 0);
    // The combined text starts as "0" although the endpoint index itself starts at -1, so one
    // can't be derived from the other at this point.
    EXPECT_EQ(store->DeviceIDAndEndpointIndex.value, L"0") << "not empty";
    EXPECT_EQ(store->APOModuleVersion.value, 0u);

    const PROPERTYKEY noKey{};
    EXPECT_EQ(std::memcmp(&store->ContentTypePropertyKey, &noKey, sizeof(noKey)), 0);
    EXPECT_EQ(std::memcmp(&store->DetectedContentTypePropertyKey, &noKey, sizeof(noKey)), 0);
    EXPECT_EQ(store->LoadedPresetVersion, 0u);
    for (uint32_t word : store->LoadedPresetHash)
        EXPECT_EQ(word, 0u);
    // The bitwise OR of the five fields is 0 only when every one of them is 0, so one check covers
    // a whole row.
    for (const auto& row : store->UserParamInfos)
        EXPECT_EQ(row.userParamId | row.componentId | row.paramId | row.scope | row.category, 0);
    EXPECT_TRUE(store->UserParamIndex.empty());
    EXPECT_EQ(store->DisableDevicePropertySync, 0u);
    EXPECT_EQ(store->PollingOption, 0u);
    EXPECT_EQ(store->HardwareOnly, 0u);
}

TEST(StoreObject, OwnsAFreshSourceIDWhoseMutexLivesWithIt)
{
    CRefPtr<TestStore> store = MakeTestStore();
    const CRefPtr<TestStore> other = MakeTestStore();
    const std::wstring text = store->GetSourceIDText();
    // 32 hex digits, 4 hyphens and 2 braces make 38 characters.
    ASSERT_EQ(text.size(), 38u);
    EXPECT_EQ(text.front(), L'{');
    EXPECT_EQ(text.back(), L'}');
    for (wchar_t c : text)
        EXPECT_FALSE(std::iswlower(c)) << "upper case, as the registry writes GUIDs";
    EXPECT_EQ(text, CAPOPresetFileBase::GUIDToString(store->GetSourceID()));
    EXPECT_NE(text, other->GetSourceIDText());

    // The mutex is what tells others that the source is alive: its name is the id text in the
    // Global namespace, so it can be opened from other sessions too.
    EXPECT_TRUE(NamedMutexOpens(L"Global\\" + text));
    EXPECT_TRUE(CParamSourceIDBase::IsSourceAlive(text));
    // This is the last reference, so the store is destroyed here and its mutex handle closed.
    // Windows removes a named object together with its last handle, so the name is gone at once.
    store = nullptr;
    EXPECT_FALSE(NamedMutexOpens(L"Global\\" + text));
    EXPECT_FALSE(CParamSourceIDBase::IsSourceAlive(text));
    EXPECT_FALSE(CParamSourceIDBase::IsSourceAlive(L"")) << "an empty id names no source";
}

TEST(StoreObject, OnlyANameThatIsNotFoundMeansASourceIsGone)
{
    // Wine grants every access an empty access list would deny, so another
    // refusal stands in for access denied: the name held by an event.
    const std::wstring name = UniqueName();
    // Events and mutexes share one namespace, so opening this name as a mutex fails because the
    // type is wrong, not because the name is missing.
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, (L"Global\\" + name).c_str());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, (L"Global\\" + name).c_str()), nullptr);
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // Any error other than "not found" counts as alive: a source that can't be opened may still be
    // running, and must not be taken for a dead one.
    EXPECT_TRUE(CParamSourceIDBase::IsSourceAlive(name));
    // Closing the event's only handle frees the name, so the same query now gets "not found" and
    // the answer flips.
    CloseHandle(event);
    EXPECT_FALSE(CParamSourceIDBase::IsSourceAlive(name));
}

TEST(StoreObject, ConstructorRegistersOnlyTheFirstHandlers)
{
    const CRefPtr<TestStore> store = MakeTestStore();
    // Status has a handler only after a change, whereas the next three properties have one on each
    // side, so that the old value can be let go before the new one is taken up.
    EXPECT_EQ(store->Status.changed.entries.size(), 1u);
    EXPECT_TRUE(store->Status.changing.entries.empty());
    EXPECT_EQ(store->MMDevice.changing.entries.size(), 1u);
    EXPECT_EQ(store->MMDevice.changed.entries.size(), 1u);
    EXPECT_EQ(store->DevicePropertyStore.changing.entries.size(), 1u);
    EXPECT_EQ(store->DevicePropertyStore.changed.entries.size(), 1u);
    EXPECT_EQ(store->APOModuleVersion.changing.entries.size(), 1u);
    EXPECT_EQ(store->APOModuleVersion.changed.entries.size(), 1u);
    // The context is an untyped pointer, so it must be compared with the address of the base class
    // part, which the cast yields; the address of the derived object could differ.
    for (const auto* list : {&store->Status.changed.entries, &store->MMDevice.changed.entries,
                             &store->APOModuleVersion.changing.entries})
        EXPECT_EQ((*list)[0].context, static_cast<CAPOPresetFileBase*>(store.get()));
    // Construction alone must leave these lists empty.
    EXPECT_TRUE(store->IOConfigName.changed.entries.empty());
    EXPECT_TRUE(store->APOTypeStr.changed.entries.empty());
    EXPECT_TRUE(store->EngineShortName.changed.entries.empty());
}

TEST(StoreObject, AnErrorStatusIsTraced)
{
    const CRefPtr<TestStore> store = MakeTestStore();
    TraceCapture capture(store->GetTraceTarget());
    // As an unsigned 32-bit number -16 is 0xFFFFFFF0, the form the entry line shows; the error
    // line prints it as signed decimal.
    store->Status.set(-16);
    EXPECT_TRUE(capture.Saw(L"{ CAPOPresetFileBase::Status_Changed(0xFFFFFFF0)\n"));
    EXPECT_TRUE(capture.Saw(L"Error code = -16.\n"));
    capture.Clear();
    // The handler still runs and traces its entry for 0, but leaves out the error line.
    store->Status.set(0);
    EXPECT_TRUE(capture.Saw(L"{ CAPOPresetFileBase::Status_Changed(0x0)\n"));
    EXPECT_FALSE(capture.Saw(L"Error code = 0.\n"));
}

TEST(StoreObject, TheFirstHandlersPassTheirGuardsOnlyWithAValue)
{
    const CRefPtr<TestStore> store = MakeTestStore();
    TraceCapture capture(store->GetTraceTarget());
    // The version packs four 16-bit parts, highest first: 2, 0, 8 and 65 (0x41) give
    // 0x0002000000080041, printed without its leading zeros.
    store->APOModuleVersion.set(PackModuleVersion(2, 0, 8, 65));
    EXPECT_TRUE(capture.Saw(L"{ CAPOPresetFileBase::APOModuleVersion_Changed(0x2000000080041)\n"));
    EXPECT_FALSE(capture.Saw(L"{ CAPOPresetFileBase::APOModuleVersion_Changing(0x0)\n")) << "the old value was 0";
    capture.Clear();
    // Going back to 0 mirrors the first change: the changing handler now has an old value to work
    // on, while the changed handler finds 0 and stops before its trace.
    store->APOModuleVersion.set(0);
    EXPECT_TRUE(capture.Saw(L"{ CAPOPresetFileBase::APOModuleVersion_Changing(0x2000000080041)\n"));
    EXPECT_FALSE(capture.Saw(L"{ CAPOPresetFileBase::APOModuleVersion_Changed(0x0)\n"));
}

TEST(StoreObject, TheModuleVersionChoosesLayoutAndTimeFormat)
{
    EXPECT_FALSE(UsesEngineLayout(0));
    EXPECT_FALSE(UsesEngineLayout(PackModuleVersion(2, 0, 7, 73)));
    EXPECT_TRUE(UsesEngineLayout(PackModuleVersion(2, 0, 7, 74)));
    EXPECT_TRUE(UsesEngineLayout(PackModuleVersion(3, 0, 0, 0)));
    EXPECT_FALSE(UsesQpcTimeFormat(0));
    EXPECT_FALSE(UsesQpcTimeFormat(PackModuleVersion(2, 0, 8, 64)));
    EXPECT_TRUE(UsesQpcTimeFormat(PackModuleVersion(2, 0, 8, 65)));
}

TEST(StoreObject, ActsOnADeliveredAutoPresetSwitchOnlyWhenItChanges)
{
    const CRefPtr<TestStore> store = MakeTestStore();
    HandlerCounter counter;
    add_changing_callback(store->EnableAutoPreset.changing, property_callback{&counter, nullptr, &HandlerCounter::Count});
    TraceCapture capture(store->GetTraceTarget());

    const auto deliver = [&](std::initializer_list<CUpdateParamsFromRegistry::ParamRecord> records) {
        // A fresh receiver without a client serves only as a container for the records; the store
        // is then called directly, so the effects are visible as soon as deliver returns.
        const auto receiver = MakeRef<CUpdateParamsFromRegistry>(nullptr);
        for (const auto& record : records)
            receiver->AddPendingValue(record);
        store->OnAsyncUpdateParamsFromRegistry(receiver.get());
    };
    // Only component -1 with parameter -35 is the switch. The neighbours 5/117 and -1/-34 pass
    // through without moving it, and any non-zero byte, here 2, means on.
    deliver({Delivered(5, 117, {1}), Delivered(-1, -35, {2}), Delivered(-1, -34, {1})});
    EXPECT_TRUE(store->EnableAutoPreset.value);
    EXPECT_EQ(counter.calls, 1);
    EXPECT_TRUE(capture.Saw(L"ParamInfoToBytes size = 3\n"));
    EXPECT_TRUE(capture.Saw(L"compId = -1, paramId = -35\n"));

    // 7 also means on. The comparison is made on the resulting bool, not on the raw byte, so going
    // from 2 to 7 is no change.
    deliver({Delivered(-1, -35, {7})});
    EXPECT_EQ(counter.calls, 1) << "the same switch again runs no handler";
    deliver({Delivered(-1, -35, {})});
    EXPECT_TRUE(store->EnableAutoPreset.value) << "a value without data is ignored";
    deliver({Delivered(-1, -35, {0})});
    EXPECT_FALSE(store->EnableAutoPreset.value);
    EXPECT_EQ(counter.calls, 2);

    capture.Clear();
    // An empty delivery is left before the line that traces the count.
    deliver({});
    EXPECT_FALSE(capture.Saw(L"ParamInfoToBytes size = 0\n"));
    // The counter is declared after the store and so is destroyed first; the handler has to come
    // off while its context still exists. It is found by the same three parts it was added with.
    remove_changing_callback(store->EnableAutoPreset.changing,
                             property_callback{&counter, nullptr, &HandlerCounter::Count});
}

TEST(StoreObject, HandsOutItsLockMutexTraceTargetAndKeyNames)
{
    const CRefPtr<TestStore> store = MakeTestStore();
    CSharedCSPtr first, second;
    store->GetCSLock(first);
    store->GetCSLock(second);
    EXPECT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_NE(first.get(), store->GetCS()) << "the store's own lock, not its reference count's";

    GlobalSyncMutex* mutex = store->GetGlobalSyncMutex();
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(mutex->GetHandle(), nullptr) << "named only with the APO type";
    EXPECT_EQ(store->GetGlobalSyncMutex(), mutex);

    CRefPtr<ITraceFuncCallTarget> trace;
    store->GetTraceTarget(trace);
    EXPECT_EQ(trace.get(), store->GetTraceTarget().get());

    // A non-null start shows that the call itself writes null for a store without a root.
    HKEY root = reinterpret_cast<HKEY>(1);
    std::wstring io, profile, param, config;
    EXPECT_FALSE(store->GetRegKeyNames(&root, io, profile, param, config));
    EXPECT_EQ(root, nullptr);
    store->IOConfigRegKeyName.set(L"io");
    store->ParamRegKeyName.set(L"param");
    store->EndpointGUIDStrRegKeyName.set(L"config");
    // The names known so far are filled in even when the result is false, as the param check
    // shows, so callers must go by the return value.
    EXPECT_FALSE(store->GetRegKeyNames(&root, io, profile, param, config)) << "the legacy layout has no profile key";
    EXPECT_EQ(param, L"param");
    store->UserProfileRegKeyName.set(L"profile");
    // All four names are set now, and that is enough: the store still has no root key.
    EXPECT_TRUE(store->GetRegKeyNames(&root, io, profile, param, config));
    EXPECT_EQ(io, L"io");
    EXPECT_EQ(profile, L"profile");
    EXPECT_EQ(config, L"config");
    EXPECT_FALSE(store->EnsureParametersAreInRegistry());
}

TEST(StoreObject, ItsReceiverIsDetachedBeforeTheStoreGoes)
{
    CRefPtr<TestStore> store = MakeTestStore();
    CRefPtr<CUpdateParamsFromRegistry> receiver;
    store->GetUpdateParamsFromRegistry(receiver);
    ASSERT_TRUE(receiver);
    EXPECT_EQ(receiver->GetClient(), static_cast<IUpdateParamsFromRegistryClient*>(store.get()));
    // The test's own reference keeps the receiver alive beyond the store. Were the client pointer
    // not cleared, a later delivery would call into a destroyed object.
    store = nullptr;
    EXPECT_EQ(receiver->GetClient(), nullptr);
}

// The store closes its root key before the values go: each entry holds a
// handle of its own, so a root of another product type (a device's
// software key) still reaches them, and a reused handle number reaches
// nothing else.
TEST(StoreObject, ValuesListedUnderItsOwnRootGoAfterItClosedTheRoot)
{
    TempRegistryKey temp;
    ASSERT_TRUE(temp.SetString(L"Cfg", L"ForcedEngineName", L"ZVCRV"));
    // EngineName is never listed for removal and serves as the control that has to remain.
    ASSERT_TRUE(temp.SetString(L"Cfg", L"EngineName", L"ZVCRV"));
    CRefPtr<TestStore> store = MakeTestStore();
    store->UseRoot(temp.Key());
    store->AddRegValueToRemove(store->RootRegKeyHandle.value, L"Cfg", L"ForcedEngineName");
    store = nullptr;
    // Reading through the scratch key's handle also shows that the store closed a handle of its
    // own and not this one.
    EXPECT_FALSE(ReadRaw(temp.Key(), L"Cfg", L"ForcedEngineName"));
    EXPECT_TRUE(ReadRaw(temp.Key(), L"Cfg", L"EngineName"));
}

TEST(StoreObject, RemovesTheRegistryValuesItListedWhenItGoes)
{
    TempRegistryKey temp;
    ASSERT_TRUE(temp.SetString(L"Cfg", L"ForcedIOConfig", L"Speakers"));
    ASSERT_TRUE(temp.SetString(L"Cfg", L"IOConfigEnforcerID", L"{x}"));
    ASSERT_TRUE(temp.SetString(L"Cfg", L"IOConfig", L"Speakers"));
    CRefPtr<TestStore> store = MakeTestStore();
    store->UseRoot(temp.Key());
    // Saved as a plain number because the store can't be asked once it is gone; the last check
    // uses it.
    const HKEY rootOfStore = store->RootRegKeyHandle.value;
    const std::wstring cfg = temp.Path() + L"\\Cfg";
    store->AddRegValueToRemove(HKEY_LOCAL_MACHINE, cfg.c_str(), L"ForcedIOConfig");
    store->AddRegValueToRemove(HKEY_LOCAL_MACHINE, cfg.c_str(), L"IOConfigEnforcerID");
    // Listing a value twice must not stop the entries after it from being handled.
    store->AddRegValueToRemove(HKEY_LOCAL_MACHINE, cfg.c_str(), L"ForcedIOConfig");
    // Two different failures follow: here the key opens but the value is missing, and on the next
    // line the key itself is missing. Each has its own message, and neither ends the cleanup.
    store->AddRegValueToRemove(HKEY_LOCAL_MACHINE, cfg.c_str(), L"Missing");
    store->AddRegValueToRemove(HKEY_LOCAL_MACHINE, (temp.Path() + L"\\Gone").c_str(), L"Any");
    // Attached before the release, because the lines of interest are written during destruction.
    TraceCapture capture(store->GetTraceTarget());
    store = nullptr;

    EXPECT_FALSE(ReadRaw(temp.Key(), L"Cfg", L"ForcedIOConfig"));
    EXPECT_FALSE(ReadRaw(temp.Key(), L"Cfg", L"IOConfigEnforcerID"));
    EXPECT_TRUE(ReadRaw(temp.Key(), L"Cfg", L"IOConfig")) << "only what was listed goes";
    // Error code 2 is ERROR_FILE_NOT_FOUND.
    EXPECT_TRUE(capture.Saw(L"Failed to delete 'HKLM\\" + cfg + L"\\Missing' registry value with error code 2.\n"));
    EXPECT_TRUE(capture.Saw(L"Failed to open 'HKLM\\" + temp.Path() + L"\\Gone' registry key with error code 2.\n"));
    // The store closed the root key it was given.
    EXPECT_EQ(RegQueryInfoKeyW(rootOfStore, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_INVALID_HANDLE);
}
