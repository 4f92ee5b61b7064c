// How a test watches and steers the APO module double. A test executable
// exports ZvApoDoubleHub(); the double reports each call there and asks it
// whether ZVAPOAPI_Initialize should fail. Without the export every
// initialisation succeeds.
#pragma once

#include <windows.h>

#include <cstdint>

enum class ApoDoubleEntry : int32_t {
    Initialize,
    Free,
};

// One call as the double saw it.
struct ApoDoubleCall {
    wchar_t module[MAX_PATH];  // full path of the copy that was called
    ApoDoubleEntry entry;
    int32_t kind;                    // Initialize
    wchar_t endpointGuidText[64];    // Initialize; empty for a null text
    GUID endpointGuid;               // Initialize; zero for a null pointer
    bool hasEndpointGuid;
    bool hasDeviceProperties;
    int32_t hardwareOnly;            // Initialize
    HRESULT result;                  // Initialize
    void* instance;                  // Initialize: handed out (null on failure); Free: given
};

class IApoDoubleHub {
public:
    // What the next ZVAPOAPI_Initialize returns; a failure hands out no instance.
    virtual HRESULT InitializeResult() = 0;
    virtual void Record(const ApoDoubleCall& call) = 0;

protected:
    ~IApoDoubleHub() = default;
};

using ZvApoDoubleHubFn = IApoDoubleHub* (*)();
inline constexpr char kApoDoubleHubExport[] = "ZvApoDoubleHub";
