/*
 * Maps an APO type's text to its enum value through one table, and an enum value to the APO
 * module's kind number through a switch. Unknown input is answered with a fixed value, NotSet or
 * 0, and not with an error.
 */
#include "controlapi/APOTypeNames.h"

#include <cwchar>

namespace {
struct NamedType {
    const wchar_t* text;
    ZVAPOCOMAPI_APOType type;
};

// In the order in which a text is compared.
constexpr NamedType kTypes[] = {
    {L"EFX", ZVAPOCOMAPI_APOType_EFX}, {L"MFX", ZVAPOCOMAPI_APOType_MFX}, {L"SFX", ZVAPOCOMAPI_APOType_SFX},
    {L"LFX", ZVAPOCOMAPI_APOType_LFX}, {L"GFX", ZVAPOCOMAPI_APOType_GFX},
};
}  // namespace

ZVAPOCOMAPI_APOType APOTypeFromText(const wchar_t* text)
{
    if (!text)
        return ZVAPOCOMAPI_APOType_NotSet;
    for (const NamedType& named : kTypes)
        if (std::wcscmp(text, named.text) == 0)
            return named.type;
    return ZVAPOCOMAPI_APOType_NotSet;
}

// Not reversible: a kind of 2 may stand for MFX or GFX.
int32_t ApoModuleKindOf(int32_t apoType)
{
    switch (apoType) {
    case ZVAPOCOMAPI_APOType_EFX:
        return 3;
    case ZVAPOCOMAPI_APOType_MFX:
    case ZVAPOCOMAPI_APOType_GFX:
        return 2;
    case ZVAPOCOMAPI_APOType_SFX:
    case ZVAPOCOMAPI_APOType_LFX:
        return 1;
    default:
        return 0;
    }
}
