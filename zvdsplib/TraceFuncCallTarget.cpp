#include "zvdsplib/TraceFuncCallTarget.h"

CTraceFuncCallTarget::CTraceFuncCallTarget() : DBG_TRACE{} {}

// The record's sinks go with it; otherwise every owner that is freed would
// leave its pipe and log file open until the process ends.
CTraceFuncCallTarget::~CTraceFuncCallTarget()
{
    DBG_TRACE_Close(this);
}

uint32_t CTraceFuncCallTarget::AddRef()
{
    return static_cast<uint32_t>(InterlockedIncrement(&refCount));
}

uint32_t CTraceFuncCallTarget::Release()
{
    const auto count = static_cast<uint32_t>(InterlockedDecrement(&refCount));
    if (count == 0)
        delete this;
    return count;
}

CTraceFuncCallTargetAndTypeID::CTraceFuncCallTargetAndTypeID(uint32_t typeID_, CRefPtr<ITraceFuncCallTarget> shared)
    : typeID(typeID_),
      traceTarget(shared ? std::move(shared) : CRefPtr<ITraceFuncCallTarget>(MakeRef<CTraceFuncCallTarget>()))
{
}

CTraceFuncCallTargetAndTypeID::~CTraceFuncCallTargetAndTypeID() = default;
