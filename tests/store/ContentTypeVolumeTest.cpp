// The endpoint volume around a switch of the content type, through a volume
// double (Wine's endpoint volume cannot be set) and, for the failure of the
// restore, through Wine's own endpoint volume.
#include "store/APOPresetFileBase.h"
#include "store/ContentTypeVolumeRules.h"

#include "tests/store/RegistryValues.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/EndpointSeed.h"
#include "tests/support/EndpointVolumeDouble.h"
#include "tests/support/TempRegistryKey.h"
#include "tests/support/TraceCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace {
// The value sits directly under a content type's key and holds the bits of a float in a REG_DWORD.
// PlantSaved writes that layout and Saved reads it back, so the two must stay in step with the
// store.
constexpr wchar_t kSaved[] = L"SavedEndpointVolume";

// Builds a path relative to the store's root key: content type "A" gives "CT\A". Follow hands the
// same string to the store, so planted values land exactly where the store looks.
std::wstring KeyOf(const std::wstring& contentType)
{
    return L"CT\\" + contentType;
}

// A store whose parameter key follows its content type, as the cascade's
// handlers make it do, and whose parameter reads can be answered without
// the registry.
class VolumeStore : public TestStore {
public:
    void FollowContentType()
    {
        // The context is the plain this pointer. The callback belongs to a member of the same
        // object, so it needs no reference of its own.
        add_changed_callback(ContentTypeName.changed, property_callback{this, nullptr, &Follow});
    }
    bool GetParameter(int32_t componentId, int32_t paramId, int32_t channel, uint8_t* buffer, uint32_t* size,
                      GUID* source, uint64_t* time) override
    {
        // Counted before the branch, so answered reads and real registry reads both show. A count
        // of 0 therefore proves that nothing asked for a parameter.
        ++parameterReads;
        // Answers whatever parameter is asked for with a single byte 1, and leaves source and time
        // untouched. The caller's buffer must hold at least one byte.
        if (answerRestore) {
            *buffer = 1;
            *size = 1;
            return true;
        }
        return TestStore::GetParameter(componentId, paramId, channel, buffer, size, source, time);
    }

    int parameterReads = 0;
    bool answerRestore = false;

private:
    static void Follow(void* context, void*, CallbackCallReason)
    {
        auto* store = static_cast<VolumeStore*>(context);
        // Moves the parameter key along with the name. A switch must therefore save the old volume
        // before it sets the new name, or the level would land under the type being entered.
        store->ParamRegKeyName.set(KeyOf(store->ContentTypeName.value));
    }
};

// Runs the store against a temporary registry root and a volume double that starts at 0.3. Tests
// plant saved levels and restore switches, switch the content type, then check the double, the
// registry and the trace.
class VolumeSwitch : public testing::Test {
protected:
    // The callback has to be registered before the first content type is set, because that change
    // is what points the parameter key at "CT\A".
    void SetUp() override
    {
        store->UseRoot(temp.Key());
        store->APOTypeStr.set(L"EFX");
        store->FollowContentType();
        UseVolume(&volume);
        // The dummy value exists only to create the keys of A and B. The test with "Missing" shows
        // what a switch does when a type has no key.
        for (const wchar_t* name : {L"A", L"B"})
            ASSERT_TRUE(temp.SetDword(KeyOf(name), L"ToMakeTheKey", 0));
        store->ContentTypeName.set(L"A");
    }
    void UseVolume(IAudioEndpointVolume* endpointVolume)
    {
        store->EndpointVolume.set(CRefPtr<IAudioEndpointVolume>::AddRefFrom(endpointVolume));
    }
    // The preset's "RestoreSystemVolumeOnPresetSwitch" of a content type.
    void RestoreSwitch(const std::wstring& contentType, uint8_t on)
    {
        // Each content type has its own switch: parameter -39 of component -1, one byte, stored
        // beneath that type's key.
        ASSERT_TRUE(temp.SetBinary(KeyOf(contentType) + L"\\-1\\Data", L"-39", &on, 1));
    }
    void PlantSaved(const std::wstring& contentType, float level)
    {
        DWORD bits = 0;
        // The bits are copied, not converted, so 0.1f is stored as 0x3DCCCCCD and comes back
        // exactly. That is why the tests can compare levels with EXPECT_EQ.
        std::memcpy(&bits, &level, sizeof(bits));
        ASSERT_TRUE(temp.SetDword(KeyOf(contentType), kSaved, bits));
    }
    // The volume saved for a content type, when it is a 4-byte REG_DWORD.
    std::optional<float> Saved(const std::wstring& contentType)
    {
        const std::optional<RawValue> raw = ReadRaw(temp.Key(), KeyOf(contentType), kSaved);
        // A missing value and one of another type or size look the same to the caller. A test that
        // must prove the value is absent calls ReadRaw itself.
        if (!raw || raw->type != REG_DWORD || raw->bytes.size() != 4)
            return std::nullopt;
        float level = 0;
        std::memcpy(&level, raw->bytes.data(), sizeof(level));
        return level;
    }

