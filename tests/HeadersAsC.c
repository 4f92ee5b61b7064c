/* The exported headers must compile as C for hosts written in C. */
#include "ZVAPOCOMAPI.h"
#include "ZVDSPAPI.h"
#include "ZVMISCAPI.h"

int zv_headers_compile_as_c(void)
{
    return (int)sizeof(DspIOFormat) + (int)sizeof(_ZVAPOCOMAPI_EngineConfig);
}
