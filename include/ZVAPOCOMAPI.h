/* Control API of ZVCOMN64.dll: its exports and the records that cross its
 * boundary. Compiles as C and as C++. */
#ifndef ZVAPOCOMAPI_H
#define ZVAPOCOMAPI_H

#include <stddef.h>
#include <stdint.h>

/* The Windows types of the effect-property exports, by their tags. */
struct _GUID;
struct tagVARIANT;

#ifdef __cplusplus
extern "C" {
#endif

/* The reach of a parameter write or reset. */
typedef enum _ZVAPOCOMAPI_ParamScope {
    ZVAPOCOMAPI_ParamScope_ContentType = 0,          /* the current parameter key only */
    ZVAPOCOMAPI_ParamScope_APOType = 1,              /* every key of the APO type in the current profile */
    ZVAPOCOMAPI_ParamScope_IOConfig = 2,             /* ... and of the current I/O configuration */
    ZVAPOCOMAPI_ParamScope_APOTypeAllProfiles = 3,   /* every key of the APO type */
    ZVAPOCOMAPI_ParamScope_IOConfigAllProfiles = 4   /* every key of the I/O configuration, all profiles */
} _ZVAPOCOMAPI_ParamScope;

#define ZVAPOCOMAPI_ENGINE_CONFIG_MAX_PAIRS 64
#define ZVAPOCOMAPI_ENGINE_CONFIG_BYTES 524

/* One component of an engine, as ZVDSPAPI_CreateComponent takes it. */
typedef struct _ZVAPOCOMAPI_ComponentPair {
    int32_t componentType;
    int32_t componentId;
} _ZVAPOCOMAPI_ComponentPair;

/* The components an engine is built from. Stored byte for byte in the
 * registry and in preset files: 524 bytes, little-endian, no padding. */
typedef struct _ZVAPOCOMAPI_EngineConfig {
    int32_t Size;     /* bytes that count, header included: 12 + 8 * Count */
    int32_t Reserved; /* 0 when built here; carried and compared only */
    int32_t Count;    /* valid pairs, 0 to 64; the others are 0 */
    _ZVAPOCOMAPI_ComponentPair Pairs[ZVAPOCOMAPI_ENGINE_CONFIG_MAX_PAIRS];
} _ZVAPOCOMAPI_EngineConfig;

/* One row of the user parameter table. */
typedef struct _ZVAPOCOMAPI_UserParamInfo {
    int32_t userParamId; /* 0 to 27; 0 in any row but row 0 marks the parameter as absent */
    int32_t componentId; /* -1: endpoint-wide parameter */
    int32_t paramId;
    int32_t scope;       /* a _ZVAPOCOMAPI_ParamScope, reported only */
    int32_t category;    /* 2 set by the user, 1 status flag, 0 bypass */
} _ZVAPOCOMAPI_UserParamInfo;

/* Error codes kept per API context (and process-wide for a null handle);
 * 0 is success. */
typedef enum ZVAPOCOMAPI_ErrorCode {
    ZVAPOCOMAPI_ERROR_INVALID_APO_TYPE = -2,
    ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_ID = -3,
    ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE = -4,
    ZVAPOCOMAPI_ERROR_APO_TYPE_NOT_SET = -9,
    ZVAPOCOMAPI_ERROR_PARAMETER_NOT_SUPPORTED = -10,
    ZVAPOCOMAPI_ERROR_ENDPOINT_NOT_FOUND = -11,
    ZVAPOCOMAPI_ERROR_ENDPOINT_UNAVAILABLE = -15,
    ZVAPOCOMAPI_ERROR_PROPERTY_ACCESS_FAILED = -16,
    ZVAPOCOMAPI_ERROR_REGISTRY_WRITE_FAILED = -21,
    ZVAPOCOMAPI_ERROR_NO_ENDPOINT_VOLUME = 255,
    /* a Windows call failed; ZVAPOCOMAPI_GetWindowsLastError has its code */
    ZVAPOCOMAPI_ERROR_WINDOWS_ERRORCODE = -256
} ZVAPOCOMAPI_ErrorCode;

/* The built-in endpoint properties, read with a null property GUID. */
typedef enum ZVAPOCOMAPI_EndpointPropID {
    ZVAPOCOMAPI_EndpointPropID_DeviceID = 0,       /* VT_BSTR */
    ZVAPOCOMAPI_EndpointPropID_SSID = 1,           /* VT_BSTR */
    ZVAPOCOMAPI_EndpointPropID_FriendlyName = 2,   /* as stored */
    ZVAPOCOMAPI_EndpointPropID_EngineName = 3,     /* VT_BSTR */
    ZVAPOCOMAPI_EndpointPropID_EndpointIndex = 4,  /* VT_I4 */
    ZVAPOCOMAPI_EndpointPropID_EndpointState = 5,  /* VT_I4 */
    ZVAPOCOMAPI_EndpointPropID_PresetZipPath = 6,  /* VT_BSTR */
    ZVAPOCOMAPI_EndpointPropID_PresetFilePath = 7  /* VT_BSTR */
} ZVAPOCOMAPI_EndpointPropID;

typedef enum ZVAPOCOMAPI_APOType {
    ZVAPOCOMAPI_APOType_NotSet = 0,
    ZVAPOCOMAPI_APOType_EFX = 1,
    ZVAPOCOMAPI_APOType_MFX = 2,
    ZVAPOCOMAPI_APOType_SFX = 3,
    ZVAPOCOMAPI_APOType_GFX = 4,
    ZVAPOCOMAPI_APOType_LFX = 5
} ZVAPOCOMAPI_APOType;

/* Handles are opaque; BOOL results are 1 or 0. A null or freed handle fails
 * at once and changes no error value. */

/* A new API context with notifications (ZVAPOCOMAPI_InitializeAPIEx(1)). */
void* ZVAPOCOMAPI_InitializeAPI(void);
/* A new API context; NULL when it cannot be made. */
void* ZVAPOCOMAPI_InitializeAPIEx(int needsNotificationClient);
int ZVAPOCOMAPI_FreeAPI(void* apiHandle);

/* For NULL the process-wide values, for an API or endpoint handle the values
 * of its API context, for anything else -1. */
int32_t ZVAPOCOMAPI_GetLastError(void* handle);
int32_t ZVAPOCOMAPI_GetWindowsLastError(void* handle);
/* Stores the code in the handle's API context, if any, and process-wide. */
void ZVAPOCOMAPI_SetLastError(void* handle, int32_t code);
int ZVAPOCOMAPI_CheckAPIHandleForConsistency(void* apiHandle);
int ZVAPOCOMAPI_CheckEPHandleForConsistency(void* epHandle);

/* Endpoint IDs of one flow (0 render, 1 capture, other values both) in the
 * given states. *tag: pass back the last tag received to get an empty list
 * while nothing changed; ~0 always lists and is left alone. Free the list
 * with ZVAPOCOMAPI_FreeEndpointIDs. */
int ZVAPOCOMAPI_GetEndpointIDs(void* apiHandle, unsigned int* count, wchar_t*** ids, unsigned int flow,
                               uint32_t stateMask, uint64_t* tag);
/* presetOnly: only endpoints with a preset, the maker's USB endpoints
 * included. */
int ZVAPOCOMAPI_GetEndpointIDsEx(void* apiHandle, unsigned int* count, wchar_t*** ids, unsigned int flow,
                                 uint32_t stateMask, int presetOnly, uint64_t* tag);
int ZVAPOCOMAPI_FreeEndpointIDs(void* apiHandle, int count, wchar_t** ids);
/* Whether the endpoint's preset package holds a preset for it, into
 * *hasPreset when given; 0 when the endpoint cannot be opened. */
int ZVAPOCOMAPI_GetEndpointHasPreset(void* apiHandle, const wchar_t* endpointID, int* hasPreset);

/* Zeroes `count` rows and fills those of the 28-row user parameter table
 * that the engine (by short name) has; always 1. */
int ZVAPOCOMAPI_GetUserParamInfos(const wchar_t* engineShortName, _ZVAPOCOMAPI_UserParamInfo* infos, int count);

/* Effect (FX) properties of an endpoint, by format id and property id,
 * through the system's effect policy or (the Ex2 forms) through the
 * endpoint's system-effects property store of the effect `clsid`: store 0
 * the default store, 1 the user store, any other the volatile store. A
 * failure records ZVAPOCOMAPI_ERROR_PROPERTY_ACCESS_FAILED. Values cross as
 * VARIANTs, allocated with ZVAPOCOMAPI_AllocateVARIANT (empty) and freed
 * with ZVAPOCOMAPI_FreeVARIANT. */
int ZVAPOCOMAPI_GetEndpointFxPropertyValueEx(void* apiHandle, const wchar_t* endpointID, const struct _GUID* fmtid,
                                             int pid, struct tagVARIANT* value);
int ZVAPOCOMAPI_SetEndpointFxPropertyValueEx(void* apiHandle, const wchar_t* endpointID, const struct _GUID* fmtid,
                                             int pid, const struct tagVARIANT* value);
int ZVAPOCOMAPI_GetEndpointFxPropertyValueEx2(void* apiHandle, const wchar_t* endpointID, const struct _GUID* clsid,
                                              int store, const struct _GUID* fmtid, int pid, struct tagVARIANT* value);
int ZVAPOCOMAPI_SetEndpointFxPropertyValueEx2(void* apiHandle, const wchar_t* endpointID, const struct _GUID* clsid,
                                              int store, const struct _GUID* fmtid, int pid,
                                              const struct tagVARIANT* value);
/* 0, with *value null, when the VARIANT cannot be allocated. */
int ZVAPOCOMAPI_AllocateVARIANT(struct tagVARIANT** value);
/* Clears and frees; 0 (and nothing freed) when the VARIANT does not clear. */
int ZVAPOCOMAPI_FreeVARIANT(struct tagVARIANT* value);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#define ZVAPOCOMAPI_STATIC_ASSERT(condition, text) static_assert(condition, text)
#else
#define ZVAPOCOMAPI_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif
ZVAPOCOMAPI_STATIC_ASSERT(sizeof(_ZVAPOCOMAPI_ParamScope) == 4, "_ZVAPOCOMAPI_ParamScope is 32 bits");
ZVAPOCOMAPI_STATIC_ASSERT(sizeof(_ZVAPOCOMAPI_EngineConfig) == ZVAPOCOMAPI_ENGINE_CONFIG_BYTES,
                          "_ZVAPOCOMAPI_EngineConfig is 524 bytes");
ZVAPOCOMAPI_STATIC_ASSERT(offsetof(_ZVAPOCOMAPI_EngineConfig, Count) == 8, "_ZVAPOCOMAPI_EngineConfig: Count at 8");
ZVAPOCOMAPI_STATIC_ASSERT(offsetof(_ZVAPOCOMAPI_EngineConfig, Pairs) == 12, "_ZVAPOCOMAPI_EngineConfig: pairs at 12");
ZVAPOCOMAPI_STATIC_ASSERT(sizeof(_ZVAPOCOMAPI_UserParamInfo) == 20, "_ZVAPOCOMAPI_UserParamInfo is 20 bytes");
ZVAPOCOMAPI_STATIC_ASSERT(sizeof(ZVAPOCOMAPI_ErrorCode) == 4, "ZVAPOCOMAPI_ErrorCode is 32 bits");
ZVAPOCOMAPI_STATIC_ASSERT(sizeof(ZVAPOCOMAPI_EndpointPropID) == 4, "ZVAPOCOMAPI_EndpointPropID is 32 bits");
ZVAPOCOMAPI_STATIC_ASSERT(sizeof(ZVAPOCOMAPI_APOType) == 4, "ZVAPOCOMAPI_APOType is 32 bits");
#undef ZVAPOCOMAPI_STATIC_ASSERT

#endif /* ZVAPOCOMAPI_H */
