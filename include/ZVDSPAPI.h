/* DSP API of ZVCOMN64.dll: what the APO module calls to run an engine, and
 * the records it passes. Compiles as C and as C++.
 *
 * Platform DSP modules export entry points of the same names with their own
 * signatures; a module's source defines ZVDSPAPI_PLATFORM_MODULE before it
 * includes this header and gets the types without the library's prototypes. */
#ifndef ZVDSPAPI_H
#define ZVDSPAPI_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

/* Cross the boundary as opaque pointers: the library's trace target and the
 * endpoint's property store. */
#ifdef __cplusplus
class ITraceFuncCallTarget;
struct IPropertyStore;
#else
typedef struct ITraceFuncCallTarget ITraceFuncCallTarget;
typedef struct IPropertyStore IPropertyStore;
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The platform module's own handle; its first 8 bytes hold the address of the
 * library context that the library keeps for the engine. */
typedef struct DspEngine* DspEngineHandle;

/* The library's per-engine state; opaque outside the library. */
typedef struct DspLibraryContext DspLibraryContext;

/* An audio format. Two formats are the same for ZVDSPAPI_SetIOFormat when
 * their first four fields are equal. */
typedef struct DspIOFormat {
    uint32_t channels;       /* at most 8 are used */
    uint32_t speakerMask;    /* WAVEFORMATEXTENSIBLE channel-mask bits */
    uint32_t framesPerBlock; /* 512 from the format checks; each block's count while processing */
    uint32_t sampleRate;     /* Hz; 0 in both formats means "no format" */
    uint8_t slotCodes[8];     /* per channel, the DspBuffers slot that carries it */
    uint8_t positionCodes[8]; /* per slot, the 1-based speaker-mask bit placed there */
} DspIOFormat;

/* Slots of DspBuffers::channels, by speaker. */
enum {
    DspSlot_FrontLeft = 0,
    DspSlot_FrontRight = 1,
    DspSlot_Centre = 2,
    DspSlot_LowFrequency = 3,
    DspSlot_BackLeft = 4,
    DspSlot_BackRight = 5,
    DspSlot_SideLeft = 6,
    DspSlot_SideRight = 7,
    DspSlot_Count = 8
};

/* Largest block the real-time paths process; a longer one gives silence. */
#define ZVDSPAPI_MAX_FRAMES 512

/* The buffers of one block, processed in place. */
typedef struct DspBuffers {
    float** channels;      /* eight sample buffers, indexed by slot; all eight are expected (a null one is skipped) */
    uint64_t passedOn1;    /* not interpreted; handed to the platform module */
    uint32_t silence;      /* written per block: 1 after more than a second of input silence */
    uint32_t passedOn2;    /* not interpreted; handed to the platform module */
} DspBuffers;

/* How a platform module reports: code 0 carries a log line in text. */
typedef void (*DspLogCallback)(void* context, int32_t code, uint32_t value, const wchar_t* text);

typedef void (*DspProcessFunc)(DspEngineHandle handle, DspBuffers* buffers, const DspIOFormat* in,
                               const DspIOFormat* out);
typedef void (*DspRecordFunc)(DspEngineHandle handle, DspBuffers* buffers, const DspIOFormat* format);

#ifndef ZVDSPAPI_PLATFORM_MODULE

DspEngineHandle ZVDSPAPI_InitializeLibrary(const char* engineName, const char* platformName, uint32_t hardware,
                                           const char* commandLine, const char* APOPresetPath,
                                           uint32_t RecordSampleRate, uint32_t HostType);
void ZVDSPAPI_FreeLibrary(DspEngineHandle handle);

/* The platform's answer; 4 (input) or 8 (output) for a null handle. */
uint32_t ZVDSPAPI_IsInputFormatSupported(DspEngineHandle handle, DspIOFormat* format, DspIOFormat* other);
uint32_t ZVDSPAPI_IsOutputFormatSupported(DspEngineHandle handle, DspIOFormat* format, DspIOFormat* other);
uint32_t ZVDSPAPI_SetIOFormat(DspEngineHandle handle, const DspIOFormat* in, const DspIOFormat* out);

/* With componentId -1, a is the sample rate and b the record sample rate. */
void ZVDSPAPI_CreateComponent(DspEngineHandle handle, uint32_t componentType, int32_t componentId, uint32_t a,
                              uint32_t b);
void ZVDSPAPI_DisposeComponent(DspEngineHandle handle, uint32_t componentType, uint32_t componentId);
void ZVDSPAPI_Clear(DspEngineHandle handle, uint32_t value);
void ZVDSPAPI_OnIdle(DspEngineHandle handle);
void ZVDSPAPI_SetInputGain(DspEngineHandle handle, float gain);

