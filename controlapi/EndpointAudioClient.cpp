// An audio client on the endpoint, which keeps the endpoint's audio engine
// running while the control API needs it; nobody reads its buffer.
#include "controlapi/EndpointContext.h"

#include "zvdsplib/TraceFuncCall.h"

#include <memory>

namespace {
// Event callback, and the session hidden from the volume display.
constexpr DWORD kStreamFlags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_SESSIONFLAGS_DISPLAY_HIDE;
// One second in 100 ns units.
constexpr REFERENCE_TIME kBufferDuration = 10000000;

// GetMixFormat allocates the format with the COM task allocator, so it must be freed by
// CoTaskMemFree and not by delete.
struct TaskMemFree {
    void operator()(void* p) const { CoTaskMemFree(p); }
};
}  // namespace

// The steps follow the order WASAPI demands: the client is initialized before it takes an event
// handle, and has the handle before it starts. The first step that fails ends the call with false.
bool ZVAPOCOMAPI_EndpointContext::ActivateEndpoint()
{
    DBG_TRACE* rec = Trace();
    CTraceFuncCall scope(rec, L"ZVAPOCOMAPI_EndpointContext::ActivateEndpoint");
    IMMDevice* device = MMDevice.value.get();
    if (!device)
        return false;
    CRefPtr<IAudioClient> client;
    HRESULT hr = device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client.put_void());
    if (FAILED(hr)) {
        DBG_TRACE_Line(rec, L"Failed to retreive audio client interface with error code: %i.\n", static_cast<int>(hr));
        return false;
    }
    // Kept before it is set up, so after a later failure the client remains here until
    // DeactivateEndpoint releases it.
    AudioClient.set(client);

    WAVEFORMATEX* rawFormat = nullptr;
    hr = client->GetMixFormat(&rawFormat);
    // Takes ownership before the result is checked, so each return below frees the format.
    const std::unique_ptr<WAVEFORMATEX, TaskMemFree> format(rawFormat);
    if (FAILED(hr) || !format) {
        DBG_TRACE_Line(rec, L"Failed to get format with error code: %i.\n", static_cast<int>(hr));
        return false;
    }
    DBG_TRACE_Line(rec, L"Audio format: Number of channels = %i, Sample rate = %i, Sample resolution = %i.\n",
                   int{format->nChannels}, static_cast<int>(format->nSamplesPerSec), int{format->wBitsPerSample});
    // Shared mode requires a periodicity of 0, and the engine's own mix format needs no
    // conversion.
    hr = client->Initialize(AUDCLNT_SHAREMODE_SHARED, kStreamFlags, kBufferDuration, 0, format.get(), nullptr);
    if (FAILED(hr)) {
        DBG_TRACE_Line(rec, L"Failed to initialize IAudioClient: %i.\n", static_cast<int>(hr));
        return false;
    }
    // Clears a signal left from an earlier run, so that the next one comes from this stream.
    ResetEvent(audioClientEvent.get());
    // A stream opened with the event callback flag refuses to start until it has an event handle.
    hr = client->SetEventHandle(audioClientEvent.get());
    if (FAILED(hr)) {
        DBG_TRACE_Line(rec, L"Failed to set audio callback event handle: %i.\n", static_cast<int>(hr));
        return false;
    }
    hr = client->Start();
    if (FAILED(hr)) {
        DBG_TRACE_Line(rec, L"Failed to start IAudioClient: %i.\n", static_cast<int>(hr));
        return false;
    }
    return true;
}

bool ZVAPOCOMAPI_EndpointContext::DeactivateEndpoint()
{
    DBG_TRACE* rec = Trace();
    CTraceFuncCall scope(rec, L"ZVAPOCOMAPI_EndpointContext::DeactivateEndpoint");
    // Without a client there is nothing to stop, so a repeated call also succeeds.
    if (IAudioClient* client = AudioClient.value.get()) {
        const HRESULT hr = client->Stop();
        if (FAILED(hr))
            DBG_TRACE_Line(rec, L"Failed to stop audio client with error code: %i.\n", static_cast<int>(hr));
        // The reference is dropped even when Stop failed; that failure appears only in the trace,
        // not in the result.
        AudioClient.set(nullptr);
    }
    return true;
}
