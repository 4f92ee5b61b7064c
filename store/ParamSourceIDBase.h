// The identity of a writer of parameters: a fresh GUID, stored with every
// parameter it writes so a process recognises its own writes, and a named
// mutex held for the object's life that tells other processes it is alive.
#pragma once

#include <windows.h>

#include "zvdsplib/GlobalSyncMutex"
#include "zvdsplib/TraceFuncCallTarget.h"

#include <memory>
#include <string>

class CParamSourceIDBase : public CTraceFuncCallTargetAndTypeID {
public:
    // `trace`: the trace target to share, else one of its own.
    explicit CParamSourceIDBase(uint32_t typeID, CRefPtr<ITraceFuncCallTarget> shared = nullptr);
    ~CParamSourceIDBase() override;

    const GUID& GetSourceID() const { return SourceID; }
    // "{XXXXXXXX-...}" as the registry writes GUIDs; empty when the id could
    // not be made.
    const std::wstring& GetSourceIDText() const { return SourceIDText; }

    // Whether the source with this id text still runs: its "Global\" + text
    // mutex exists. Only "not found" means gone: a mutex that exists but
    // refuses this caller's access still proves its holder alive. An empty
    // text names no source that could be alive.
    static bool IsSourceAlive(const std::wstring& sourceIDText);

private:
    GUID SourceID{};
    std::wstring SourceIDText;
    // Declared last so it goes first; other processes only open it.
    std::unique_ptr<GlobalSyncMutex> SourceMutex;
};
