// Every configuration export with a handle that is no live endpoint: a null
// one, a freed one and an API handle. Each fails at once and changes no
// error value.
#include "tests/controlapi/EFXEndpointFixture.h"

#include <functional>
#include <string>

namespace {
// Binds an export's other arguments, so one loop can drive exports of different signatures by
// varying only the handle.
struct Export {
    const char* name;
    std::function<int(void*)> call;
};

// The table is built on the first call and lasts as long as the process, so the returned pointer
// stays valid; its length has to go out separately.
const Export* Exports(size_t& count)
{
    // The lambdas capture nothing and can name these only because they are static; the storage
    // must also outlive this function, since the test makes the calls after it has returned.
    static wchar_t wide[512];
    static char narrow[1024];
    static int count32;
    static unsigned countU;
    static wchar_t** list;
    static uint64_t tag;
    // The frees get a null list, which a live endpoint accepts, so a 0 from them points at the
    // handle and not at the list.
    static const Export exports[] = {
        {"GetUserProfileW", [](void* h) { return ZVAPOCOMAPI_GetUserProfileW(h, wide); }},
        {"GetUserProfile", [](void* h) { return ZVAPOCOMAPI_GetUserProfile(h, narrow); }},
        {"SetUserProfileW", [](void* h) { return ZVAPOCOMAPI_SetUserProfileW(h, L"Night"); }},
        {"SetUserProfile", [](void* h) { return ZVAPOCOMAPI_SetUserProfile(h, "Night"); }},
        {"GetUserProfiles", [](void* h) { return ZVAPOCOMAPI_GetUserProfiles(h, &count32, &list, &tag); }},
        {"FreeProfileNames", [](void* h) { return ZVAPOCOMAPI_FreeProfileNames(h, 0, nullptr); }},
        {"CopyUserProfile", [](void* h) { return ZVAPOCOMAPI_CopyUserProfile(h, L"GlobalProfile", L"Night"); }},
        {"DeleteUserProfile", [](void* h) { return ZVAPOCOMAPI_DeleteUserProfile(h, L"Night"); }},
        {"GetUserProfileAlias", [](void* h) { return ZVAPOCOMAPI_GetUserProfileAlias(h, L"GlobalProfile", wide); }},
        {"SetUserProfileAlias", [](void* h) { return ZVAPOCOMAPI_SetUserProfileAlias(h, L"GlobalProfile", L"x"); }},
        {"GetContentType", [](void* h) { return ZVAPOCOMAPI_GetContentType(h, narrow); }},
        {"GetDetectedContentType", [](void* h) { return ZVAPOCOMAPI_GetDetectedContentType(h, narrow); }},
        {"SetContentType", [](void* h) { return ZVAPOCOMAPI_SetContentType(h, "Movie"); }},
        {"SetDetectedContentType", [](void* h) { return ZVAPOCOMAPI_SetDetectedContentType(h, "Movie"); }},
        {"GetContentTypes", [](void* h) { return ZVAPOCOMAPI_GetContentTypes(h, &countU, &list); }},
        {"FreeContentTypes", [](void* h) { return ZVAPOCOMAPI_FreeContentTypes(h, 0, nullptr); }},
        {"RegGetContentTypes", [](void* h) { return ZVAPOCOMAPI_RegGetContentTypes(h, &count32, &list, &tag); }},
        {"RegFreeContentTypes", [](void* h) { return ZVAPOCOMAPI_RegFreeContentTypes(h, 0, nullptr); }},
        {"RegGetContentTypeAlias",
         [](void* h) { return ZVAPOCOMAPI_RegGetContentTypeAlias(h, L"AnyContent", wide); }},
        {"GetEngine", [](void* h) { return ZVAPOCOMAPI_GetEngine(h, narrow); }},
        {"GetIOConfig", [](void* h) { return ZVAPOCOMAPI_GetIOConfig(h, narrow); }},
        {"SetEngine",
         [](void* h) { return ZVAPOCOMAPI_SetEngine(h, "ZVCRV", ZVAPOCOMAPI_GetEngineDefaultConfig("ZVCRV")); }},
        {"SetIOConfig", [](void* h) { return ZVAPOCOMAPI_SetIOConfig(h, "Speakers"); }},
        {"GetIOConfigs", [](void* h) { return ZVAPOCOMAPI_GetIOConfigs(h, &countU, &list); }},
        {"FreeIOConfigs", [](void* h) { return ZVAPOCOMAPI_FreeIOConfigs(h, 0, nullptr); }},
    };
    count = std::size(exports);
    return exports;
}
}  // namespace

TEST_F(EFXEndpointTest, EveryConfigurationExportRefusesAHandleThatIsNoLiveEndpoint)
{
    // A second handle on the same device, while the fixture's own endpoint stays open for the
    // checks at the end.
    void* freed = ZVAPOCOMAPI_GetEndpoint(api, device.Id().c_str(), 0);
    ASSERT_NE(freed, nullptr);
    ASSERT_EQ(ZVAPOCOMAPI_FreeEndpoint(freed), 1);
    size_t count = 0;
    const Export* exports = Exports(count);
    // A new table entry needs this number raised too. Three handles times 25 exports make 75
    // calls.
    ASSERT_EQ(count, 25u);
    // The cast gives the braced list a single element type, which the loop needs to compile. The
    // API handle is live, so it has to be refused for its kind.
    for (void* handle : {static_cast<void*>(nullptr), freed, api}) {
        for (size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(exports[i].name);
            // Planted afresh before each call, so an export that sets an error, or resets it to 0,
            // is caught without spoiling the check of the next one.
            ZVAPOCOMAPI_SetLastError(api, 77);
            EXPECT_EQ(exports[i].call(handle), 0);
            EXPECT_EQ(ZVAPOCOMAPI_GetLastError(nullptr), 77);
            EXPECT_EQ(LastError(), 77);
        }
    }
    // The live endpoint passes the check, and nothing above changed it.
    EXPECT_EQ(Endpoint().UserProfileName.value, L"GlobalProfile");
    // The table tried to set "Movie" and "ZVCRV"; either would show here had a refused call
    // reached the live endpoint.
    EXPECT_EQ(Endpoint().ContentTypeName.value, L"AnyContent");
    EXPECT_EQ(Endpoint().EngineShortName.value, L"ZVPLLS");
}
