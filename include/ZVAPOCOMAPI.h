/* Control API of ZVCOMN64.dll: its exports and the records that cross its
 * boundary. Compiles as C and as C++. */
#ifndef ZVAPOCOMAPI_H
#define ZVAPOCOMAPI_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

/* The Windows records some exports take (GUID, VARIANT and PROPERTYKEY of
 * the Windows headers), named by their tags so that this header needs none
 * of those. */
struct _GUID;
struct tagVARIANT;
struct _tagpropertykey;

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

/* The user parameters: what ZVAPOCOMAPI_GetUserParameter reads and
 * ZVAPOCOMAPI_SetUserParameter writes, as user values. Which of them an
 * endpoint has depends on its engine (ZVAPOCOMAPI_EndpointPropID_EngineName):
 * "ZVPLLS" has every one; "ZVCRV" power, the surround level, bypass and the
 * auto-preset flags; any other engine power, bypass and the auto-preset
 * flags. Another id fails with ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_ID.
 *
 * Switches read 0.0 (off) or 1.0 (on); any non-zero value sets one on, but
 * power only 1.0 exactly, and power is always written for the whole APO
 * type. Levels map 0.0 to 1.0 linearly onto decibels, from the minimum to
 * the maximum of their component's range: the preset's own range (its
 * parameters -20 and -21) or else -48 dB to +12 dB, and -54 dB to +6 dB for
 * the bass (the midpoint, 0.5, is -18 dB and -24 dB); they are read to five
 * decimals, and values above 1.0 are written beyond the maximum. Equaliser
 * bands map 0.0 to 1.0 onto a gain of -18 dB to +18 dB; a band the preset
 * does not have fails with ZVAPOCOMAPI_ERROR_PARAMETER_NOT_SUPPORTED. A
 * status flag is kept by the product's services and reported to the user
 * interface. Rows 22 to 27 of the table have no name and no user value; they
 * are reached through the raw exports with their component and parameter
 * ids (component 5, parameters 142, 143, 144, 148 and 152; component -1,
 * parameter -40). */
typedef enum ZVAPOCOMAPI_UserParamID {
    USER_PARAM_ID_POWER_ON = 0,                 /* switch: the effects on; every engine */
    USER_PARAM_ID_BASS_LEVEL = 1,               /* level of component 3 */
    USER_PARAM_ID_DETAIL_LEVEL = 2,             /* level of component 2 */
    USER_PARAM_ID_VOICE_LEVEL = 3,              /* level of component 0 */
    USER_PARAM_ID_SURROUND_LEVEL = 4,           /* level of component 1; also "ZVCRV" */
    USER_PARAM_ID_ENABLE_EQ = 5,                /* switch: the equaliser on */
    USER_PARAM_ID_EQ_BAND1_LEVEL = 6,           /* equaliser band 1 ... */
    USER_PARAM_ID_EQ_BAND2_LEVEL = 7,
    USER_PARAM_ID_EQ_BAND3_LEVEL = 8,
    USER_PARAM_ID_EQ_BAND4_LEVEL = 9,
    USER_PARAM_ID_EQ_BAND5_LEVEL = 10,
    USER_PARAM_ID_EQ_BAND6_LEVEL = 11,
    USER_PARAM_ID_EQ_BAND7_LEVEL = 12,
    USER_PARAM_ID_EQ_BAND8_LEVEL = 13,
    USER_PARAM_ID_EQ_BAND9_LEVEL = 14,
    USER_PARAM_ID_EQ_BAND10_LEVEL = 15,         /* ... to band 10 (band = id - 5) */
    USER_PARAM_ID_BYPASS_ALL = 16,              /* switch: every effect bypassed; every engine */
    USER_PARAM_ID_HAS_AUTO_PRESET = 17,         /* status flag: automatic preset switching exists; every engine */
    USER_PARAM_ID_ENABLE_AUTO_PRESET = 18,      /* switch: automatic preset switching on; every engine */
    USER_PARAM_ID_ENDPOINT_HAS_AUTO_PRESET = 19, /* status flag: this endpoint has it; every engine */
    USER_PARAM_ID_HAS_EARCAL = 20,              /* status flag: ear calibration exists */
    USER_PARAM_ID_ENDPOINT_HAS_EARCAL = 21      /* status flag: this endpoint has it */
} ZVAPOCOMAPI_UserParamID;

#define ZVAPOCOMAPI_USER_PARAM_COUNT 28

