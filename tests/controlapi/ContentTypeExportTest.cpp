// The content type exports over the product's endpoint: the current and the
// detected content type as the registry has them, the preset's and the
// registry's content types as lists, and the content types' aliases.
#include "tests/controlapi/EFXEndpointFixture.h"
#include "tests/store/RegistryValues.h"
#include "tests/support/TraceCapture.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {
class ContentTypeExports : public EFXEndpointTest {
protected:
    // The terminator must lie within the first 512 bytes, half of what Name allows for the engine
    // and the I/O configuration.
    std::string ContentType(int (*getter)(void*, char*)) { return Utf8Name(getter, 512); }
    // Reads the registry directly, so a test can check what an export stored without relying on
    // another export. An absent value gives a text of its own instead of failing the read.
    std::wstring ConfigText(const wchar_t* name)
    {
        const auto value = ConfigValue(name);
        return value ? value->AsText() : L"(missing)";
    }
    // The buffer is filled first so that neither leftover text nor a chance terminator can pass
    // for an alias the export wrote.
    std::wstring Alias(const wchar_t* contentType)
    {
        wchar_t alias[512];
        std::wmemset(alias, L'?', 512);
        EXPECT_EQ(ZVAPOCOMAPI_RegGetContentTypeAlias(endpoint, contentType, alias), 1);
        return alias;
    }
    using ListFn = int (*)(void*, unsigned*, wchar_t***);
    using FreeFn = int (*)(void*, int, wchar_t**);
    // Take copies the names before it hands the list to the matching free export, so the result
    // outlives the list. The cast is needed because these exports count in unsigned while their
    // frees take an int.
    Names PresetList(ListFn list, FreeFn free)
    {
        unsigned count = 0;
        wchar_t** names = nullptr;
        EXPECT_EQ(list(endpoint, &count, &names), 1);
        return Take(static_cast<int>(count), names, free).names;
    }
};
}  // namespace

TEST_F(ContentTypeExports, TheContentTypeIsTheRegistrysAndIsTracedOnlyWhenItChanged)
{
    // Starts before the first read, because that read's own trace line is checked.
    TraceCapture capture(Endpoint().ExportTraceTarget());
    EXPECT_EQ(ContentType(ZVAPOCOMAPI_GetContentType), "AnyContent");
    EXPECT_TRUE(capture.Saw(L"Content Type = AnyContent\n"));
    // Another process's switch, written as its store writes it.
    ASSERT_TRUE(WriteRaw(HKEY_LOCAL_MACHINE, device.ConfigKey(L"EFX"), L"ContentType", REG_SZ, L"Movie",
                         sizeof(L"Movie")));
    capture.Clear();
    EXPECT_EQ(ContentType(ZVAPOCOMAPI_GetContentType), "Movie");
    // The getter does more than report: on finding "Movie" in the registry it also moves the
    // endpoint to that content type's parameter key.
    EXPECT_EQ(Endpoint().ParamRegKeyName.value, ProfileKey(L"GlobalProfile") + L"\\Movie\\Parameters");
    EXPECT_TRUE(capture.Saw(L"Content Type = Movie\n"));
    // Without this, the line traced by the previous read would still be there and the check for no
    // new trace would fail.
    capture.Clear();
    EXPECT_EQ(ContentType(ZVAPOCOMAPI_GetContentType), "Movie");
    EXPECT_FALSE(capture.Saw(L"Content Type = Movie\n"));
    // A null buffer is no error for this getter, unlike the null out pointers of the list exports.
    EXPECT_EQ(ZVAPOCOMAPI_GetContentType(endpoint, nullptr), 1);
}

