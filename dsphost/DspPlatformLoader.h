// Loading of a platform DSP module into a fresh library context.
#pragma once

#include "dsphost/DspLibraryContext.h"

#include <cstdint>
#include <memory>

// Loads `dllName` for a platform and resolves its entry points. The context
// comes back ready, or null when the platform is unknown, the name is not a
// plain file name, or the module cannot be loaded. A given trace target is
// shared (the second engine traces through the first engine's).
std::unique_ptr<DspLibraryContext> LoadDSPLibrary(ITraceFuncCallTarget* trace, const char* dllName,
                                                  const char* platformName, uint32_t HostType);
