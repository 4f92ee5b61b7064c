/*
 * The constructor makes the id, its text and the named mutex in that order, each step needing the
 * one before it, and IsSourceAlive lets another process probe for that mutex by the text alone.
 */
#include "store/ParamSourceIDBase.h"

#include "zvdsplib/GuidText.h"

#include <objbase.h>

CParamSourceIDBase::CParamSourceIDBase(uint32_t typeID, CRefPtr<ITraceFuncCallTarget> shared)
    : CTraceFuncCallTargetAndTypeID(typeID, std::move(shared))
{
    DBG_TRACE* trace = TraceOf(GetTraceTarget().get());
    if (FAILED(CoCreateGuid(&SourceID))) {
        // A failed creation leaves the all-zero id, an empty text and no mutex.
        SourceID = GUID{};
        DBG_TRACE_Line(trace, L"Failed to create unique ID.\n");
        return;
    }
    SourceIDText = CGuidText(SourceID).get();
    if (SourceIDText.empty()) {
        DBG_TRACE_Line(trace, L"Failed to convert GUID into string.\n");
        return;
    }
    SourceMutex = std::make_unique<GlobalSyncMutex>(GetTraceTarget());
    SourceMutex->Create(SourceIDText.c_str());
}

CParamSourceIDBase::~CParamSourceIDBase() = default;

bool CParamSourceIDBase::IsSourceAlive(const std::wstring& sourceIDText)
{
    if (sourceIDText.empty())
        return false;
    const std::wstring name = L"Global\\" + sourceIDText;
    // The probe's handle closes on return, so asking does not keep the mutex alive once its holder
    // is gone.
    UniqueHandleNull mutex(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()));
    if (mutex)
        return true;
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}
