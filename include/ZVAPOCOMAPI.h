/* Control API of ZVCOMN64.dll: its exports and the records that cross its
 * boundary. Compiles as C and as C++. */
#ifndef ZVAPOCOMAPI_H
#define ZVAPOCOMAPI_H

#include <stddef.h>
#include <stdint.h>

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

/* Zeroes `count` rows and fills those of the 28-row user parameter table
 * that the engine (by short name) has; always 1. */
int ZVAPOCOMAPI_GetUserParamInfos(const wchar_t* engineShortName, _ZVAPOCOMAPI_UserParamInfo* infos, int count);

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
#undef ZVAPOCOMAPI_STATIC_ASSERT

#endif /* ZVAPOCOMAPI_H */