TEST_F(ContentTypeExports, SettingTheContentTypeSwitchesTheEndpointAndStoresTheChoice)
{
    TraceCapture capture(Endpoint().ExportTraceTarget());
    ASSERT_EQ(ZVAPOCOMAPI_SetContentType(endpoint, "Movie"), 1);
    EXPECT_EQ(LastError(), 0);
    EXPECT_EQ(ConfigText(L"ContentType"), L"Movie");
    EXPECT_EQ(Endpoint().ParamRegKeyName.value, ProfileKey(L"GlobalProfile") + L"\\Movie\\Parameters");
    // The handle's digits differ from run to run, so only the text before them and the argument
    // after them are matched; rfind from position 0 tests for a prefix.
    bool scoped = false;
    for (const std::wstring& line : capture.Messages())
        scoped = scoped || (line.rfind(L"{ ZVAPOCOMAPI_SetContentType(epHandle = 0x", 0) == 0 &&
                            line.find(L", ContentType = Movie)") != std::wstring::npos);
    EXPECT_TRUE(scoped);

    // A content type is one key below the profile's.
    for (const char* refused : {"Movie\\Parameters", static_cast<const char*>(nullptr), "\xC3("}) {
        // The first name holds a key separator, the second is null, and the third is malformed
        // UTF-8: 0xC3 opens a two-byte sequence, but "(" is 0x28, outside the continuation range
        // 0x80 to 0xBF.
        EXPECT_EQ(ZVAPOCOMAPI_SetContentType(endpoint, refused), 0);
        EXPECT_EQ(LastError(), ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE);
    }
    EXPECT_EQ(ConfigText(L"ContentType"), L"Movie");
}

TEST_F(ContentTypeExports, TheDetectedContentTypeIsStoredAndANullOneClearsIt)
{
    ASSERT_EQ(ZVAPOCOMAPI_SetDetectedContentType(endpoint, "Game"), 1);
    EXPECT_EQ(ConfigText(L"DetectedContentType"), L"Game");
    EXPECT_EQ(Endpoint().DetectedContentTypeName.value, L"Game");
    EXPECT_EQ(ContentType(ZVAPOCOMAPI_GetDetectedContentType), "Game");
    // Auto preset is off: the content type stays.
    EXPECT_EQ(Endpoint().ContentTypeName.value, L"AnyContent");

    ASSERT_TRUE(WriteRaw(HKEY_LOCAL_MACHINE, device.ConfigKey(L"EFX"), L"DetectedContentType", REG_SZ, L"Voice",
                         sizeof(L"Voice")));
    // The registry wins over what the endpoint was last told: the export set "Game", yet the value
    // written behind its back comes out.
    EXPECT_EQ(ContentType(ZVAPOCOMAPI_GetDetectedContentType), "Voice");

    // Null is a valid argument here, whereas ZVAPOCOMAPI_SetContentType refuses it.
    ASSERT_EQ(ZVAPOCOMAPI_SetDetectedContentType(endpoint, nullptr), 1);
    EXPECT_EQ(ConfigText(L"DetectedContentType"), L"");
    EXPECT_EQ(Endpoint().DetectedContentTypeName.value, L"");
    EXPECT_EQ(ZVAPOCOMAPI_SetDetectedContentType(endpoint, "Voice\\Deeper"), 0);
    EXPECT_EQ(LastError(), ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE);
    EXPECT_EQ(ConfigText(L"DetectedContentType"), L"");
}

TEST_F(ContentTypeExports, ThePresetsContentTypesAndIOConfigurationsGoOutAsWideLists)
{
    EXPECT_EQ(PresetList(ZVAPOCOMAPI_GetContentTypes, ZVAPOCOMAPI_FreeContentTypes),
              (Names{L"AnyContent", L"Movie"}));
    EXPECT_EQ(PresetList(ZVAPOCOMAPI_GetIOConfigs, ZVAPOCOMAPI_FreeIOConfigs), Names{L"AnyOutput"});
    unsigned count = 0;
    wchar_t** names = nullptr;
    // Both out pointers are required: leaving out either the count or the list makes the call
    // fail.
    for (ListFn list : {ListFn{ZVAPOCOMAPI_GetContentTypes}, ListFn{ZVAPOCOMAPI_GetIOConfigs}}) {
        EXPECT_EQ(list(endpoint, nullptr, &names), 0);
        EXPECT_EQ(list(endpoint, &count, nullptr), 0);
        EXPECT_EQ(LastError(), ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE);
    }
    // A null list frees nothing and succeeds.
    EXPECT_EQ(ZVAPOCOMAPI_FreeContentTypes(endpoint, 3, nullptr), 1);
    EXPECT_EQ(ZVAPOCOMAPI_FreeIOConfigs(endpoint, 3, nullptr), 1);
}