/* One row of the user parameter table. */
typedef struct _ZVAPOCOMAPI_UserParamInfo {
    int32_t userParamId; /* 0 to 27; 0 in any row but row 0 marks the parameter as absent */
    int32_t componentId; /* -1: endpoint-wide parameter */
    int32_t paramId;
    int32_t scope;       /* a _ZVAPOCOMAPI_ParamScope, reported only */
    int32_t category;    /* 2 set by the user, 1 status flag, 0 bypass */
} _ZVAPOCOMAPI_UserParamInfo;

/* Error codes kept per API context (and process-wide for a null handle),
 * read with ZVAPOCOMAPI_GetLastError; 0 is success. */
typedef enum ZVAPOCOMAPI_ErrorCode {
    /* ZVAPOCOMAPI_SetAPOType: not one of the five APO type texts. */
    ZVAPOCOMAPI_ERROR_INVALID_APO_TYPE = -2,
    /* User values: an id outside 0 to 27, one that the endpoint's engine does
     * not have, or one of rows 22 to 27. */
    ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_ID = -3,
    /* A user value below 0.0, or a stored level below its range; a name that
     * cannot name a key of the settings tree (a backslash, an empty profile
     * name, text that is not UTF-8), an alias with a line feed, a null
     * output or engine configuration. */
    ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE = -4,
    /* The endpoint has no settings tree: ZVAPOCOMAPI_SetAPOType was not
     * called, or no tree could be named for the endpoint. That takes a
     * product endpoint: one that carries the endpoint properties which the
     * driver's installation writes (the product's support flag, preset
     * folder and endpoint index, the device instance id with the hardware
     * and subsystem ids, the form factor), whose device has a preset
     * package, on a machine with the product's APO module installed (the
     * library reads the installation's version from ZVCOMN64.dll in
     * System32). The user-value exports, and the profile, content-type,
     * engine and I/O configuration exports, of any other endpoint fail with
     * this code. */
    ZVAPOCOMAPI_ERROR_APO_TYPE_NOT_SET = -9,
    /* An equaliser band that the preset does not have; a profile copy from a
     * profile that cannot be read, onto itself or between names that cannot
     * name a key. */
    ZVAPOCOMAPI_ERROR_PARAMETER_NOT_SUPPORTED = -10,
    /* ZVAPOCOMAPI_Initialize(Ex): no render endpoint with that index or id. */
    ZVAPOCOMAPI_ERROR_ENDPOINT_NOT_FOUND = -11,
    /* The endpoint could not be opened, ZVAPOCOMAPI_InitializeEx found no
     * endpoint listed, or the system's device enumerator is missing. */
    ZVAPOCOMAPI_ERROR_ENDPOINT_UNAVAILABLE = -15,
    /* A property could not be read or written: a missing property, a value
     * that does not convert, an unknown built-in id, a null VARIANT or key;
     * the effect-property exports record it for every failure. */
    ZVAPOCOMAPI_ERROR_PROPERTY_ACCESS_FAILED = -16,
    /* ZVAPOCOMAPI_SetUserProfileAlias: the alias could not be written. */
    ZVAPOCOMAPI_ERROR_REGISTRY_WRITE_FAILED = -21,
    /* The volume exports: the endpoint has no endpoint volume. */
    ZVAPOCOMAPI_ERROR_NO_ENDPOINT_VOLUME = 255,
    /* A Windows call failed, such as a registry read or write of a parameter;
     * ZVAPOCOMAPI_GetWindowsLastError has its code. */
    ZVAPOCOMAPI_ERROR_WINDOWS_ERRORCODE = -256
} ZVAPOCOMAPI_ErrorCode;

/* The built-in endpoint properties, read with a null property GUID, and the
 * type of the VARIANT each gives. */
typedef enum ZVAPOCOMAPI_EndpointPropID {
    ZVAPOCOMAPI_EndpointPropID_DeviceID = 0,       /* VT_BSTR: the device's hardware id */
    ZVAPOCOMAPI_EndpointPropID_SSID = 1,           /* VT_BSTR: its subsystem id, "SUBSYS_..." */
    ZVAPOCOMAPI_EndpointPropID_FriendlyName = 2,   /* VT_BSTR: the endpoint's name */
    ZVAPOCOMAPI_EndpointPropID_EngineName = 3,     /* VT_BSTR: "ZVPLLS", "ZVCRV", ... */
    ZVAPOCOMAPI_EndpointPropID_EndpointIndex = 4,  /* VT_I4 */
    ZVAPOCOMAPI_EndpointPropID_EndpointState = 5,  /* VT_I4: a ZVAPOCOMAPI_ENDPOINT_STATE_ value */
    ZVAPOCOMAPI_EndpointPropID_PresetZipPath = 6,  /* VT_BSTR: the preset package in use */
    ZVAPOCOMAPI_EndpointPropID_PresetFilePath = 7  /* VT_BSTR: the preset's entry in it */
} ZVAPOCOMAPI_EndpointPropID;

