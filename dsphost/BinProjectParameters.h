// The mirror of an engine's parameters into the preset and parameter store.
// A host that builds presets starts the DSP host with a preset path; every
// parameter it then sends is written, through the control API, into the
// store of the endpoint that the path names, and, for APO modules up to
// 2.0.7.70, also straight into the board-parameter key under HKLM.
#pragma once

#include <windows.h>

#include "ZVAPOCOMAPI.h"
#include "store/ParamSourceIDBase.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

struct DspLibraryContext;

class BinProjectParameters : public CParamSourceIDBase {
public:
    // The components whose values are remembered besides endpoint-wide
    // component -1.
    static constexpr int32_t kRememberedComponentCount = 16;

    struct RememberedValue {
        uint32_t size = 0;
        std::unique_ptr<uint8_t[]> data;
    };

    // Opens the endpoint of the path (or of the context's "oepid:" switch)
    // with the path's configuration and the given engine. Nothing it finds
    // missing fails it: without an endpoint only board parameters are
    // written.
    BinProjectParameters(DspLibraryContext* context, const std::string& presetPath, const std::string& engineShortName,
                         const _ZVAPOCOMAPI_EngineConfig* config, uint64_t apoVersion);
    ~BinProjectParameters() override;

    void SetParameter(int32_t componentId, int32_t paramId, int32_t channel, const uint8_t* data, uint32_t size,
                      bool isTransient);

    // What the path gave and what was opened.
    const std::string& APOType() const { return apoType; }
    const std::string& EndpointId() const { return endpointId; }
    const std::string& IOConfig() const { return ioConfig; }
    const std::string& UserProfile() const { return userProfile; }
    const std::string& ContentType() const { return contentType; }
    const std::wstring& ParamRegKey() const { return paramKey; }
    // The control API's endpoint; null when none could be opened.
    void* Endpoint() const { return endpoint; }
    // The last value written of a parameter that is not transient; null when
    // none is remembered.
    const RememberedValue* Remembered(int32_t componentId, int32_t paramId) const;

private:
    struct RememberedGroup {
        std::map<int32_t, RememberedValue> values;
        int32_t lowestId = INT32_MAX;
        int32_t highestId = INT32_MIN;
    };

    void FindEndpointId(DBG_TRACE* rec);
    void OpenEndpoint(DBG_TRACE* rec);
    void BuildRegistryKeys(DBG_TRACE* rec);
    void Remember(int32_t componentId, int32_t paramId, const uint8_t* data, uint32_t size);
    // The group of a remembered component; null for any other.
    template <class Self>
    static auto GroupOf(Self& self, int32_t componentId) -> decltype(&self.endpointWide)
    {
        if (componentId == -1)
            return &self.endpointWide;
        if (componentId >= 0 && componentId < kRememberedComponentCount)
            return &self.components[componentId];
        return nullptr;
    }

    DspLibraryContext* context;
    std::string presetPath;
    int32_t apoTypePosition = -1;

    // Component -1, then components 0 to 15. Nothing reads them back yet.
    RememberedGroup endpointWide;
    bool endpointWideChanged = false;
    RememberedGroup components[kRememberedComponentCount];
    bool componentsChanged = false;

    std::string endpointId = "0";
    std::string apoType;
    std::string engineName;
    _ZVAPOCOMAPI_EngineConfig engineConfig{};
    // "Software\Kestrava\APO\<endpoint>\<APO type>"; nothing reads it yet.
    std::wstring baseKey;
    // Relative to HKLM; the key of the board-parameter writes.
    std::wstring paramKey;
    std::string ioConfig;
    std::string userProfile = "GlobalProfile";
    std::string contentType;
    void* endpoint = nullptr;
    uint64_t apoVersion;
};