    // Members are destroyed in reverse order, so the store lets go of the volume double and the
    // registry key before either of them disappears.
    TempRegistryKey temp;
    CEndpointVolumeDouble volume{0.3f};
    CRefPtr<VolumeStore> store = MakeRef<VolumeStore>();
};

// Rules of a test's own: a fixed volume, and the restore's result kept.
struct FixedVolumeRules final : ContentTypeVolumeRules {
    explicit FixedVolumeRules(float level) : level(level) {}
    std::optional<float> ReadEndpointVolume() override { return level; }
    void EndpointVolumeRestored(HRESULT hr) override { restored = hr; }
    float level;
    std::optional<HRESULT> restored;
};
}  // namespace

TEST_F(VolumeSwitch, ReturningToAContentTypeLowersALouderVolumeToWhatItSaved)
{
    RestoreSwitch(L"A", 1);
    RestoreSwitch(L"B", 1);
    TraceCapture trace(store->GetTraceTarget());

    // Leaving A saves 0.3 under A. On the way back, 0.8 is saved under B, and A's 0.3 is lower
    // than 0.8, so the volume is set once.
    store->SwitchContentTypeWithVolume(L"B");
    EXPECT_EQ(store->ContentTypeName.value, L"B");
    EXPECT_EQ(Saved(L"A"), 0.3f);
    // B has saved nothing yet.
    EXPECT_EQ(volume.sets, 0);
    // Written straight into the double, as if the user had turned the volume up, so it does not
    // count as a set.
    volume.level = 0.8f;

    // Drops the lines of the first switch, so the search below sees only those of the return to A.
    trace.Take();
    store->SwitchContentTypeWithVolume(L"A");
    EXPECT_EQ(Saved(L"B"), 0.8f);
    EXPECT_EQ(volume.level, 0.3f);
    EXPECT_EQ(volume.sets, 1);
    // The event context carries the store's source ID, which lets a listener on the endpoint
    // recognise the change as this store's.
    EXPECT_TRUE(IsEqualGUID(volume.lastEventContext, store->GetSourceID()));
    const std::wstring text = trace.TakeText();
    for (const wchar_t* line :
         {L"Current endpoint volume = 0.800000 (B), save it ...\n", L"Saving endpoint volume ...\n", L"Done\n",
          L"RestoreSystemVolumeOnPresetSwitch = true\n", L"Saved endpoint volume = 0.300000 (A)\n",
          L"Reverting endpoint volume from 0.800000 back to 0.300000 ...\n", L"Done.\n"})
        EXPECT_NE(text.find(line), std::wstring::npos) << line << text;
    EXPECT_EQ(store->Status.value, ERROR_SUCCESS);
}