/* The endpoint states, as Windows reports them (DEVICE_STATE_*); a state
 * mask of the endpoint lists is any combination of them. */
#define ZVAPOCOMAPI_ENDPOINT_STATE_ACTIVE 0x1u
#define ZVAPOCOMAPI_ENDPOINT_STATE_DISABLED 0x2u
#define ZVAPOCOMAPI_ENDPOINT_STATE_NOTPRESENT 0x4u
#define ZVAPOCOMAPI_ENDPOINT_STATE_UNPLUGGED 0x8u
#define ZVAPOCOMAPI_ENDPOINT_STATE_ALL 0xFu

typedef enum ZVAPOCOMAPI_APOType {
    ZVAPOCOMAPI_APOType_NotSet = 0,
    ZVAPOCOMAPI_APOType_EFX = 1,
    ZVAPOCOMAPI_APOType_MFX = 2,
    ZVAPOCOMAPI_APOType_SFX = 3,
    ZVAPOCOMAPI_APOType_GFX = 4,
    ZVAPOCOMAPI_APOType_LFX = 5
} ZVAPOCOMAPI_APOType;

/* One record of ZVAPOCOMAPI_ReceiveParamChange: this 48-byte header, then
 * dataSize value bytes, at offset 48 from the record's start; the next
 * record starts right behind them (at 48 + dataSize), without padding, so a
 * record's fields may be unaligned: copy them out (memcpy) before reading. */
typedef struct _ZVAPOCOMAPI_ParamChangeRecord {
    uint8_t sourceId[16]; /* the writer's parameter source id (ZVAPOCOMAPI_GetEndpointEx) */
    uint64_t time;        /* the value's write time: a performance-counter value
                           * (QueryPerformanceCounter) from APO module 2.0.8.65 on,
                           * milliseconds (timeGetTime) before */
    int32_t componentId;
    int32_t paramId;
    int32_t channel;      /* always -1 */
    uint32_t dataSize;
    uint32_t clientValue; /* 1 when stored for one client only */
    uint32_t reserved;
} _ZVAPOCOMAPI_ParamChangeRecord;

/* The record of ZVAPOCOMAPI_ReceiveParamChangeEx: the same first 44 bytes,
 * then the user parameter the value stands for; the header is 56 bytes, the
 * value bytes stand at offset 56 from the record's start and the next
 * record starts at 56 + dataSize. */
typedef struct _ZVAPOCOMAPI_ParamChangeRecordEx {
    uint8_t sourceId[16];
    uint64_t time;
    int32_t componentId;
    int32_t paramId;
    int32_t channel;
    uint32_t dataSize;
    uint32_t clientValue;
    int32_t userParamId;  /* -1 when the value is no user parameter */
    float userValue;      /* -1.0 when there is none */
    uint32_t reserved;
} _ZVAPOCOMAPI_ParamChangeRecordEx;

/* The sinks of ZVAPOCOMAPI_LoadPreset. The engine callback may clear *flag
 * to skip the parameters; the parameter callback returns false to stop. */
typedef void (*ZVAPOCOMAPI_LoadPresetEngineCallback)(void* context, const _ZVAPOCOMAPI_EngineConfig* config,
                                                     const wchar_t* engineName, int* flag);
typedef bool (*ZVAPOCOMAPI_LoadPresetParamCallback)(void* context, int componentId, int paramId, int channel,
                                                    const unsigned char* data, int size);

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
 * states of stateMask (ZVAPOCOMAPI_ENDPOINT_STATE_ values, or-ed). *tag: pass
 * back the last tag received to get an empty list while nothing changed; ~0
 * always lists and is left alone; tag may be null, which always lists. Free
 * the list with ZVAPOCOMAPI_FreeEndpointIDs. */
