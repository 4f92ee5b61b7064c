// The process-wide set of live API and endpoint handles and its lock.
#pragma once

#include "zvdsplib/cs"

#include <set>

extern std::set<const void*> LiveHandleSet;
// Guards LiveHandleSet; the process holds one share from load to unload.
extern CSharedCSPtr LiveHandleLock;
