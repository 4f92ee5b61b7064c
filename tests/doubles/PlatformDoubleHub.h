// How a test watches and steers the platform module doubles. A test
// executable exports ZvPlatformDoubleHub(); every double that its process
// loads reports each call there and asks it how to behave. Without the
// export a double behaves as an engine that does nothing.
#pragma once

#include "ZVDSPAPI.h"

#include <cstdint>

enum class DoubleEntry : int32_t {
    Initialize,
    Free,
    IsInputFormatSupported,
    IsOutputFormatSupported,
    SetIOFormat,
    SetInputGain,
    CreateComponent,
    DisposeComponent,
    Clear,
    SetParameter,
    ReadWriteData,
    Process,
    Record,
    OnIdle,
};

// One call as the double saw it.
struct DoubleCall {
    wchar_t module[64];     // file name of the copy that was called
    DoubleEntry entry;
    DspEngineHandle handle;  // null for Initialize
    void* contextInHandle;   // the handle's first 8 bytes when called
    // Integer arguments in order: Initialize (hardware, HostType),
    // CreateComponent (type, id, rate, record rate), DisposeComponent (type,
    // id), Clear (value), SetParameter (component, param, channel, size),
    // ReadWriteData (component, data id, size).
    int64_t args[4];
    float gain;
    char platformName[32];
    char commandLine[128];
    DspLogCallback logger;
    void* context;
    uint8_t data[8];          // first bytes of a parameter block or request
    DspIOFormat formats[2];   // in and out (Record: the format in [0])
    int32_t firstSamples[8];  // raw bits of the first sample of each slot
    uint32_t controlWord;     // MXCSR inside the call
};

struct DoubleBehaviour {
    bool failInitialize = false;
    // Reports code -1 with value -1 through the logger while initialising.
    bool withdrawDuringInitialize = false;
    uint32_t formatSupportedResult = 0;
    uint32_t setIOFormatResult = 0;
    uint32_t setParameterResult = 0;
    uint32_t readWriteDataResult = 0;
    uint8_t reply[8] = {};  // written into the reply block of ReadWriteData
    // Added to every processed sample (in full scale); 0 leaves blocks alone.
    float processOffset = 0.0f;
};

class IPlatformDoubleHub {
public:
    // Called when an entry starts; the hub may hold the call there.
    virtual void Enter(const DoubleCall& call) = 0;
    virtual void Leave(const wchar_t* module, DoubleEntry entry) = 0;
    virtual DoubleBehaviour BehaviourOf(const wchar_t* module) = 0;

protected:
    ~IPlatformDoubleHub() = default;
};

using ZvPlatformDoubleHubFn = IPlatformDoubleHub* (*)();
inline constexpr char kPlatformDoubleHubExport[] = "ZvPlatformDoubleHub";
