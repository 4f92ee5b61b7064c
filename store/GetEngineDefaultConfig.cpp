// Apart from the table's code so that the table can be tested without the
// process-wide instance, which lives with the library's other globals.
#include "store/EngineDefaultConfigTable.h"

const _ZVAPOCOMAPI_EngineConfig* _ZVAPOCOMAPI_GetEngineDefaultConfig(const char* engineName)
{
    return EngineDefaultConfigTable.Lookup(engineName);
}
