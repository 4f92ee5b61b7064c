/*
 * Stores parameters as registry records and reads them back. __SetParameterByIds turns numeric ids
 * into names for __SetParameter, which writes the bytes, in some cases the writer, and the times
 * at three levels; SetParameterAtKey wraps this for the class and passes the time on.
 * __GetParameter reads a record below the object's current key while it holds the mutex. The
 * writing functions take no lock themselves; _ResetParameters holds it around its writes. Failures
 * come back as false, with the reason in the thread's last error.
 */
#include "store/ParameterRecords.h"

#include "store/APOPresetFileBase.h"
#include "store/ModuleVersions.h"
#include "store/RegKeyHolder.h"
#include "store/RegistryPrimitives.h"
#include "zvdsplib/TraceFuncCall.h"

#include <mmsystem.h>

#include <string>

namespace {

// A time of the record: the counter reading taken for the whole write, or a
// fresh millisecond reading in the older format.
LSTATUS SetTimeValue(HKEY key, const wchar_t* name, bool qpcFormat, uint64_t qpcTime)
{
    // In this format one counter reading serves the parameter and both "WriteTime" marks, so the
    // three are equal. The other format ignores `qpcTime` and reads the clock at each call, so
    // they may differ by some milliseconds, and its 32 bits start over at 0 after about 49.7 days.
    if (qpcFormat)
        return RegSetValueExW(key, name, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&qpcTime), sizeof(qpcTime));
    const DWORD milliseconds = timeGetTime();
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&milliseconds),
                          sizeof(milliseconds));
}

// Creates `subkey` below `parent` and sets one value in it.
LSTATUS SetValueInSubkey(HKEY parent, const wchar_t* subkey, const wchar_t* name, DWORD type, const void* data,
                         DWORD size)
{
    RegKeyHolder key;
    const LSTATUS created = key.Create(parent, subkey);
    if (created != ERROR_SUCCESS)
        return created;
    return RegSetValueExW(key.get(), name, 0, type, static_cast<const BYTE*>(data), size);
}

}  // namespace

