// What differs between the two switches of the content type that carry the
// endpoint volume across: the store's own switch to a detected content type
// and the control API's content-type export, which reports volume failures
// as the API's errors.
#pragma once

#include <windows.h>

#include <optional>

struct ContentTypeVolumeRules {
    // A restore needs the content type left to have a name as well as the
    // new one; otherwise any change of name may restore.
    bool restoreNeedsBothNames = false;
    // A restore traces the current volume before it reads the saved one.
    bool traceCurrentVolumeOnRestore = false;

    // The master volume for a save or a restore; none ends that step with
    // nothing further traced, NaN ends it with "GetEndpointVolume() returned
    // NaN."
    virtual std::optional<float> ReadEndpointVolume() = 0;
    // The result of lowering the volume back to the saved level, as the
    // store's SetEndpointVolume gave it.
    virtual void EndpointVolumeRestored(HRESULT result) = 0;

protected:
    ~ContentTypeVolumeRules() = default;
};