int ZVAPOCOMAPI_GetEndpointIDs(void* apiHandle, unsigned int* count, wchar_t*** ids, unsigned int flow,
                               uint32_t stateMask, uint64_t* tag);
/* presetOnly: only endpoints with a preset, the maker's USB endpoints
 * included. */
int ZVAPOCOMAPI_GetEndpointIDsEx(void* apiHandle, unsigned int* count, wchar_t*** ids, unsigned int flow,
                                 uint32_t stateMask, int presetOnly, uint64_t* tag);
int ZVAPOCOMAPI_FreeEndpointIDs(void* apiHandle, int count, wchar_t** ids);
/* Whether a preset package holds an "AnyContent" preset of "EFX" or "SFX"
 * for the endpoint's index and I/O configuration (from its form factor),
 * into *hasPreset when given; 0 when the endpoint cannot be opened. The
 * package, "ZVAPODAT." plus the hardware id of the endpoint's device and
 * ".zip", is looked for in the folder of ZVCOMN64.dll as the calling
 * process loaded it and then in the Windows system folder, never in the
 * endpoint's preset folder property, from which the settings tree is
 * seeded: an endpoint whose package lies only there has working settings
 * and *hasPreset 0. */
int ZVAPOCOMAPI_GetEndpointHasPreset(void* apiHandle, const wchar_t* endpointID, int* hasPreset);

/* An endpoint through an API context of its own: by the endpoint index of a
 * render endpoint, or (Ex) by an index in decimal digits ("" is 0) or by a
 * device ID that is a prefix of the endpoint's, or the other way round, in
 * any letter case. endpointGuid is only traced, hardwareOnly is ignored.
 * Free it with ZVAPOCOMAPI_Free. */
void* ZVAPOCOMAPI_Initialize(int endpointIndex);
void* ZVAPOCOMAPI_InitializeEx(const char* endpointId, const char* endpointGuid, int hardwareOnly);
/* Opens an endpoint by its Windows endpoint ID. *instanceId and
 * *paramSourceId, when given, receive the endpoint's parameter source id.
 * Only GetEndpoint2 chooses hostAPO: with both flags the product's APO
 * module serves the endpoint directly. */
void* ZVAPOCOMAPI_GetEndpoint(void* apiHandle, const wchar_t* endpointID, int hardwareOnly);
void* ZVAPOCOMAPI_GetEndpointEx(void* apiHandle, const wchar_t* endpointID, int hardwareOnly,
                                struct _GUID* instanceId);
void* ZVAPOCOMAPI_GetEndpoint2(void* apiHandle, const wchar_t* endpointID, int hardwareOnly, int hostAPO,
                               struct _GUID* paramSourceId);
/* Frees the endpoint and its API context. */
int ZVAPOCOMAPI_Free(void* epHandle);
/* Frees the endpoint; its API context stays. */
int ZVAPOCOMAPI_FreeEndpoint(void* epHandle);
/* "EFX", "MFX", "SFX", "GFX" or "LFX" (UTF-8, exact); another text fails
 * with ZVAPOCOMAPI_ERROR_INVALID_APO_TYPE and changes nothing. The effect
 * exports need an APO type. */
int ZVAPOCOMAPI_SetAPOType(void* epHandle, const char* apoType);
/* Starts (and stops) a shared-mode audio client on the endpoint. */
int ZVAPOCOMAPI_ActivateEndpoint(void* epHandle);
int ZVAPOCOMAPI_DeactivateEndpoint(void* epHandle);
/* Reads a preset file without a handle: the entry presetPath of the package
 * zipPath (or the file presetPath when zipPath is null) for the subsystem
 * id. loadFlags: 1 engine, 2 parameters, 4 only version and hash (8 words
 * into hash). Either callback may be null. */
int ZVAPOCOMAPI_LoadPreset(unsigned int* version, const wchar_t* zipPath, const wchar_t* presetPath,
                           const wchar_t* ssid, int loadFlags, void* context,
                           ZVAPOCOMAPI_LoadPresetEngineCallback engineCallback,
                           ZVAPOCOMAPI_LoadPresetParamCallback paramCallback, int forceBypassAll, unsigned int* hash);