bool __SetParameter(ITraceFuncCallTarget* trace, HKEY root, const wchar_t* ParamRegKeyName,
                    const wchar_t* ParamGroupName, const wchar_t* ParamName, const uint8_t* data, uint32_t size,
                    const GUID* source, const wchar_t* sourceText, bool transient, uint64_t* outTime,
                    uint64_t apoModuleVersion)
{
    DBG_TRACE* record = TraceOf(trace);
    CTraceFuncCall scope(record, L"__SetParameter");
    const wchar_t* keyName = ParamRegKeyName ? ParamRegKeyName : L"";
    const wchar_t* groupName = ParamGroupName ? ParamGroupName : L"";
    const wchar_t* paramName = ParamName ? ParamName : L"";
    // Checked before the data pointer, so null data with size 0 is a success with nothing written.
    // The trace below reads data[0] only once both checks have passed.
    if (size == 0) {
        DBG_TRACE_Line(record,
                       L"Ignore parameter with zero-size data. ParamRegKeyName = %s, ParamGroupName = %s, "
                       L"ParamName = %s",
                       keyName, groupName, paramName);
        return true;
    }
    if (!data) {
        DBG_TRACE_Line(record, L"No data for %i bytes. ParamRegKeyName = %s, ParamGroupName = %s, ParamName = %s",
                       static_cast<int>(size), keyName, groupName, paramName);
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    DBG_TRACE_Line(record, L"ParamRegKeyName = %s, ParamGroupName = %s, ParamName = %s, data[0] = %i, dataSize = %i",
                   keyName, groupName, paramName, static_cast<int>(data[0]), static_cast<int>(size));
    // As with size 0, nothing is written and `outTime` is not touched, although the result is
    // true.
    if (!*keyName) {
        DBG_TRACE_Line(record, L"Empty param reg key received\n");
        return true;
    }
    RegKeyHolder paramKey;
    const LSTATUS opened = paramKey.Create(root, keyName);
    if (opened != ERROR_SUCCESS) {
        DBG_TRACE_Line(record, L"Failed to open reg key: %s with error code %i\n", keyName, static_cast<int>(opened));
        SetLastError(static_cast<DWORD>(opened));
        return false;
    }

    const bool qpcFormat = UsesQpcTimeFormat(apoModuleVersion);
    uint64_t time = 0;
    // Names the "Data", "Source" and "Time" values alike. Parameter 7 written as transient with
    // the source text {A} goes to "7,{A}"; without a source text, or in the millisecond format, it
    // goes to "7".
    std::wstring valueName = paramName;
    if (qpcFormat) {
        LARGE_INTEGER counter;
        QueryPerformanceCounter(&counter);
        time = static_cast<uint64_t>(counter.QuadPart);
        // Filled before the writes, so the caller gets the time even when one of them fails.
        if (outTime)
            *outTime = time;
        // A transient value must not replace the stored one under the plain name.
        if (transient && sourceText)
            valueName = valueName + L"," + sourceText;
    }

    // The status of the write that failed, which a false result leaves as
    // the thread's last error.
    RegKeyHolder groupKey;
    const LSTATUS groupCreated = groupKey.Create(paramKey.get(), groupName);
    // Starts as the group's status, so that a group that could not be created still reaches the
    // check at the end.
    LSTATUS dataStatus = groupCreated;
    LSTATUS timeStatus = ERROR_SUCCESS;
    LSTATUS groupStatus = ERROR_SUCCESS;
    if (groupCreated == ERROR_SUCCESS) {
        // The bytes go in before the times, so a process that reacts to a new time does not look
        // for them too early. A failed step does not stop the ones after it.
        const LSTATUS dataSet = SetValueInSubkey(groupKey.get(), L"Data", valueName.c_str(), REG_BINARY, data, size);
        dataStatus = dataSet;
        const bool dataStored = dataSet == ERROR_SUCCESS;
        if (!dataStored)
            DBG_TRACE_Line(record, L"Failed to create 'Data' reg value with error code %i\n", static_cast<int>(dataSet));
        // A null `source` with a source text stores 16 zero bytes. A failure here is only traced;
        // the final status leaves it out.
        if (qpcFormat && sourceText) {
            const GUID writer = source ? *source : GUID{};
            const LSTATUS sourceSet =
                SetValueInSubkey(groupKey.get(), L"Source", valueName.c_str(), REG_BINARY, &writer, sizeof(writer));
            if (sourceSet != ERROR_SUCCESS)
                DBG_TRACE_Line(record, L"Failed to create 'Source' reg value with error code %i\n",
                               static_cast<int>(sourceSet));
        }
        RegKeyHolder timeKey;
        LSTATUS timeSet = timeKey.Create(groupKey.get(), L"Time");
        if (timeSet == ERROR_SUCCESS)
            timeSet = SetTimeValue(timeKey.get(), valueName.c_str(), qpcFormat, time);
        if (timeSet != ERROR_SUCCESS)
            DBG_TRACE_Line(record, L"Failed to create 'Time' reg value with error code %i\n", static_cast<int>(timeSet));
        timeStatus = timeSet;
        const LSTATUS groupMarked = SetTimeValue(groupKey.get(), L"WriteTime", qpcFormat, time);
        if (groupMarked != ERROR_SUCCESS)
            DBG_TRACE_Line(record, L"Failed to create 'WriteTime' reg value with error code %i\n",
                           static_cast<int>(groupMarked));
        groupStatus = groupMarked;
    } else {
        DBG_TRACE_Line(record, L"Failed to create reg value: %s with error code %i\n", groupName,
                       static_cast<int>(groupCreated));
    }
    // The key's mark tells readers that something below it changed.
    const LSTATUS marked = SetTimeValue(paramKey.get(), L"WriteTime", qpcFormat, time);
    if (marked != ERROR_SUCCESS)
        DBG_TRACE_Line(record, L"Failed to create 'WriteTime' reg value with error code %i\n", static_cast<int>(marked));
    // The times are what tells other processes of the change: a write
    // without them is a failure too.
    LSTATUS status = ERROR_SUCCESS;
    // The first failure in this order wins: statuses 0, 5, 0, 6 give 5.
    for (const LSTATUS step : {dataStatus, timeStatus, groupStatus, marked}) {
        if (status == ERROR_SUCCESS)
            status = step;
    }
    // Set after the trace calls, which could otherwise overwrite the thread's last error.
    if (status != ERROR_SUCCESS)
        SetLastError(static_cast<DWORD>(status));
    return status == ERROR_SUCCESS;
}

bool __SetParameterByIds(ITraceFuncCallTarget* trace, HKEY root, const wchar_t* ParamRegKeyName, int32_t componentId,
                         int32_t paramId, int32_t, const uint8_t* data, uint32_t size, const GUID* source,
                         const wchar_t* sourceText, bool transient, uint64_t* outTime, uint64_t apoModuleVersion)
{
    // The temporary strings live until the call returns, so the pointers stay valid throughout it.
    // A negative id keeps its sign: -1 becomes "-1".
    return __SetParameter(trace, root, ParamRegKeyName, std::to_wstring(componentId).c_str(),
                          std::to_wstring(paramId).c_str(), data, size, source, sourceText, transient, outTime,
                          apoModuleVersion);
}

bool CAPOPresetFileBase::SetParameterAtKey(HKEY root, const wchar_t* keyPath, int32_t componentId, int32_t paramId,
                                           int32_t channel, const uint8_t* data, uint32_t size, const GUID* source,
                                           const wchar_t* sourceText, bool transient, uint64_t* outTime,
                                           uint64_t apoModuleVersion, bool recordWriteTime)
{
    // A local takes the time so that it is at hand when `outTime` is null. It stays 0 in the
    // millisecond format, and when __SetParameter returns before reading the counter; `outTime`
    // then receives that 0.
    uint64_t time = 0;
    const bool written = __SetParameterByIds(GetTraceTarget().get(), root, keyPath, componentId, paramId, channel,
                                             data, size, source, sourceText, transient, &time, apoModuleVersion);
    if (outTime)
        *outTime = time;
    // The reset passes false for `recordWriteTime` and calls SetParametersReset once after its
    // records instead.
    if (recordWriteTime && UpdateParams)
        UpdateParams->RecordOwnParamWrite(componentId, paramId, time);
    if (written)
        UpdateDevicePropertyOfParam(componentId, paramId);
    return written;
}

bool CAPOPresetFileBase::__GetParameter(int32_t componentId, int32_t paramId, int32_t, uint8_t* buffer,
                                        uint32_t* inOutSize, GUID* outSource, uint64_t* outTime)
{
    const std::wstring paramKeyName = ParamRegKeyName.value;
    const std::wstring groupName = std::to_wstring(componentId);
    const std::wstring valueName = std::to_wstring(paramId);
    // Never half of a reset that another process runs.
    GlobalSyncMutexLock mutexLock(this, APOTypeMutex.get(), ZV_GSM_FILE, ZV_GSM_LINE);

    RegKeyHolder paramKey, groupKey, dataKey;
    // Each open needs the key before it; the first failure skips the rest and becomes the last
    // error.
    LSTATUS result = paramKey.Open(RootRegKeyHandle.value, paramKeyName.c_str(), KEY_READ);
    if (result == ERROR_SUCCESS)
        result = groupKey.Open(paramKey.get(), groupName.c_str(), KEY_READ);
    if (result == ERROR_SUCCESS)
        result = dataKey.Open(groupKey.get(), L"Data", KEY_READ);
    if (result == ERROR_SUCCESS) {
        // When the buffer is too small the query fails but reports the size needed, which is
        // handed back before the failure is: 12 stored bytes against a buffer of 4 give false and
        // 12. A null buffer succeeds and just yields the size.
        DWORD size = inOutSize ? *inOutSize : 0;
        result = RegQueryValueExW(dataKey.get(), valueName.c_str(), nullptr, nullptr, buffer, &size);
        if (inOutSize)
            *inOutSize = size;
    }
    if (result != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(result));
        return false;
    }
    RegKeyHolder sourceKey, timeKey;
    // Without a "Source" key `outSource` keeps what the caller put in; with the key but no
    // readable value it becomes the zero GUID. Neither case fails the read.
    if (outSource && sourceKey.Open(groupKey.get(), L"Source", KEY_READ) == ERROR_SUCCESS) {
        GUID source{};
        DWORD size = sizeof(source);
        if (RegQueryValueExW(sourceKey.get(), valueName.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&source),
                             &size) != ERROR_SUCCESS)
            source = GUID{};
        *outSource = source;
    }
    // Without a "Time" key `outTime` is left alone, and the result is true all the same.
    if (outTime && timeKey.Open(groupKey.get(), L"Time", KEY_READ) == ERROR_SUCCESS)
        QueryTimeValue(timeKey.get(), valueName.c_str(), *outTime);
    return true;
}
