// The API context that an export opens for itself to hand out an endpoint
// (ZVAPOCOMAPI_Initialize, ZVAPOCOMAPI_InitializeEx) or to read endpoints
// (ZVDSPAPI_InitializeLibrary). Every path that hands out no endpoint frees
// it again, with its dispatcher thread and its notification registration;
// once an endpoint is handed out, ZVAPOCOMAPI_Free frees both.
#pragma once

#include "ZVAPOCOMAPI.h"

#include "controlapi/APIContextExports.h"

class COwnAPIContext {
public:
    explicit COwnAPIContext(int needsNotificationClient = 1)
        : handle(ZVAPOCOMAPI_InitializeAPIEx(needsNotificationClient))
    {
    }
    ~COwnAPIContext()
    {
        if (handle)
            _ZVAPOCOMAPI_FreeAPI(handle);
    }
    COwnAPIContext(const COwnAPIContext&) = delete;
    COwnAPIContext& operator=(const COwnAPIContext&) = delete;

    // Null when the context could not be made.
    void* Handle() const { return handle; }
    // An endpoint of the context went out to the caller.
    void HandOver() { handle = nullptr; }

private:
    void* handle;
};
