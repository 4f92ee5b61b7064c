// The user profile exports over the product's endpoint: the profile list and
// its change tag, copies and deletes of profile trees, the current profile
// as the registry has it, and the profiles' aliases.
#include "controlapi/UserProfileExports.h"

#include "tests/controlapi/EFXEndpointFixture.h"
#include "tests/store/RegistryValues.h"
#include "tests/support/TraceCapture.h"

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {
// Builds names and aliases of an exact length for the tests at the limits.
std::wstring Repeated(const wchar_t* unit, size_t times)
{
    std::wstring text;
    for (size_t i = 0; i < times; ++i)
        text += unit;
    return text;
}

// Each test starts on GlobalProfile, whose parameter keys have already been built. The helpers
// work on the endpoint the base fixture opened and check the export's return value on the way.
class UserProfileExports : public EFXEndpointTest {
protected:
    // The base class opens the endpoint, so it has to run first. The check afterwards makes sure
    // there is a real profile tree to copy, delete or switch away from.
    void SetUp() override
    {
        EFXEndpointTest::SetUp();
        ASSERT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, ProfileKey(L"GlobalProfile") + L"\\AnyContent\\Parameters"));
    }

    // A profile of the endpoint's own, its parameter keys built from the
    // preset; the endpoint stays on it.
    void MakeProfile(const wchar_t* profile)
    {
        // Selecting a profile that doesn't exist creates it. A test that makes several profiles
        // therefore ends up on the last one.
        ASSERT_EQ(ZVAPOCOMAPI_SetUserProfileW(endpoint, profile), 1);
        ASSERT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, ProfileKey(profile) + L"\\AnyContent\\Parameters"));
    }
    std::wstring CurrentProfile()
    {
        // Starts as "?", so a call that reports success without writing shows up as a wrong name.
        wchar_t profile[512] = L"?";
        EXPECT_EQ(ZVAPOCOMAPI_GetUserProfileW(endpoint, profile), 1);
        return profile;
    }
    std::wstring Alias(const wchar_t* profile)
    {
        wchar_t alias[512];
        // Filled without any terminator, so the wmemchr check finds one only if the call wrote it.
        // That check is not fatal, and the return then reads the text up to the terminator.
        std::wmemset(alias, L'?', 512);
        EXPECT_EQ(ZVAPOCOMAPI_GetUserProfileAlias(endpoint, profile, alias), 1);
        EXPECT_NE(std::wmemchr(alias, L'\0', 512), nullptr) << "terminated within the buffer";
        return alias;
    }
};
}  // namespace

