// The endpoint properties of the product and its audio driver that an I/O
// configuration is derived from, as the driver's installation writes them:
// the endpoint index and the driver's mode switches. The Windows keys
// (PKEY_AudioEndpoint_FormFactor, PKEY_AudioEndpoint_JackSubType) come from
// mmdeviceapi.h and are defined in AudioEndpointPropertyKeys.cpp.
#pragma once

#include <windows.h>
#include <propsys.h>

inline constexpr PROPERTYKEY PKEY_ZVAPO_EndpointIndex = {
    {0x6A6414E7, 0x39E4, 0x491F, {0x8B, 0x8C, 0xC9, 0x02, 0x8A, 0xC7, 0xD6, 0x59}}, 0};
inline constexpr PROPERTYKEY PKEY_ZDDRV_RedirectHeadphone_Enable = {
    {0x3BA0CD54, 0x830F, 0x4551, {0xA6, 0xEB, 0xF3, 0xEA, 0xB6, 0x8E, 0x37, 0x00}}, 1};
inline constexpr PROPERTYKEY PKEY_ZDDRV_Headphone_Mode = {
    {0x3BA0CD54, 0x830F, 0x4551, {0xA6, 0xEB, 0xF3, 0xEA, 0xB6, 0x8E, 0x37, 0x00}}, 4};
inline constexpr PROPERTYKEY PKEY_ZDDRV_Internal_Speaker_Mode = {
    {0x3BA0CD54, 0x830F, 0x4551, {0xA6, 0xEB, 0xF3, 0xEA, 0xB6, 0x8E, 0x37, 0x00}}, 6};
