// Every process-wide object of the library is defined in this one file:
// within a translation unit C++ constructs in order of definition and
// destroys in reverse, which is the load and unload order the library needs.
#include "zvdsplib/ProcessGlobals.h"
#include "controlapi/APIErrorValues.h"
#include "controlapi/LiveHandleSet.h"
#include "dsphost/realtime/AnalyserBandTables.h"
#include "store/EngineDefaultConfigTable.h"
#include "store/ModuleVersions.h"
#include "zvdsplib/EveryoneSecurityAttributes.h"
#include "zvdsplib/Thread.h"

#include <objbase.h>

HMODULE g_hThisModule = nullptr;

// 7: engine name -> default engine configuration.
CEngineDefaultConfigTable EngineDefaultConfigTable;
// 10-12: packed module versions.
const uint64_t g_apoVersionQpcTime = PackModuleVersion(2, 0, 8, 64);
const uint64_t g_apoVersionEngineLevel = PackModuleVersion(2, 0, 7, 74);
const uint64_t g_apoVersionDsp = PackModuleVersion(2, 0, 7, 70);
// 13: security attributes of the parameter store's registry keys.
CEveryoneSecurityAttributes g_saRegistry(kRegistryEveryoneAccess);
// 14: security attributes of the global named mutexes.
CEveryoneSecurityAttributes g_saGlobalMutex(kGlobalMutexEveryoneAccess);
// 15:
IndexedWString g_emptyIndexedString;
// 16:
static CCoInitializer g_coInitializer(COINIT_MULTITHREADED);
// 17-18: the set of live handles and its lock.
std::map<const void*, LiveHandleEntry> LiveHandleSet;
CSharedCSPtr LiveHandleLock(CSharedCriticalSection::Create());
// The control API's process-wide error copies; constant-initialised, so
// they are 0 before any initialiser runs.
constinit APIErrorValues g_processErrors;
// 19: security attributes of the device settings key.
CEveryoneSecurityAttributes g_saAPORootRegKey(kRegistryEveryoneAccess);
// 20: analyser band tables.
const RTABandTable g_rtaBandTable;
// 21: worker threads and their mutex.
CThreadList g_threadList;

std::wstring GetThisModulePath()
{
    wchar_t path[1024];
    const DWORD length = GetModuleFileNameW(g_hThisModule, path, 1024);
    if (length == 0 || length >= 1024)
        return {};
    return std::wstring(path, length);
}

std::wstring GetThisModuleFolder()
{
    std::wstring path = GetThisModulePath();
    const size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}