TEST_F(VolumeSwitch, TheVolumeIsNeverRaised)
{
    RestoreSwitch(L"A", 1);
    store->SwitchContentTypeWithVolume(L"B");
    // A has saved 0.3 by now, so a restore would have to go up from 0.2.
    volume.level = 0.2f;
    TraceCapture trace(store->GetTraceTarget());
    store->SwitchContentTypeWithVolume(L"A");
    EXPECT_EQ(volume.level, 0.2f);
    EXPECT_EQ(volume.sets, 0);
    EXPECT_TRUE(trace.Saw(L"Saved endpoint volume is higner or equal to the current volume, do nothing.\n"));
}

TEST_F(VolumeSwitch, TheSameContentTypeAgainSavesButDoesNotRestore)
{
    RestoreSwitch(L"A", 1);
    PlantSaved(L"A", 0.1f);
    volume.level = 0.5f;
    store->SwitchContentTypeWithVolume(L"A");
    EXPECT_EQ(Saved(L"A"), 0.5f);
    EXPECT_EQ(volume.level, 0.5f);
    // Zero parameter reads show that the restore was left out before its switch was even looked
    // up. The level alone would not prove it, since the save has already replaced 0.1 with 0.5.
    EXPECT_EQ(store->parameterReads, 0);
}

TEST_F(VolumeSwitch, WithoutTheRestoreSwitchTheVolumeStays)
{
    PlantSaved(L"B", 0.1f);
    // The switch is off in two ways: first without any record, then with a record of 0. The
    // planted 0.1 is below 0.3, so a restore in either round would show.
    for (const std::optional<uint8_t> restore : {std::optional<uint8_t>(), std::optional<uint8_t>(0)}) {
        if (restore)
            RestoreSwitch(L"B", *restore);
        // Puts the name back without saving or restoring, so that the next call is a real change
        // from A to B again.
        store->ContentTypeName.set(L"A");
        store->SwitchContentTypeWithVolume(L"B");
        EXPECT_EQ(volume.level, 0.3f);
        EXPECT_EQ(volume.sets, 0);
    }
}

TEST_F(VolumeSwitch, TheRestoreSwitchIsReadThroughTheStoresParameterRead)
{
    PlantSaved(L"B", 0.1f);
    store->answerRestore = true;
    // B has no switch in the registry. Only the overridden GetParameter can have allowed the drop
    // from 0.3 to 0.1.
    store->SwitchContentTypeWithVolume(L"B");
    EXPECT_EQ(store->parameterReads, 1);
    EXPECT_EQ(volume.level, 0.1f);
}

TEST_F(VolumeSwitch, EndpointsOfOtherApoTypesNeverTouchTheSavedVolume)
{
    RestoreSwitch(L"A", 1);
    RestoreSwitch(L"B", 1);
    PlantSaved(L"A", 0.1f);
    store->APOTypeStr.set(L"SFX");
    store->SwitchContentTypeWithVolume(L"B");
    store->SwitchContentTypeWithVolume(L"A");
    EXPECT_EQ(store->ContentTypeName.value, L"A");
    EXPECT_FALSE(ReadRaw(temp.Key(), KeyOf(L"B"), kSaved));
    // A save on leaving A would have replaced the planted 0.1 with 0.3.
    EXPECT_EQ(Saved(L"A"), 0.1f);
    EXPECT_EQ(volume.sets, 0);
    EXPECT_EQ(store->parameterReads, 0);
}