// The caller hands in the tag of the list it holds. An unchanged tag yields no list at all, a
// changed one yields the new list and the new tag.
TEST_F(UserProfileExports, TheListTagSaysWhetherTheProfilesChangedSinceTheCallersList)
{
    uint64_t tag = 0;
    // Tag 0 stands for a caller without a list, so the first call lists everything and must hand
    // back a tag other than 0.
    ASSERT_EQ(Profiles(&tag).names, Names{L"GlobalProfile"});
    ASSERT_NE(tag, 0u);
    const uint64_t first = tag;

    struct Case {
        const char* what;
        std::function<void()> change;
        bool listed;
        Names names;
    };
    // The cases run in order and build on each other: "Night" from the first copy is the source of
    // the second and is deleted near the end. Copying onto an existing profile changes no name but
    // still has to change the tag, because the content behind the name is different.
    const Case cases[] = {
        {"nothing changed", [] {}, false, {}},
        {"a copy", [&] { ASSERT_EQ(ZVAPOCOMAPI_CopyUserProfile(endpoint, L"GlobalProfile", L"Night"), 1); }, true,
         {L"GlobalProfile", L"Night"}},
        {"a copy onto a profile that exists",
         [&] { ASSERT_EQ(ZVAPOCOMAPI_CopyUserProfile(endpoint, L"Night", L"GlobalProfile"), 1); }, true,
         {L"GlobalProfile", L"Night"}},
        {"a profile made elsewhere",
         [&] { ASSERT_TRUE(WriteRaw(HKEY_LOCAL_MACHINE, ProfileKey(L"Cinema"), L"ProfileAlias", REG_SZ, L"", 2)); },
         true, {L"Cinema", L"GlobalProfile", L"Night"}},
        {"a profile deleted elsewhere",
         [&] { ASSERT_EQ(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, ProfileKey(L"Cinema").c_str(), KEY_WOW64_64KEY, 0), 0); },
         true, {L"GlobalProfile", L"Night"}},
        {"a delete", [&] { ASSERT_EQ(ZVAPOCOMAPI_DeleteUserProfile(endpoint, L"Night"), 1); }, true,
         {L"GlobalProfile"}},
        {"nothing changed again", [] {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        // The tag from the previous round is both input and reference: the call overwrites it in
        // place, so the old value must be kept for the comparison.
        const uint64_t held = tag;
        const HandedOutList list = Profiles(&tag);
        if (c.listed) {
            EXPECT_NE(tag, held);
            EXPECT_EQ(list.names, c.names);
        } else {
            // No change is reported as a null list, which a caller can tell apart from a list with
            // no names in it.
            EXPECT_EQ(tag, held);
            EXPECT_TRUE(list.nullList);
            EXPECT_TRUE(list.names.empty());
        }
    }

    // All ones always lists, keeps the caller's tag and traces no mismatch.
    TraceCapture capture(Endpoint().ExportTraceTarget());
    uint64_t always = ~uint64_t{0};
    EXPECT_EQ(Profiles(&always).names, Names{L"GlobalProfile"});
    EXPECT_EQ(always, ~uint64_t{0});
    EXPECT_EQ(capture.TakeText().find(L"doesn't match"), std::wstring::npos);
    // Without a tag, too.
    EXPECT_EQ(Profiles(nullptr).names, Names{L"GlobalProfile"});
    // The very first tag is long out of date by now, so the call must list again and trace both
    // numbers, the one received and the current one.
    uint64_t stale = first;
    Profiles(&stale);
    EXPECT_TRUE(capture.Saw(L"Received tag " + std::to_wstring(first) + L" doesn't match the current one " +
                            std::to_wstring(tag) + L". Return new profile names list.\n"));
}

// The target is prepared with a key the source doesn't have. Its disappearance shows that the old
// tree is removed before the copy and not merged with it.
TEST_F(UserProfileExports, ACopyReplacesItsTargetWithTheSourcesTree)
{
    const std::wstring target = ProfileKey(L"Night");
    ASSERT_TRUE(WriteRaw(HKEY_LOCAL_MACHINE, target + L"\\OnlyHere", L"Old", REG_SZ, L"x", 4));
    // The alias is a value on the profile key itself, so it shows that the top key's values are
    // copied along with the subkeys. The size is in bytes: "Day" and its terminator are four
    // units, 8 bytes.
    ASSERT_TRUE(WriteRaw(HKEY_LOCAL_MACHINE, ProfileKey(L"GlobalProfile"), L"ProfileAlias", REG_SZ, L"Day", 8));

    ASSERT_EQ(ZVAPOCOMAPI_CopyUserProfile(endpoint, L"GlobalProfile", L"Night"), 1);
    EXPECT_EQ(LastError(), 0);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, target + L"\\OnlyHere"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, target + L"\\AnyContent\\Parameters\\3\\Data"));
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, target, L"ProfileAlias")->AsText(), L"Day");
    // Compares one stored record byte for byte, so the copy must carry the data and not just
    // recreate the key structure.
    const auto copied = StoredRecord(target + L"\\AnyContent\\Parameters", 3, L"-12");
    const auto source = StoredRecord(ProfileKey(L"GlobalProfile") + L"\\AnyContent\\Parameters", 3, L"-12");
    ASSERT_TRUE(copied && source);
    EXPECT_EQ(*copied, *source);
}

