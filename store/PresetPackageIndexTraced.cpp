// The library's form of the package-index look-up: its trace target and
// the store's wide subsystem id.
#include "store/PresetPackageIndex.h"

#include "store/TraceTargetSink.h"
#include "zvdsplib/WideToUTF8.h"

int32_t GetPresetPackageIndexBySubSysID(ITraceFuncCallTarget* trace, ZipFileReader& reader, const wchar_t* ssid,
                                        const wchar_t*& reasonText)
{
    CTraceTargetSink sink(trace);
    return GetPresetPackageIndexBySubSysID(sink.get(), reader, WideToUTF8String(ssid).c_str(), reasonText);
}