TEST_F(VolumeSwitch, OnlyAFourByteDwordIsASavedVolume)
{
    RestoreSwitch(L"B", 1);
    const float low = 0.1f;
    // Taken as a float, zero bits would be 0.0, which is below 0.3. Accepting a value of the wrong
    // size or type would thus change the volume and be seen.
    const uint64_t wide = 0;
    const struct {
        DWORD type;
        const void* data;
        DWORD size;
    } planted[] = {{REG_BINARY, &low, 4}, {REG_DWORD, &wide, 8}, {REG_QWORD, &wide, 8}, {REG_SZ, L"0.1", 8}};
    for (const auto& p : planted) {
        SCOPED_TRACE(p.type);
        ASSERT_TRUE(WriteRaw(temp.Key(), KeyOf(L"B"), kSaved, p.type, p.data, p.size));
        store->ContentTypeName.set(L"A");
        store->SwitchContentTypeWithVolume(L"B");
        EXPECT_EQ(volume.level, 0.3f);
        EXPECT_EQ(store->Status.value, ERROR_DATATYPE_MISMATCH);
    }
}

TEST_F(VolumeSwitch, NoVolumeAFailedReadOrNaNSavesNothing)
{
    TraceCapture trace(store->GetTraceTarget());
    UseVolume(nullptr);
    // The three switches run A to B, B to A and A to B, and a save goes to the type being left.
    // Each check therefore looks at the type just left.
    store->SwitchContentTypeWithVolume(L"B");
    EXPECT_FALSE(Saved(L"A"));
    // The key was opened all the same.
    EXPECT_EQ(store->Status.value, ERROR_SUCCESS);

    UseVolume(&volume);
    volume.getFailure = E_FAIL;
    store->SwitchContentTypeWithVolume(L"A");
    EXPECT_FALSE(Saved(L"B"));
    // The number is E_FAIL, 0x80004005, printed as a signed decimal.
    EXPECT_TRUE(trace.Saw(L"Failed to retrieve endpoint volume with error code: -2147467259\n"));

    volume.getFailure = S_OK;
    volume.level = std::numeric_limits<float>::quiet_NaN();
    store->SwitchContentTypeWithVolume(L"B");
    EXPECT_FALSE(Saved(L"A"));
    EXPECT_TRUE(trace.Saw(L"GetEndpointVolume() returned NaN.\n"));
}