/* A property of the endpoint: with a property GUID, the property {guid, pid}
 * of its property store; with NULL or an all-zero GUID, the
 * ZVAPOCOMAPI_EndpointPropID pid. A store's value arrives converted: texts
 * (VT_LPWSTR, VT_LPSTR, VT_BSTR, VT_CLSID) as VT_BSTR, numbers, booleans and
 * dates as they are (VT_UI4 stays VT_UI4), VT_FILETIME as VT_DATE, a blob as
 * VT_UNKNOWN (an IStream over a copy of its bytes), a text vector as
 * VT_ARRAY | VT_BSTR; another type fails with
 * ZVAPOCOMAPI_ERROR_PROPERTY_ACCESS_FAILED. Clear *value with VariantClear. */
int ZVAPOCOMAPI_GetEndpointPropertyValue(void* epHandle, const struct _GUID* propertyGuid, uint32_t pid,
                                         struct tagVARIANT* value);

/* User parameters (0 to 27) as values from 0.0 to 1.0; -1.0 on failure. */
float ZVAPOCOMAPI_GetUserParameter(void* epHandle, int userParamId);
/* Bit 15 of userParamId (0x8000) writes the value for the whole APO type. */
int ZVAPOCOMAPI_SetUserParameter(void* epHandle, int userParamId, float value);
/* Always -1 and 0: kept for hosts that link them. */
int ZVAPOCOMAPI_GetUserParameterI32(void* epHandle, int userParamId);
int ZVAPOCOMAPI_SetUserParameterI32(void* epHandle, int userParamId, int value);
/* Raw parameters: at most 65,536 bytes. *dataSize is the buffer's size on
 * entry and the value's on return; sourceId and time, when given, receive
 * the writer and the write time. paramScope is a _ZVAPOCOMAPI_ParamScope.
 * A call while another of the same runs on the endpoint returns 0 at once. */
int ZVAPOCOMAPI_GetUserParameterEx(void* epHandle, int componentId, int paramId, int channel, unsigned char* data,
                                   unsigned int* dataSize, struct _GUID* sourceId, uint64_t* time);
int ZVAPOCOMAPI_SetUserParameterEx(void* epHandle, int componentId, int paramId, int channel,
                                   const unsigned char* data, unsigned int dataSize, int paramScope, int isTransient,
                                   struct _GUID* sourceId, uint64_t* time);
/* Back to the preset's value: one parameter, or all of them (for every
 * content type and I/O configuration when globally is set, which also
 * returns to "AnyContent"); ZVAPOCOMAPI_ResetUserParameters is globally. */
int ZVAPOCOMAPI_ResetUserParameter(void* epHandle, int componentId, int paramId, int paramScope);
int ZVAPOCOMAPI_ResetUserParameters(void* epHandle);
int ZVAPOCOMAPI_ResetUserParametersEx(void* epHandle, int globally);

/* Raw writes exported only under the decorated names of their C++
 * signatures (look them up by these names). */
typedef int (*ZVAPOCOMAPI_SetParameterFn)(void* epHandle, int componentId, int paramId, int channel,
                                          const unsigned char* data, unsigned int dataSize, int isGlobal);
typedef int (*ZVAPOCOMAPI_SetParameterExFn)(void* epHandle, int componentId, int paramId, int channel,
                                            const unsigned char* data, unsigned int dataSize, int paramScope,
                                            int isTransient, struct _GUID* sourceId, uint64_t* time);
#define ZVAPOCOMAPI_SETPARAMETER_EXPORT "?ZVAPOCOMAPI_SetParameter@@YAHPEAXHHHPEBEIH@Z"
#define ZVAPOCOMAPI_SETPARAMETEREX_EXPORT "?ZVAPOCOMAPI_SetParameterEx@@YAHPEAXHHHPEBEIHHPEAU_GUID@@PEA_K@Z"
/* ZVAPOCOMAPI_SetUserParameter under the decorated name of its internal
 * form, which returns 0 at once while another call of it runs. */
typedef int (*ZVAPOCOMAPI_SetUserParameterFn)(void* epHandle, int userParamId, float value);
#define ZVAPOCOMAPI__SETUSERPARAMETER_EXPORT "?_ZVAPOCOMAPI_SetUserParameter@@YAHPEAXHM@Z"

/* User profiles and content types. Names go out in buffers of 512 wide
 * characters (the W forms and the aliases) or 512 bytes of UTF-8, always
 * terminated, cut at a character boundary where they do not fit. A profile
 * or content type names one key of the settings tree: a name with a
 * backslash, or an empty profile name, fails with
 * ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE
 * (ZVAPOCOMAPI_ERROR_PARAMETER_NOT_SUPPORTED for a copy). */
