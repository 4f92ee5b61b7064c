// The built-in default engine configurations, by engine name: the short and
// the long name of each engine, each owning a record of its own.
#pragma once

#include "store/EngineConfig.h"

#include <map>
#include <mutex>
#include <string>

class CEngineDefaultConfigTable {
public:
    // The record of the name (exact, case-sensitive), else that of "ZVPLLS",
    // else null. Builds the table on the first call; a null name counts as
    // a name the table lacks.
    const _ZVAPOCOMAPI_EngineConfig* Lookup(const char* engineName);

private:
    void Build();
    void Add(const char* name, const _ZVAPOCOMAPI_ComponentPair* pairs, size_t count);

    // Two threads may make the first look-up at once; later ones only read.
    std::once_flag m_built;
    // A record whose allocation failed stays in as null.
    std::map<std::string, EngineConfigPtr> m_configs;
};

// Process-wide (ProcessGlobals.cpp): empty at load, filled on first use.
extern CEngineDefaultConfigTable EngineDefaultConfigTable;