TEST_F(ContentTypeExports, TheRegistrysContentTypesComeUnderATagThatMovesWithThem)
{
    uint64_t tag = 0;
    const Names first = RegContentTypes(&tag).names;
    // The preset also offers "Movie", but the registry lists a content type only once its keys
    // exist. A tag of 0 gets the full list and is moved to the current state.
    ASSERT_EQ(first, Names{L"AnyContent"});
    // A null list means that nothing changed since the tag, not that there are no content types.
    EXPECT_TRUE(RegContentTypes(&tag).nullList) << "unchanged";

    // The switch builds the new content type's keys.
    ASSERT_EQ(ZVAPOCOMAPI_SetContentType(endpoint, "Movie"), 1);
    EXPECT_EQ(RegContentTypes(&tag).names, (Names{L"AnyContent", L"Movie"}));
    EXPECT_TRUE(RegContentTypes(&tag).nullList);
    // Another profile has content types of its own.
    ASSERT_EQ(ZVAPOCOMAPI_SetUserProfileW(endpoint, L"Night"), 1);
    // The endpoint keeps "Movie" as its content type across the profile switch, so that is the one
    // built under "Night"; "AnyContent" was never selected there.
    EXPECT_EQ(RegContentTypes(&tag).names, Names{L"Movie"});
    // A tag with all bits set asks for the list every time and is left as it is. The same list
    // under the ordinary tag would now come back null.
    uint64_t always = ~uint64_t{0};
    EXPECT_EQ(RegContentTypes(&always).names, Names{L"Movie"});
    EXPECT_EQ(always, ~uint64_t{0});

    int count = 0;
    wchar_t** list = nullptr;
    EXPECT_EQ(ZVAPOCOMAPI_RegGetContentTypes(endpoint, nullptr, &list, &tag), 0);
    EXPECT_EQ(ZVAPOCOMAPI_RegGetContentTypes(endpoint, &count, nullptr, &tag), 0);
    EXPECT_EQ(LastError(), ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE);
}

TEST_F(ContentTypeExports, AContentTypesAliasIsItsNameUntilOneIsStored)
{
    EXPECT_EQ(Alias(L"AnyContent"), L"AnyContent");
    // A name without a stored alias comes back as given, even when no such content type was set
    // up.
    EXPECT_EQ(Alias(L"Missing"), L"Missing");
    ASSERT_TRUE(WriteRaw(HKEY_LOCAL_MACHINE, ProfileKey(L"GlobalProfile") + L"\\AnyContent", L"ContentTypeAlias",
                         REG_SZ, L"Music", sizeof(L"Music")));
    // Registry key names ignore case, so the lower-case name finds the alias stored under
    // "AnyContent".
    EXPECT_EQ(Alias(L"anycontent"), L"Music");

    // Starts with known text, so that a refused call writing to the buffer would be noticed.
    wchar_t alias[512] = L"untouched";
    for (const wchar_t* refused : {L"", L"AnyContent\\Parameters"}) {
        EXPECT_EQ(ZVAPOCOMAPI_RegGetContentTypeAlias(endpoint, refused, alias), 0);
        EXPECT_EQ(LastError(), ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE);
    }
    // A null content type succeeds but writes nothing, so a caller cannot take a return of 1 as
    // proof that the buffer was filled.
    EXPECT_EQ(ZVAPOCOMAPI_RegGetContentTypeAlias(endpoint, nullptr, alias), 1);
    EXPECT_EQ(std::wstring(alias), L"untouched");
}