/* Present under the platform modules' names; they do nothing. */
DspEngineHandle ZVDSPAPI_Initialize(uint32_t hardware, const char* platformName, const char* commandLine,
                                    DspLogCallback logger, DspLibraryContext* context, uint32_t HostType);
void ZVDSPAPI_Free(DspEngineHandle handle);

/* Parameters and data blocks: packed little-endian fields. Negative ids are
 * answered by the library itself; the others go to the engines. */
uint32_t ZVDSPAPI_SetParameter(DspEngineHandle handle, int32_t componentId, int32_t paramId, int32_t channel,
                               const uint8_t* data, uint32_t size);
uint32_t ZVDSPAPI_SetParameterEx(DspEngineHandle handle, int32_t componentId, int32_t paramId, int32_t channel,
                                 const uint8_t* data, uint32_t size, uint64_t isTransient);
uint32_t ZVDSPAPI_ReadWriteData(DspEngineHandle handle, int32_t componentId, int32_t dataId,
                                const uint8_t* request, uint32_t size, uint8_t* reply);

/* Real-time entries: they never allocate, lock, wait or trace. */
void ZVDSPAPI_Process(DspEngineHandle handle, DspBuffers* buffers, const DspIOFormat* in, const DspIOFormat* out);
void ZVDSPAPI_Record(DspEngineHandle handle, DspBuffers* buffers, const DspIOFormat* format);
DspProcessFunc ZVDSPAPI_GetProcessFuncAddress(void);
DspRecordFunc ZVDSPAPI_GetRecordFuncAddress(void);

/* The analysers' band integration on a caller's power spectrum (bin 0 up to
 * the Nyquist bin). integrate non-zero: the integral between each band's
 * edges, in bins; zero: the power at each band's centre.
 * ZVDSPAPI_RTA_CalcSpectrum uses the grid of a resolution code (1, 3, 6, 12,
 * 24, 48 bands per octave, -24 for the offset 24ths; any other code one band
 * per octave) and returns its number of edges, one more than the number of
 * band values written. ZVDSPAPI_RTA_FFTToBands takes the grid from the
 * caller, count edges, and returns the number of band values written. */
uint32_t ZVDSPAPI_RTA_CalcSpectrum(const float* power, int32_t fftSize, float* bands, uint32_t sampleRate,
                                   uint32_t resolutionCode, int32_t integrate);
uint32_t ZVDSPAPI_RTA_FFTToBands(const float* power, int32_t bins, const float* edges, const float* centres,
                                 uint32_t count, float* bands, uint32_t sampleRate, int32_t integrate);

/* The I/O configuration name of an endpoint (a static text, never freed), or
 * null when its form factor cannot be read; whether its preset package holds
 * an "AnyContent" preset for it, and its endpoint index (0xFFFFFFFF when
 * unknown). The trace target and either output may be null. */
const wchar_t* ZVDSPAPI_DevicePropsToIOConfig(ITraceFuncCallTarget* trace, IPropertyStore* properties,
                                              bool* presetFound, uint32_t* endpointIndex);

#endif /* ZVDSPAPI_PLATFORM_MODULE */

#ifdef __cplusplus
}
#endif

/* The records cross the boundary byte for byte. */
#ifdef __cplusplus
#define ZVDSPAPI_STATIC_ASSERT(condition, text) static_assert(condition, text)
#else
#define ZVDSPAPI_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif
ZVDSPAPI_STATIC_ASSERT(sizeof(DspIOFormat) == 32, "DspIOFormat is 32 bytes");
ZVDSPAPI_STATIC_ASSERT(offsetof(DspIOFormat, sampleRate) == 12, "DspIOFormat: sample rate at 12");
ZVDSPAPI_STATIC_ASSERT(offsetof(DspIOFormat, slotCodes) == 16, "DspIOFormat: slot codes at 16");
ZVDSPAPI_STATIC_ASSERT(offsetof(DspIOFormat, positionCodes) == 24, "DspIOFormat: position codes at 24");
ZVDSPAPI_STATIC_ASSERT(sizeof(DspBuffers) == 24, "DspBuffers is 24 bytes");
ZVDSPAPI_STATIC_ASSERT(offsetof(DspBuffers, passedOn1) == 8, "DspBuffers: field at 8");
ZVDSPAPI_STATIC_ASSERT(offsetof(DspBuffers, silence) == 16, "DspBuffers: silence at 16");
ZVDSPAPI_STATIC_ASSERT(offsetof(DspBuffers, passedOn2) == 20, "DspBuffers: field at 20");
#undef ZVDSPAPI_STATIC_ASSERT

#endif /* ZVDSPAPI_H */