int ZVAPOCOMAPI_GetUserProfileW(void* epHandle, wchar_t* profile);
int ZVAPOCOMAPI_GetUserProfile(void* epHandle, char* profile);
int ZVAPOCOMAPI_SetUserProfileW(void* epHandle, const wchar_t* profile);
int ZVAPOCOMAPI_SetUserProfile(void* epHandle, const char* profile);
/* The profiles of the current I/O configuration. *tag: pass back the last
 * tag received to get an empty list while the list is unchanged; ~0 always
 * lists and is left alone. Free the list with ZVAPOCOMAPI_FreeProfileNames. */
int ZVAPOCOMAPI_GetUserProfiles(void* epHandle, int* count, wchar_t*** profiles, uint64_t* tag);
int ZVAPOCOMAPI_FreeProfileNames(void* epHandle, int count, wchar_t** profiles);
/* Replaces toProfile (any letter case counts as the same profile) by a copy
 * of fromProfile; a source that cannot be read changes nothing. */
int ZVAPOCOMAPI_CopyUserProfile(void* epHandle, const wchar_t* fromProfile, const wchar_t* toProfile);
/* Deleting the current profile first switches to another one, or to none
 * when it is the only one. */
int ZVAPOCOMAPI_DeleteUserProfile(void* epHandle, const wchar_t* profile);
/* The alias, or the name itself when it has none. An alias with a line feed
 * is refused (ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE); a failed write is
 * ZVAPOCOMAPI_ERROR_REGISTRY_WRITE_FAILED. */
int ZVAPOCOMAPI_GetUserProfileAlias(void* epHandle, const wchar_t* profile, wchar_t* alias);
int ZVAPOCOMAPI_SetUserProfileAlias(void* epHandle, const wchar_t* profile, const wchar_t* alias);
int ZVAPOCOMAPI_GetContentType(void* epHandle, char* contentType);
int ZVAPOCOMAPI_GetDetectedContentType(void* epHandle, char* contentType);
int ZVAPOCOMAPI_SetContentType(void* epHandle, const char* contentType);
/* NULL clears the detected content type. */
int ZVAPOCOMAPI_SetDetectedContentType(void* epHandle, const char* contentType);
/* The content types the endpoint's presets cover for the current I/O
 * configuration; free with ZVAPOCOMAPI_FreeContentTypes. */
int ZVAPOCOMAPI_GetContentTypes(void* epHandle, unsigned int* count, wchar_t*** contentTypes);
int ZVAPOCOMAPI_FreeContentTypes(void* epHandle, int count, wchar_t** contentTypes);
/* The content types the settings tree holds for the current profile, with a
 * tag as for ZVAPOCOMAPI_GetUserProfiles; free with
 * ZVAPOCOMAPI_RegFreeContentTypes. */
int ZVAPOCOMAPI_RegGetContentTypes(void* epHandle, int* count, wchar_t*** contentTypes, uint64_t* tag);
int ZVAPOCOMAPI_RegFreeContentTypes(void* epHandle, int count, wchar_t** contentTypes);
int ZVAPOCOMAPI_RegGetContentTypeAlias(void* epHandle, const wchar_t* contentType, wchar_t* alias);

/* Engine and I/O configuration, as names of at most 1024 bytes of UTF-8.
 * The setters force them on the same endpoint opened in any process, for as
 * long as this endpoint lives; config must not be NULL, a NULL name is an
 * empty one, and a name with a backslash is refused. */
int ZVAPOCOMAPI_GetEngine(void* epHandle, char* engineName);
int ZVAPOCOMAPI_GetIOConfig(void* epHandle, char* ioConfig);
int ZVAPOCOMAPI_SetEngine(void* epHandle, const char* engineName, const _ZVAPOCOMAPI_EngineConfig* config);
int ZVAPOCOMAPI_SetIOConfig(void* epHandle, const char* ioConfig);
/* The I/O configurations the endpoint's presets cover; free with
 * ZVAPOCOMAPI_FreeIOConfigs. */
int ZVAPOCOMAPI_GetIOConfigs(void* epHandle, unsigned int* count, wchar_t*** names);
int ZVAPOCOMAPI_FreeIOConfigs(void* epHandle, int count, wchar_t** names);
/* The built-in configuration of an engine (that of "ZVPLLS" for a name the
 * library does not know); it belongs to the library and needs no handle. */