// Since a successful copy deletes its target first, each refusal has to come before that step. The
// alias "Kept" on the target is checked after every case to prove it.
TEST_F(UserProfileExports, ACopyThatCannotUseItsSourceFailsAndLeavesTheTargetAlone)
{
    ASSERT_TRUE(WriteRaw(HKEY_LOCAL_MACHINE, ProfileKey(L"Night"), L"ProfileAlias", REG_SZ, L"Kept", 10));
    // 5 + 250 characters make exactly 255, the longest registry key name. The digit added in the
    // table is character 256 and is cut off, which turns two different names into the same key.
    const std::wstring longNight = L"Night" + Repeated(L"t", 250);
    struct Case {
        const char* what;
        std::wstring from;
        std::wstring to;
        const wchar_t* traced;
    };
    // Registry keys ignore letter case, so "NIGHT" and "Night" are one profile. A backslash would
    // address a key below a profile and is refused on either side. Where no trace text is given,
    // only the error is checked.
    const Case cases[] = {
        {"the target itself in another letter case", L"NIGHT", L"Night", L"Cannot copy profile onto itself\n"},
        {"names that are one key once cut to 255 characters", longNight + L"1", longNight + L"2",
         L"Cannot copy profile onto itself\n"},
        {"a source that does not exist", L"Missing", L"Night", nullptr},
        {"an empty source", L"", L"Night", nullptr},
        {"a source below another key", L"GlobalProfile\\AnyContent", L"Night", nullptr},
        {"a target below another key", L"GlobalProfile", L"Night\\Deeper", nullptr},
    };
    TraceCapture capture(Endpoint().ExportTraceTarget());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what earlier cases traced, as two of them expect the same text and the second
        // could otherwise pass on the first one's output.
        capture.Clear();
        EXPECT_EQ(ZVAPOCOMAPI_CopyUserProfile(endpoint, c.from.c_str(), c.to.c_str()), 0);
        EXPECT_EQ(LastError(), ZVAPOCOMAPI_ERROR_PARAMETER_NOT_SUPPORTED);
        if (c.traced) {
            EXPECT_TRUE(capture.Saw(c.traced));
        }
        const auto kept = ReadRaw(HKEY_LOCAL_MACHINE, ProfileKey(L"Night"), L"ProfileAlias");
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->AsText(), L"Kept");
    }
    EXPECT_EQ(ZVAPOCOMAPI_CopyUserProfile(endpoint, nullptr, L"Night"), 0);
    EXPECT_EQ(ZVAPOCOMAPI_CopyUserProfile(endpoint, L"GlobalProfile", nullptr), 0);
    EXPECT_EQ(LastError(), ZVAPOCOMAPI_ERROR_PARAMETER_NOT_SUPPORTED);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, ProfileKey(L"Night")));
}

// The endpoint must never stay on a profile whose key is gone, so deleting the current one moves
// it to a remaining profile.
TEST_F(UserProfileExports, DeletingTheCurrentProfileSwitchesToAnotherInAnyLetterCase)
{
    MakeProfile(L"A");
    MakeProfile(L"B");
    // The endpoint is on B, so this delete must not switch it. It also leaves A as the only
    // possible successor, which makes the outcome of the next delete certain.
    ASSERT_EQ(ZVAPOCOMAPI_DeleteUserProfile(endpoint, L"GlobalProfile"), 1);
    EXPECT_EQ(Endpoint().UserProfileName.value, L"B") << "another profile goes without a switch";

    // The lower-case name must be recognised as the current profile B. A case-sensitive comparison
    // would delete the key and leave the endpoint pointing at it.
    ASSERT_EQ(ZVAPOCOMAPI_DeleteUserProfile(endpoint, L"b"), 1);
    EXPECT_EQ(LastError(), 0);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ProfileKey(L"B")));
    // The switch has to reach three places: the endpoint's own name, the UserProfile value in the
    // registry, and the parameter key path through which later reads and writes go.
    EXPECT_EQ(Endpoint().UserProfileName.value, L"A");
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, device.ConfigKey(L"EFX"), L"UserProfile")->AsText(), L"A");
    EXPECT_EQ(Endpoint().ParamRegKeyName.value, ProfileKey(L"A") + L"\\AnyContent\\Parameters");
}

