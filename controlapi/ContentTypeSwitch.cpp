// The switch of an endpoint to another content type, with the endpoint
// volume that each content type remembers (the store's volume steps, under
// the export's rules): the volume is saved under the content type that is
// left, and restored, never raised, when the preset of the new one asks.
#include "controlapi/ContentTypeExports.h"

#include "ZVAPOCOMAPI.h"
#include "controlapi/ConfigurationExportSteps.h"
#include "controlapi/EndpointContext.h"
#include "store/ContentTypeVolumeRules.h"
#include "zvdsplib/TraceFuncCall.h"
#include "zvdsplib/Utf8ToWide.h"

#include <optional>
#include <string>

namespace {
using Endpoint = ZVAPOCOMAPI_EndpointContext;

// The export's rules of the store's volume steps: the endpoint's own read,
// which records 255 or -256 in the API context; a restore needs both names
// and traces the volume it found, and its outcome is the API's error.
struct ExportVolumeRules final : ContentTypeVolumeRules {
    explicit ExportVolumeRules(Endpoint& endpoint) : endpoint(endpoint)
    {
        restoreNeedsBothNames = true;
        traceCurrentVolumeOnRestore = true;
    }
    std::optional<float> ReadEndpointVolume() override { return endpoint.GetEndpointVolume(); }
    void EndpointVolumeRestored(HRESULT result) override
    {
        if (FAILED(result))
            endpoint.ErrorContext().RecordWindowsError(static_cast<DWORD>(result));
        else
            endpoint.ErrorContext().RecordError(0);
    }

    Endpoint& endpoint;
};
}  // namespace

BOOL _ZVAPOCOMAPI_SetContentType(const void* epHandle, const char* contentType)
{
    CRefPtr<Endpoint> endpoint = LockLiveContext<Endpoint>(epHandle);
    if (!endpoint)
        return FALSE;
    if (!APOTypeSet(*endpoint))
        return FailAPOTypeNotSet(*endpoint);
    std::wstring name;
    if (!Utf8ToWideStrict(contentType, name))
        return FailWith(*endpoint, ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE);
    ZVAPOCOMAPI_APIContext& api = endpoint->ErrorContext();

    ExportVolumeRules rules(*endpoint);
    endpoint->SwitchContentTypeAroundVolume(name, rules);

    const uint32_t written = endpoint->WriteContentTypeToReg(nullptr);
    endpoint->Status.set(static_cast<long>(written));
    if (written != 0)
        return api.RecordWindowsError(written);
    // The volume steps never fail the switch: their errors are not its own.
    api.RecordError(0);
    return TRUE;
}