const _ZVAPOCOMAPI_EngineConfig* ZVAPOCOMAPI_GetEngineDefaultConfig(const char* engineName);

/* Change notifications. A listening thread calls Start once, then the
 * receive in a loop; Cancel on another thread ends a wait, and every later
 * wait of that kind returns 0 at once (a poll still checks) until Start.
 * Parameter changes arrive only while the configuration receive runs too:
 * it turns the registry's notifications into parameter deliveries. A user
 * interface runs the configuration receive and the parameter receive in two
 * loops on two threads of its own. The buffers belong to the endpoint and
 * stay valid until its next receive of the same kind.
 *
 * What arrives first is the current state, not a change: an endpoint's
 * receiver starts with nothing seen, so the first configuration receive
 * reports every configuration item, and the first parameter receive (once
 * the configuration receive has been called again) delivers a record for
 * every parameter of the endpoint's current settings, whoever wrote it. So does
 * the parameter receive after every configuration change that a
 * configuration receive reported: another profile, content type, I/O
 * configuration or engine puts the settings under other keys. A poll
 * (pollNow set) reports or delivers everything present each time.
 *
 * The receives need an APO module of 2.0.7.74 or later: with an older one
 * the settings tree has the legacy layout without user profiles, the
 * parameter exports still work, and no change is ever received: every wait
 * ends with its time-out. A caller tells the two apart with a configuration
 * poll once the APO type is set: ZVAPOCOMAPI_ReceiveConfigChange(ep, &names,
 * &values, &size, 0, 1) gives 1 and the current configuration where changes
 * are received, 0 where they never are. */
int ZVAPOCOMAPI_StartReceiveConfigChange(void* epHandle);
int ZVAPOCOMAPI_CancelReceiveConfigChange(void* epHandle);
int ZVAPOCOMAPI_StartReceiveParamChange(void* epHandle);
int ZVAPOCOMAPI_CancelReceiveParamChange(void* epHandle);
int ZVAPOCOMAPI_StartReceiveDataChange(void* epHandle);
int ZVAPOCOMAPI_CancelReceiveDataChange(void* epHandle);
int ZVAPOCOMAPI_StartReceiveStateChange(void* epHandle);
int ZVAPOCOMAPI_CancelReceiveStateChange(void* epHandle);
/* *names: the changed items ("EngineName", "EngineConfig", "IOConfig",
 * "UserProfiles", "UserProfile", "ContentTypes", "ContentType",
 * "DetectedContentType"), each followed by a line feed; *values: per item a
 * u32 byte count and the bytes (UTF-16 with its zero; a 524-byte
 * _ZVAPOCOMAPI_EngineConfig). 0 on time-out, cancel or failure. */
int ZVAPOCOMAPI_ReceiveConfigChange(void* epHandle, const wchar_t** names, const unsigned char** values,
                                    unsigned int* valuesSize, unsigned int timeoutMs, int pollNow);
/* Records of _ZVAPOCOMAPI_ParamChangeRecord (Ex: _ZVAPOCOMAPI_ParamChangeRecordEx). */
int ZVAPOCOMAPI_ReceiveParamChange(void* epHandle, const unsigned char** records, unsigned int* recordsSize,
                                   unsigned int* recordCount, unsigned int timeoutMs, int pollNow);
int ZVAPOCOMAPI_ReceiveParamChangeEx(void* epHandle, const unsigned char** records, unsigned int* recordsSize,
                                     unsigned int* recordCount, unsigned int timeoutMs, int pollNow);
/* No source of data blocks exists: 0, the outputs untouched. */
int ZVAPOCOMAPI_ReceiveDataChange(void* epHandle, const unsigned char** data, unsigned int* dataSize,
                                  unsigned int* blockCount, unsigned int timeoutMs, int pollNow);
/* The configuration receive, then the parameter receive. */
int ZVAPOCOMAPI_ReceiveStateChange(void* epHandle, const wchar_t** names, const unsigned char** values,
                                   unsigned int* valuesSize, const unsigned char** records, unsigned int* recordsSize,
                                   unsigned int* recordCount, unsigned int timeoutMs, int pollNow);

/* Zeroes `count` rows and fills those of the user parameter table
 * (ZVAPOCOMAPI_USER_PARAM_COUNT rows) that the engine (by short name) has;
 * always 1. */
int ZVAPOCOMAPI_GetUserParamInfos(const wchar_t* engineShortName, _ZVAPOCOMAPI_UserParamInfo* infos, int count);