// With no profile left to switch to, the current name becomes empty and the delete still counts as
// a success.
TEST_F(UserProfileExports, DeletingTheOnlyProfileLeavesNoneCurrent)
{
    ASSERT_EQ(ZVAPOCOMAPI_DeleteUserProfile(endpoint, L"GlobalProfile"), 1);
    EXPECT_EQ(LastError(), 0);
    EXPECT_EQ(Endpoint().UserProfileName.value, L"");
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ProfileKey(L"GlobalProfile")));
    // A profile that does not exist is deleted already.
    EXPECT_EQ(ZVAPOCOMAPI_DeleteUserProfile(endpoint, L"Missing"), 1);
    EXPECT_EQ(LastError(), 0);
}

// An empty name would address the key that holds all profiles, and a backslash would reach a key
// inside one. Both have to be stopped before the registry is touched, above all for deletes.
TEST_F(UserProfileExports, NamesThatAreNoProfileKeyAreRefusedAndReachNoOtherKey)
{
    const std::wstring contentTypes = ProfileKey(L"GlobalProfile") + L"\\AnyContent";
    struct Case {
        const char* what;
        std::function<int()> call;
    };
    // The narrow malformed case is a UTF-8 lead byte followed by "(", which is no continuation
    // byte, so the text can't be converted. The last case has a valid profile and a bad alias.
    const Case cases[] = {
        {"set, empty", [&] { return ZVAPOCOMAPI_SetUserProfileW(endpoint, L""); }},
        {"set, null", [&] { return ZVAPOCOMAPI_SetUserProfileW(endpoint, nullptr); }},
        {"set narrow, null", [&] { return ZVAPOCOMAPI_SetUserProfile(endpoint, nullptr); }},
        {"set narrow, malformed", [&] { return ZVAPOCOMAPI_SetUserProfile(endpoint, "\xC3("); }},
        {"set, below another key", [&] { return ZVAPOCOMAPI_SetUserProfileW(endpoint, L"GlobalProfile\\Deeper"); }},
        {"delete, empty", [&] { return ZVAPOCOMAPI_DeleteUserProfile(endpoint, L""); }},
        {"delete, null", [&] { return ZVAPOCOMAPI_DeleteUserProfile(endpoint, nullptr); }},
        {"delete, below another key",
         [&] { return ZVAPOCOMAPI_DeleteUserProfile(endpoint, L"GlobalProfile\\AnyContent"); }},
        {"alias, below another key",
         [&] { return ZVAPOCOMAPI_SetUserProfileAlias(endpoint, L"GlobalProfile\\AnyContent", L"x"); }},
        {"alias, empty", [&] { return ZVAPOCOMAPI_SetUserProfileAlias(endpoint, L"", L"x"); }},
        {"alias with a line feed", [&] { return ZVAPOCOMAPI_SetUserProfileAlias(endpoint, L"GlobalProfile", L"a\nb"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared each time, so that the error seen afterwards comes from this call and not from
        // the case before it.
        ZVAPOCOMAPI_SetLastError(api, 0);
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(LastError(), ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE);
    }
    // After all the refusals nothing may have moved: the current profile is the same, the
    // parameter tree still stands, and no alias was stored on the profile or on the key below it.
    EXPECT_EQ(Endpoint().UserProfileName.value, L"GlobalProfile");
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, contentTypes + L"\\Parameters"));
    EXPECT_FALSE(ReadRaw(HKEY_LOCAL_MACHINE, contentTypes, L"ProfileAlias"));
    EXPECT_FALSE(ReadRaw(HKEY_LOCAL_MACHINE, ProfileKey(L"GlobalProfile"), L"ProfileAlias"));
}

TEST_F(UserProfileExports, TheCurrentProfileIsTheRegistrysAndGoesOutTerminatedAtACharacterBoundary)
{
    MakeProfile(L"Night");
    // Another process's choice, written as its store writes it.
    ASSERT_TRUE(WriteRaw(HKEY_LOCAL_MACHINE, device.ConfigKey(L"EFX"), L"UserProfile", REG_SZ, L"GlobalProfile",
                         sizeof(L"GlobalProfile")));
    // The getter follows the value in the registry, not the name the endpoint remembers. Reading
    // it also moves the endpoint's parameter path to that profile, so later parameter calls use
    // the right tree.
    EXPECT_EQ(CurrentProfile(), L"GlobalProfile");
    EXPECT_EQ(Endpoint().ParamRegKeyName.value, ProfileKey(L"GlobalProfile") + L"\\AnyContent\\Parameters");

    // 255 euro signs, the longest key name, need 765 bytes of UTF-8: the
    // narrow form holds the first 170 of them.
    const std::wstring euros = Repeated(L"\u20AC", 255);
    ASSERT_EQ(ZVAPOCOMAPI_SetUserProfileW(endpoint, euros.c_str()), 1);
    EXPECT_EQ(CurrentProfile(), euros);
    char narrow[512];
    std::memset(narrow, '?', sizeof(narrow));
    ASSERT_EQ(ZVAPOCOMAPI_GetUserProfile(endpoint, narrow), 1);
    // A buffer of 512 bytes has 511 for text. 170 signs take 510 bytes, and the one byte left
    // can't hold a part of the next sign, so the text ends there.
    ASSERT_EQ(std::strlen(narrow), 510u);
    for (size_t i = 0; i < 510; i += 3)
        EXPECT_EQ(std::memcmp(narrow + i, "\xE2\x82\xAC", 3), 0) << i;
    // A longer name is cut to the longest key name.
    const std::wstring longer = Repeated(L"p", 300);
    // Setting succeeds for 300 characters, and what comes back is the first 255, which is the name
    // the key really has.
    ASSERT_EQ(ZVAPOCOMAPI_SetUserProfileW(endpoint, longer.c_str()), 1);
    EXPECT_EQ(CurrentProfile(), longer.substr(0, 255));
    EXPECT_EQ(ZVAPOCOMAPI_GetUserProfile(endpoint, nullptr), 1) << "without a buffer";
}

TEST_F(UserProfileExports, AnAliasIsTheProfilesNameUntilOneIsStoredAndAlwaysComesBackTerminated)
{
    // Without a stored alias the name itself is the answer, even for a profile that has no key at
    // all. Callers therefore always have something to show.
    EXPECT_EQ(Alias(L"GlobalProfile"), L"GlobalProfile");
    EXPECT_EQ(Alias(L"Missing"), L"Missing") << "a profile without a key";
    // The lower-case name reaches the same registry key, so the alias is found again under the
    // usual spelling.
    ASSERT_EQ(ZVAPOCOMAPI_SetUserProfileAlias(endpoint, L"globalprofile", L"Every day"), 1);
    EXPECT_EQ(Alias(L"GlobalProfile"), L"Every day");
    // An alias set for a profile that does not exist goes nowhere.
    ASSERT_EQ(ZVAPOCOMAPI_SetUserProfileAlias(endpoint, L"Missing", L"x"), 1);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ProfileKey(L"Missing")));

    // Planted by anyone who may write the key: 1024 bytes, no terminator
    // (the registry adds one when a terminator follows the data given).
    const std::wstring planted = Repeated(L"x", 513);
    // 513 characters are 1026 bytes, but only 1024 are handed over. What follows them in memory is
    // another "x" and no terminator, so the value is stored unterminated with 512 characters.
    ASSERT_TRUE(WriteRaw(HKEY_LOCAL_MACHINE, ProfileKey(L"GlobalProfile"), L"ProfileAlias", REG_SZ, planted.data(),
                         1024));
    ASSERT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, ProfileKey(L"GlobalProfile"), L"ProfileAlias")->bytes.size(), 1024u);
    // The buffer holds 512 characters and one is needed for the terminator, so the last "x" gives
    // way.
    EXPECT_EQ(Alias(L"GlobalProfile"), planted.substr(0, 511));
    // Longer than the buffer's 1024 bytes: the name.
    const std::wstring tooLong = Repeated(L"y", 600);
    // 601 units with the terminator are 1202 bytes, more than the 1024 the read has room for. The
    // alias is then not cut but ignored, and the profile's name is returned.
    ASSERT_TRUE(WriteRaw(HKEY_LOCAL_MACHINE, ProfileKey(L"GlobalProfile"), L"ProfileAlias", REG_SZ, tooLong.c_str(),
                         static_cast<DWORD>((tooLong.size() + 1) * sizeof(wchar_t))));
    EXPECT_EQ(Alias(L"GlobalProfile"), L"GlobalProfile");

    // Without a name or a buffer there is nothing to do.
    wchar_t untouched[4] = L"abc";
    EXPECT_EQ(ZVAPOCOMAPI_GetUserProfileAlias(endpoint, nullptr, untouched), 1);
    EXPECT_EQ(std::wstring(untouched), L"abc");
    EXPECT_EQ(ZVAPOCOMAPI_GetUserProfileAlias(endpoint, L"GlobalProfile", nullptr), 1);
    EXPECT_EQ(ZVAPOCOMAPI_SetUserProfileAlias(endpoint, L"GlobalProfile", nullptr), 1);
}

