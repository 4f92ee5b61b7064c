// The product's endpoint properties that the store reads, as the audio
// driver's installation writes them, and the property sets into which it
// mirrors the content type and the detected content type.
#pragma once

#include <windows.h>
#include <propsys.h>

// VT_UI4: whether the endpoint has the product's effects.
inline constexpr PROPERTYKEY PKEY_ZVAPO_IsSupported = {
    {0x6A6414E7, 0x39E4, 0x491F, {0x8B, 0x8C, 0xC9, 0x02, 0x8A, 0xC7, 0xD6, 0x59}}, 1};
// VT_LPWSTR: the folder of the preset packages, with environment variables.
inline constexpr PROPERTYKEY PKEY_ZVAPO_PresetZipDir = {
    {0x6A6414E7, 0x39E4, 0x491F, {0x8B, 0x8C, 0xC9, 0x02, 0x8A, 0xC7, 0xD6, 0x59}}, 3};

// The endpoint-wide switches mirrored into endpoint properties, the auto
// preset's among them (PKEY_ZVAPO_HasAutoPreset, PKEY_ZVAPO_EnableAutoPreset).
#include "store/MirroredEndpointParams.h"

// The sets of the content type and of the detected content type; the
// property id is chosen by the APO type.
inline constexpr GUID ZVAPO_ContentTypePropertySet = {
    0xA1784D91, 0x5E58, 0x49C4, {0xA5, 0xFC, 0xA3, 0x3D, 0xC8, 0xB6, 0x6A, 0x19}};
inline constexpr GUID ZVAPO_DetectedContentTypePropertySet = {
    0x6E64B2ED, 0xF750, 0x41BF, {0x8D, 0xC8, 0x2C, 0x44, 0x19, 0xCC, 0xFC, 0x84}};