/* Effect (FX) properties of an endpoint, by format id and property id,
 * through the system's effect policy or (the Ex2 forms) through the
 * endpoint's system-effects property store of the effect `clsid`: store 0
 * the default store, 1 the user store, any other the volatile store. A
 * failure records ZVAPOCOMAPI_ERROR_PROPERTY_ACCESS_FAILED. Values cross as
 * VARIANTs, allocated with ZVAPOCOMAPI_AllocateVARIANT (empty) and freed
 * with ZVAPOCOMAPI_FreeVARIANT. The epHandle forms are those of the
 * endpoint's API context for the endpoint. */
int ZVAPOCOMAPI_GetEndpointFxPropertyValue(void* epHandle, const struct _GUID* fmtid, int pid,
                                           struct tagVARIANT* value);
int ZVAPOCOMAPI_SetEndpointFxPropertyValue(void* epHandle, const struct _GUID* fmtid, int pid,
                                           const struct tagVARIANT* value);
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

/* Endpoint-wide parameters and the endpoint's device properties (VT_UI4),
 * for a switch (1 byte) or an unsigned value (4 bytes). To the property: 1
 * when the value came from the registry, 0 when the default (or nothing)
 * was used. Back into the parameter, in `paramScope`: 0 only when the
 * parameter could not be written. A null key is refused with
 * ZVAPOCOMAPI_ERROR_PROPERTY_ACCESS_FAILED; nothing else records an error. */
int ZVAPOCOMAPI_BoolParamToDeviceProp(void* epHandle, int componentId, int paramId,
                                      const struct _tagpropertykey* key, const unsigned* defaultValue);
int ZVAPOCOMAPI_UIntParamToDeviceProp(void* epHandle, int componentId, int paramId,
                                      const struct _tagpropertykey* key, const unsigned* defaultValue);
int ZVAPOCOMAPI_DevicePropToBoolParam(void* epHandle, const struct _tagpropertykey* key, int componentId,
                                      int paramId, int paramScope, const unsigned* defaultValue);
int ZVAPOCOMAPI_DevicePropToUIntParam(void* epHandle, const struct _tagpropertykey* key, int componentId,
                                      int paramId, int paramScope, const unsigned* defaultValue);

/* The endpoint's master volume, 0.0 to 1.0; NaN when it cannot be read
 * (ZVAPOCOMAPI_ERROR_NO_ENDPOINT_VOLUME without an endpoint volume,
 * ZVAPOCOMAPI_ERROR_WINDOWS_ERRORCODE when the read fails). */
float ZVAPOCOMAPI_GetEndpointVolume(void* epHandle);
/* 0 with the same errors as the getter when the level cannot be set. */
int ZVAPOCOMAPI_SetEndpointVolume(void* epHandle, float level);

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
ZVAPOCOMAPI_STATIC_ASSERT(sizeof(_ZVAPOCOMAPI_ParamChangeRecord) == 48, "_ZVAPOCOMAPI_ParamChangeRecord is 48 bytes");
ZVAPOCOMAPI_STATIC_ASSERT(offsetof(_ZVAPOCOMAPI_ParamChangeRecord, componentId) == 24,
                          "_ZVAPOCOMAPI_ParamChangeRecord: componentId at 24");
ZVAPOCOMAPI_STATIC_ASSERT(offsetof(_ZVAPOCOMAPI_ParamChangeRecord, clientValue) == 40,
                          "_ZVAPOCOMAPI_ParamChangeRecord: clientValue at 40");
ZVAPOCOMAPI_STATIC_ASSERT(sizeof(_ZVAPOCOMAPI_ParamChangeRecordEx) == 56,
                          "_ZVAPOCOMAPI_ParamChangeRecordEx is 56 bytes");
ZVAPOCOMAPI_STATIC_ASSERT(offsetof(_ZVAPOCOMAPI_ParamChangeRecordEx, userParamId) == 44,
                          "_ZVAPOCOMAPI_ParamChangeRecordEx: userParamId at 44");
ZVAPOCOMAPI_STATIC_ASSERT(offsetof(_ZVAPOCOMAPI_ParamChangeRecordEx, userValue) == 48,
                          "_ZVAPOCOMAPI_ParamChangeRecordEx: userValue at 48");
#undef ZVAPOCOMAPI_STATIC_ASSERT

#endif /* ZVAPOCOMAPI_H */