// The profile tree is found through the APO type, so an endpoint opened without one can't set,
// copy or delete.
TEST_F(UserProfileExports, WithoutTheAPOTypeTheProfileExportsThatNeedTheTreeFailWithNotSet)
{
    // Replaces the fixture's endpoint with one on which no APO type has been set. The helpers and
    // lambdas read the same member and so use this one.
    ASSERT_NE(endpoint = ZVAPOCOMAPI_GetEndpoint(api, device.Id().c_str(), 0), nullptr);
    const std::function<int()> calls[] = {
        [&] { return ZVAPOCOMAPI_SetUserProfileW(endpoint, L"Night"); },
        [&] { return ZVAPOCOMAPI_CopyUserProfile(endpoint, L"GlobalProfile", L"Night"); },
        [&] { return ZVAPOCOMAPI_DeleteUserProfile(endpoint, L"GlobalProfile"); },
    };
    for (const auto& call : calls) {
        ZVAPOCOMAPI_SetLastError(api, 0);
        EXPECT_EQ(call(), 0);
        EXPECT_EQ(LastError(), ZVAPOCOMAPI_ERROR_APO_TYPE_NOT_SET);
    }
    // The getter fails once, for the value it has not reported yet.
    wchar_t profile[512] = L"untouched";
    // The failing call must leave the caller's buffer alone. The second call then succeeds with
    // the default profile's name and clears the last error.
    EXPECT_EQ(ZVAPOCOMAPI_GetUserProfileW(endpoint, profile), 0);
    EXPECT_EQ(LastError(), ZVAPOCOMAPI_ERROR_APO_TYPE_NOT_SET);
    EXPECT_EQ(std::wstring(profile), L"untouched");
    EXPECT_EQ(ZVAPOCOMAPI_GetUserProfileW(endpoint, profile), 1);
    EXPECT_EQ(LastError(), 0);
    EXPECT_EQ(std::wstring(profile), L"GlobalProfile");
}

// Lists handed out stay the caller's to free after their endpoint has gone.
TEST_F(UserProfileExports, NameListsStayFreeableAfterTheirEndpointIsFreed)
{
    int profileCount = 0;
    wchar_t** profiles = nullptr;
    uint64_t tag = 0;
    ASSERT_EQ(ZVAPOCOMAPI_GetUserProfiles(endpoint, &profileCount, &profiles, &tag), 1);
    ASSERT_NE(profiles, nullptr);
    unsigned configCount = 0;
    wchar_t** configs = nullptr;
    ASSERT_EQ(ZVAPOCOMAPI_GetIOConfigs(endpoint, &configCount, &configs), 1);
    ASSERT_NE(configs, nullptr);
    ASSERT_EQ(ZVAPOCOMAPI_FreeEndpoint(endpoint), 1);
    void* freed = std::exchange(endpoint, nullptr);
    EXPECT_EQ(ZVAPOCOMAPI_FreeProfileNames(freed, profileCount, profiles), 1);
    EXPECT_EQ(ZVAPOCOMAPI_FreeIOConfigs(freed, static_cast<int>(configCount), configs), 1);
}
