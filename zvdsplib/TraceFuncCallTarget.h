// Reference-counted owners of a trace record.
#pragma once

#include "zvdsplib/DbgTrace.h"
#include "zvdsplib/RefCount.h"

#include <utility>

class ITraceFuncCallTarget : public virtual IAddReleaseRef {
public:
    virtual DBG_TRACE* GetTraceData() = 0;
};

// The record followed by an interlocked count; it offers no weak references.
class CTraceFuncCallTarget : public DBG_TRACE, public virtual ITraceFuncCallTarget, public virtual IAddReleaseRef {
public:
    CTraceFuncCallTarget();
    ~CTraceFuncCallTarget() override;

    uint32_t AddRef() override;
    uint32_t Release() override;
    DBG_TRACE* GetTraceData() override { return this; }

private:
    volatile LONG refCount = 1;
};

// The record of a trace target that exists and traces, else null.
inline DBG_TRACE* TraceOf(ITraceFuncCallTarget* target)
{
    return target ? DBG_TRACE_IfEnabled(target->GetTraceData()) : nullptr;
}

// Base of the objects that own a trace target and carry a type id
// (0: API context and parameter mirror, 1: endpoint context).
class CTraceFuncCallTargetAndTypeID : public CAddReleaseRef {
public:
    // Owns a new trace target, or traces through `shared` when given (an
    // object whose traces go to its owner's sinks from the start).
    explicit CTraceFuncCallTargetAndTypeID(uint32_t typeID, CRefPtr<ITraceFuncCallTarget> shared = nullptr);
    ~CTraceFuncCallTargetAndTypeID() override;

    CRefPtr<ITraceFuncCallTarget> GetTraceTarget() const { return traceTarget; }
    uint32_t GetTypeID() const { return typeID; }

private:
    uint32_t typeID;
    CRefPtr<ITraceFuncCallTarget> traceTarget;
};