TEST_F(VolumeSwitch, AParameterKeyThatDoesNotOpenIsRecordedInStatus)
{
    TraceCapture trace(store->GetTraceTarget());
    store->ContentTypeName.set(L"Missing");
    // The type being left has no key, so saving fails, yet the content type still changes.
    store->SwitchContentTypeWithVolume(L"A");
    EXPECT_TRUE(trace.Saw(L"Failed to open registry key HKLM\\CT\\Missing to access saved endpoint volume\n"));
    EXPECT_EQ(store->ContentTypeName.value, L"A");

    // The restore's open fails alike, and stops it.
    store->answerRestore = true;
    store->SwitchContentTypeWithVolume(L"Missing");
    EXPECT_EQ(store->Status.value, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(volume.sets, 0);
}

TEST_F(VolumeSwitch, TheCallersRulesDecideTheNamesNeededTheVolumeAndTheRestoresReport)
{
    PlantSaved(L"A", 0.1f);
    RestoreSwitch(L"A", 1);
    FixedVolumeRules rules(0.6f);
    // These two settings are what the test varies: no restore when the type being left has no
    // name, and a trace of the current volume during the restore.
    rules.restoreNeedsBothNames = true;
    rules.traceCurrentVolumeOnRestore = true;
    TraceCapture trace(store->GetTraceTarget());

    // Left without a name: these rules do not restore.
    store->ContentTypeName.set(L"");
    store->SwitchContentTypeAroundVolume(L"A", rules);
    EXPECT_FALSE(rules.restored);

    store->SwitchContentTypeAroundVolume(L"B", rules);
    EXPECT_EQ(Saved(L"A"), 0.6f);
    // Leaving A has just overwritten the planted 0.1 with 0.6. Planting it again gives the restore
    // a level below 0.6 to go down to.
    PlantSaved(L"A", 0.1f);
    trace.Take();
    store->SwitchContentTypeAroundVolume(L"A", rules);
    ASSERT_TRUE(rules.restored);
    EXPECT_EQ(*rules.restored, S_OK);
    EXPECT_EQ(volume.level, 0.1f);
    // The save on this switch names B, the type being left. A line that names A can only come from
    // the restore.
    EXPECT_TRUE(trace.Saw(L"Current endpoint volume = 0.600000 (A), save it ...\n"));

    // The store's own rules restore after a content type without a name.
    PlantSaved(L"A", 0.05f);
    store->ContentTypeName.set(L"");
    volume.level = 0.5f;
    store->SwitchContentTypeWithVolume(L"A");
    EXPECT_EQ(volume.level, 0.05f);
}

TEST_F(VolumeSwitch, SettingTheVolumeReportsTheInterfacesResult)
{
    EXPECT_EQ(store->SetEndpointVolume(0.4f), S_OK);
    EXPECT_EQ(volume.level, 0.4f);
    EXPECT_TRUE(IsEqualGUID(volume.lastEventContext, store->GetSourceID()));
    UseVolume(nullptr);
    // S_FALSE is a success code, so a caller that tests only with FAILED cannot tell a missing
    // interface from a volume that was set.
    EXPECT_EQ(store->SetEndpointVolume(0.4f), S_FALSE);
}

TEST(VolumeSwitchOnWine, TheRestoreFailsAsWinesEndpointVolumeCannotBeSet)
{
    EndpointSeed render;
    ASSERT_TRUE(render.Ok());
    CRefPtr<IAudioEndpointVolume> wine;
    ASSERT_EQ(render.Device()->Activate(__uuidof(IAudioEndpointVolume), CLSCTX_ALL, nullptr, wine.put_void()), S_OK);
    float level = 0;
    ASSERT_EQ(wine->GetMasterVolumeLevelScalar(&level), S_OK);
    // A restore only lowers the volume, so Wine's level has to be above the planted 0.05 for a set
    // to be attempted at all.
    ASSERT_GT(level, 0.05f);

    TempRegistryKey temp;
    CRefPtr<VolumeStore> store = MakeRef<VolumeStore>();
    store->UseRoot(temp.Key());
    store->APOTypeStr.set(L"EFX");
    store->FollowContentType();
    store->EndpointVolume.set(wine);
    store->ContentTypeName.set(L"B");
    const uint8_t on = 1;
    const float low = 0.05f;
    DWORD bits = 0;
    std::memcpy(&bits, &low, sizeof(bits));
    ASSERT_TRUE(temp.SetBinary(KeyOf(L"A") + L"\\-1\\Data", L"-39", &on, 1));
    ASSERT_TRUE(temp.SetDword(KeyOf(L"A"), kSaved, bits));
    // B is the type being left, and its key must exist for the save to open it.
    ASSERT_TRUE(temp.SetDword(KeyOf(L"B"), L"ToMakeTheKey", 0));

    TraceCapture trace(store->GetTraceTarget());
    store->SwitchContentTypeWithVolume(L"A");
    // E_NOTIMPL.
    EXPECT_TRUE(trace.Saw(L"Failed to set endpoint volume with error code: -2147467263\n")) << trace.TakeText();
    float now = 0;
    ASSERT_EQ(wine->GetMasterVolumeLevelScalar(&now), S_OK);
    EXPECT_EQ(now, level);
    store->EndpointVolume.set(nullptr);
}

TEST_F(VolumeSwitch, AContentTypeWithoutAPresetKeySavesAndRestoresNothing)
{
    // A content type without a preset has no parameter key: an empty name
    // would open the root key itself.
    store->ParamRegKeyName.set(L"");
    store->answerRestore = true;
    store->SwitchContentTypeWithVolume(L"B");
    store->ParamRegKeyName.set(L"");
    store->SwitchContentTypeWithVolume(L"A");
    EXPECT_FALSE(ReadRaw(temp.Key(), L"", kSaved));
    EXPECT_EQ(volume.sets, 0);
}
