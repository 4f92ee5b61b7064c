// The exported headers compile as C++ together, in any order.
#include "ZVMISCAPI.h"
#include "ZVDSPAPI.h"
#include "ZVAPOCOMAPI.h"

int zv_headers_compile_as_cpp()
{
    return static_cast<int>(sizeof(DspIOFormat));
}
