// The APO types an endpoint can be set to, by their texts, and the kind of
// processing object the product's APO module makes for each.
#pragma once

#include "ZVAPOCOMAPI.h"

#include <cstdint>

// "EFX", "MFX", "SFX", "LFX" or "GFX", compared exactly and case-sensitively;
// ZVAPOCOMAPI_APOType_NotSet for any other text and for null.
ZVAPOCOMAPI_APOType APOTypeFromText(const wchar_t* text);
// The kind ZVAPOAPI_Initialize takes: 3 for EFX, 2 for MFX and GFX, 1 for
// SFX and LFX; 0 for a value without one.
int32_t ApoModuleKindOf(int32_t apoType);
