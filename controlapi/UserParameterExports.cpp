// The user and raw parameter exports: user values from 0.0 to 1.0 through
// the endpoint's user parameter table, raw parameter bytes, and resets from
// the preset.
#include "ZVAPOCOMAPI.h"

#include "controlapi/ConfigurationExportSteps.h"
#include "controlapi/ContentTypeExports.h"
#include "controlapi/EndpointContext.h"
#include "controlapi/ExportFrame.h"
#include "controlapi/UserParameterExports.h"
#include "controlapi/UserValueMapping.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

namespace {
// Added to a user parameter id to ask for a write to the whole APO type: 0x8004 is id 4, the
// surround level, set globally. The setter strips it before any lookup.
constexpr int32_t kIsGlobalBit = 0x8000;
constexpr uint32_t kMaxParamBytes = 65536;
constexpr int32_t kAllChannels = -1;
constexpr int32_t kEndpointWide = -1;

using Endpoint = ZVAPOCOMAPI_EndpointContext;

// One of the endpoint's re-entry guards, held for one call.
class CReentryGuard {
public:
    // The exchange tests and sets the flag in one atomic step, so of two calls arriving together
    // just one sees false and enters. A refused call is not blocked; it has to ask Entered() and
    // leave by itself.
    explicit CReentryGuard(std::atomic<bool>& flag_) : flag(flag_), entered(!flag_.exchange(true)) {}
    ~CReentryGuard()
    {
        // Cleared only by the guard that set it. If a refused guard cleared it too, a third call
        // could enter while the first still runs.
        if (entered)
            flag.store(false);
    }
    // A copy would clear the flag at its own end while the original still counts on holding it.
    CReentryGuard(const CReentryGuard&) = delete;
    CReentryGuard& operator=(const CReentryGuard&) = delete;

    bool Entered() const { return entered; }

private:
    std::atomic<bool>& flag;
    bool entered;
};

// The row of a user parameter on the endpoint's engine; null for an id out
// of range or absent from the table (row 0 is always power).
const _ZVAPOCOMAPI_UserParamInfo* SelectRow(const Endpoint& endpoint, int32_t userParamId)
{
    // Tested before the id is used as an index. An id that still carries kIsGlobalBit is at least
    // 32768 and fails here as well.
    if (userParamId < 0 || userParamId >= kUserParamCount)
        return nullptr;
    const _ZVAPOCOMAPI_UserParamInfo& row = endpoint.EndpointUserParamInfos[userParamId];
    // 0 is both the id of power and the mark of an empty row, so power is exempt from the test.
    return userParamId == USER_PARAM_ID_POWER_ON || row.userParamId != 0 ? &row : nullptr;
}

// Both users of these sizes keep the raw value in a buffer of kBandRecordBytes, so a new form must
// fit in that or the buffers must grow.
uint32_t BytesOf(UserValueForm form)
{
    switch (form) {
    case UserValueForm::Switch:
        return 1;
    case UserValueForm::Level:
        return sizeof(float);
    case UserValueForm::Band:
        return kBandRecordBytes;
    // Invalid ends up here, but the getter and the setter refuse that form before they ask for a
    // size.
    default:
        return 0;
    }
}

// A user value a caller may store or be given: finite and not below 0.
bool IsUserValue(float value)
{
    // Keeping negative values out is also what lets the getter return -1.0 for a failure without
    // clashing with a real value. 1.5 passes; there is no upper bound.
    return std::isfinite(value) && value >= 0.0f;
}

// The name the getter's failure trace gives a parameter: the two pairs of
// "has" flags share one name each.
const wchar_t* GetterName(int32_t userParamId)
{
    if (userParamId == USER_PARAM_ID_ENDPOINT_HAS_AUTO_PRESET)
        return UserParamIdName(USER_PARAM_ID_HAS_AUTO_PRESET);
    if (userParamId == USER_PARAM_ID_ENDPOINT_HAS_EARCAL)
        return UserParamIdName(USER_PARAM_ID_HAS_EARCAL);
    return UserParamIdName(userParamId);
}

// A failed read: the status of the read that failed (the store leaves it
// as the thread's last error), or, for a value of another size, that the
// stored data are not of the parameter's form.
float FailRead(Endpoint& endpoint, DBG_TRACE* rec, int32_t userParamId, DWORD status)
{
    // The status comes in as an argument, taken by the caller straight after the read, so the
    // tracing here cannot replace it.
    endpoint.ErrorContext().RecordWindowsError(status);
    if (const int band = EqualiserBandOf(userParamId))
        DBG_TRACE_Line(rec,
                       L"_ZVAPOCOMAPI_GetUserParameter(USER_PARAM_ID_EQ_BAND%i_LEVEL): "
                       L"ZVAPOCOMAPI_ERROR_WINDOWS_ERRORCODE, Exiting with -1\n",
                       band);
    else
        DBG_TRACE_Line(rec,
                       L"_ZVAPOCOMAPI_GetUserParameter(%s): ZVAPOCOMAPI_ERROR_WINDOWS_ERRORCODE, Exiting with -1\n",
                       GetterName(userParamId));
    return -1.0f;
}

// Picks the raw bytes, from the call or from the store, turns them into a user value by the
// parameter's form, and tests the result before handing it out. Failures after the re-entry check
// record an error and give -1.0.
float GetUserValue(Endpoint& endpoint, int32_t userParamId, const uint8_t* data, uint32_t dataSize)
{
    DBG_TRACE* rec = TraceOf(endpoint.ExportTraceTarget().get());
    // A critical section lets its owning thread in again, so the endpoint's lock alone would not
    // stop a nested call on the same thread. This flag does.
    const CReentryGuard guard(endpoint.Reentry[Endpoint::kGetUserParameter]);
    if (!guard.Entered()) {
        DBG_TRACE_Line(rec, L"Triggered re-entry check, exiting with 0\n");
        // Not the -1.0 of a failure, and no error is recorded: the outer call that is still
        // running records its own outcome.
        return 0.0f;
    }
    ZVAPOCOMAPI_APIContext& api = endpoint.ErrorContext();
    if (!APOTypeSet(endpoint)) {
        api.RecordError(ZVAPOCOMAPI_ERROR_APO_TYPE_NOT_SET);
        DBG_TRACE_Line(rec, L"_ZVAPOCOMAPI_GetUserParameter: ZVAPOCOMAPI_ERROR_APO_TYPE_NOT_SET, Exiting with -1\n");
        return -1.0f;
    }
    const _ZVAPOCOMAPI_UserParamInfo* row = SelectRow(endpoint, userParamId);
    // The form depends on the engine as well as on the id, so a parameter with a row can still be
    // refused here.
    const UserValueForm form =
        row ? UserValueFormOf(userParamId, endpoint.EngineShortName.value) : UserValueForm::Invalid;
    if (form == UserValueForm::Invalid) {
        api.RecordError(ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_ID);
        DBG_TRACE_Line(rec,
                       L"_ZVAPOCOMAPI_GetUserParameter(%i): ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_ID, Exiting with -1\n",
                       static_cast<int>(userParamId));
        return -1.0f;
    }

    // Bands are read from the store whatever bytes come with the call.
    const uint32_t bytes = BytesOf(form);
    uint8_t raw[kBandRecordBytes] = {};
    // Bytes from the caller count only when their size is exactly that of the form; with any other
    // size the stored value is read instead of failing the call.
    if (form != UserValueForm::Band && data && dataSize == bytes) {
        std::memcpy(raw, data, bytes);
    } else {
        // Starts as the room in raw and is compared with the form's size after the read, so that a
        // stored value of another size is not decoded as this one.
        uint32_t size = bytes;
        if (!endpoint.GetParameter(row->componentId, row->paramId, kAllChannels, raw, &size, nullptr, nullptr))
            return FailRead(endpoint, rec, userParamId, GetLastError());
        if (size != bytes)
            return FailRead(endpoint, rec, userParamId, ERROR_INVALID_DATA);
    }

    float value = 0.0f;
    switch (form) {
    case UserValueForm::Switch:
        value = raw[0] != 0 ? 1.0f : 0.0f;
        break;
    case UserValueForm::Level: {
        float linear;
        std::memcpy(&linear, raw, sizeof(linear));
        // The row's component picks the range: the bass level is component 3, by default -54 to +6
        // dB. The index is not checked here, so rows of the Level form must keep to components 0
        // to 3.
        value = LevelToUserValue(linear, endpoint.UserParamCache.levels[row->componentId]);
        break;
    }
    default: {
        // Only the Band form gets here, since Invalid has returned. Bands count from 1 and the
        // cache from 0, so id 6 is band 1 at index 0. An id outside 6 to 15 would give index -1,
        // so the Band form must stay with those ids.
        const int band = EqualiserBandOf(userParamId) - 1;
        const BandRecord record = DecodeBandRecord(raw);
        // A read has this side effect on later writes: EncodeUserValue takes the flag, centre and
        // width from the cache. They are kept before the support test, so an unsupported band is
        // remembered as such.
        endpoint.UserParamCache.KeepBand(band, record);
        if (!record.supported) {
            api.RecordError(ZVAPOCOMAPI_ERROR_PARAMETER_NOT_SUPPORTED, false);
            return -1.0f;
        }
        value = GainToUserValue(record.gain, endpoint.UserParamCache.equaliser);
        break;
    }
    }
    // Stored bytes can hold a NaN or lie outside the range, so the mapped result has to pass the
    // same test as a setter's input.
    if (!IsUserValue(value)) {
        api.RecordError(ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE);
        DBG_TRACE_Line(rec, L"ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE, Exiting with -1\n");
        return -1.0f;
    }
    api.RecordError(0);
    return value;
}

// A user value whose gain or level is no finite number: refused with -4,
// since the engines would all read what the store kept.
bool FailUnmappedValue(Endpoint& endpoint, DBG_TRACE* rec)
{
    DBG_TRACE_Line(rec, L"ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE, the value maps to no finite gain\n");
    endpoint.ErrorContext().RecordError(ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE);
    return false;
}

// The raw bytes of a user value, by its form; false (with the error
// recorded) where the value has none.
bool EncodeUserValue(Endpoint& endpoint, DBG_TRACE* rec, int32_t userParamId, UserValueForm form,
                     const _ZVAPOCOMAPI_UserParamInfo& row, float value, uint8_t* raw)
{
    if (const int band = EqualiserBandOf(userParamId)) {
        DBG_TRACE_Line(rec, L"Setting USER_PARAM_ID_EQ_BAND%i_LEVEL parameter...\n", band);
        const CUserParamCache& cache = endpoint.UserParamCache;
        if (!cache.bandSupported[band - 1]) {
            DBG_TRACE_Line(rec,
                           L"ZVAPOCOMAPI_SetUserParameter(USER_PARAM_ID_EQ_BAND%i_LEVEL): "
                           L"ZVAPOCOMAPI_ERROR_PARAMETER_NOT_SUPPORTED, Exiting with -1\n",
                           band);
            endpoint.ErrorContext().RecordError(ZVAPOCOMAPI_ERROR_PARAMETER_NOT_SUPPORTED, false);
            return false;
        }
        const float gain = UserValueToGain(value, cache.equaliser);
        if (!std::isfinite(gain))
            return FailUnmappedValue(endpoint, rec);
        EncodeBandRecord(cache.Band(band - 1, gain), raw);
        return true;
    }
    if (userParamId == USER_PARAM_ID_POWER_ON) {
        DBG_TRACE_Line(rec,
                       L"Setting USER_PARAM_ID_POWER_ON parameter... (always global for backward compatibility)\n");
        raw[0] = value == 1.0f ? 1 : 0;
        return true;
    }
    DBG_TRACE_Line(rec, L"Setting %s parameter...\n", UserParamIdName(userParamId));
    if (form == UserValueForm::Switch) {
        raw[0] = value != 0.0f ? 1 : 0;
    } else {
        const float linear = UserValueToLevel(value, endpoint.UserParamCache.levels[row.componentId]);
        if (!std::isfinite(linear))
            return FailUnmappedValue(endpoint, rec);
        std::memcpy(raw, &linear, sizeof(linear));
    }
    return true;
}

// Checks in a fixed order: APO type, value, id, band support, handle. The first that fails decides
// the error recorded, and nothing is stored unless all of them pass.
BOOL SetUserValue(Endpoint& endpoint, DBG_TRACE* rec, const void* epHandle, int32_t userParamId, float value,
                  bool isGlobal)
{
    ZVAPOCOMAPI_APIContext& api = endpoint.ErrorContext();
    if (!APOTypeSet(endpoint)) {
        api.RecordError(ZVAPOCOMAPI_ERROR_APO_TYPE_NOT_SET);
        return FALSE;
    }
    // Values above 1.0 extend the mapping; NaN and infinities are no values.
    if (!IsUserValue(value)) {
        api.RecordError(ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_VALUE);
        return FALSE;
    }
    const _ZVAPOCOMAPI_UserParamInfo* row = SelectRow(endpoint, userParamId);
    const UserValueForm form =
        row ? UserValueFormOf(userParamId, endpoint.EngineShortName.value) : UserValueForm::Invalid;
    if (form == UserValueForm::Invalid) {
        api.RecordError(ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_ID);
        return FALSE;
    }
    // Sized for the largest use, a band record; the store gets only the first BytesOf(form) bytes
    // of it, so 1 byte for a switch.
    uint8_t raw[kBandRecordBytes] = {};
    if (!EncodeUserValue(endpoint, rec, userParamId, form, *row, value, raw))
        return FALSE;
    // Power goes to the whole APO type even without the global bit; any other parameter stays with
    // the content type unless the bit is set.
    const bool wholeAPOType = isGlobal || userParamId == USER_PARAM_ID_POWER_ON;
    if (!IsValidEPHandle(epHandle))
        return api.RecordWindowsError(ERROR_INVALID_HANDLE);
    if (!endpoint.SetParameter(row->componentId, row->paramId, kAllChannels, raw, BytesOf(form),
                               wholeAPOType ? ZVAPOCOMAPI_ParamScope_APOType : ZVAPOCOMAPI_ParamScope_ContentType, 0,
                               nullptr, nullptr))
        return api.RecordWindowsError(GetLastError());
    DBG_TRACE_Line(rec, L"Done.\n");
    api.RecordError(0);
    return TRUE;
}

// A raw write: refused unless readers can take it (at most 65,536 bytes)
// and bytes come with the size.
int WriteRawValue(Endpoint& endpoint, int componentId, int paramId, int channel, const unsigned char* data,
                  unsigned int dataSize, int paramScope, int isTransient, GUID* sourceId, uint64_t* time)
{
    // A size of 0 with null data passes and goes on as an empty value; 65,536 bytes pass and
    // 65,537 do not. The refusal itself records no error.
    if (dataSize > kMaxParamBytes || (!data && dataSize != 0))
        return 0;
    return endpoint.SetParameter(componentId, paramId, channel, data, dataSize,
                                 static_cast<_ZVAPOCOMAPI_ParamScope>(paramScope), isTransient, sourceId, time)
               ? 1
               : 0;
}

template <class Value>
void DescribeUserValue(CExportArgs& args, int userParamId, Value value)
{
    // Shows the id and the global bit apart, as the setter will use them: 0x8004 is traced as
    // ParamId 4 with IsGlobal 1.
    args(L"ParamId", userParamId & ~kIsGlobalBit)(L"Value", value)(L"IsGlobal", (userParamId & kIsGlobalBit) ? 1 : 0);
}

// The frame of the two setters whose guard is tested before the lock, so
// that a call from another thread while one runs returns 0 at once.
template <class Describe, class Work>
int RunGuarded(const void* epHandle, const wchar_t* name, Describe&& describe, Endpoint::ReentryGuard which,
               Work&& work)
{
    // The unlocked frame leaves taking the lock to this lambda, which is what allows the guard to
    // come first.
    return RunExportUnlocked<Endpoint>(
        epHandle, 0, name, std::forward<Describe>(describe), [&](Endpoint& endpoint, DBG_TRACE* rec) {
            // Declared before the lock and so destroyed after it: the flag stays set until the
            // lock has been released, and a call arriving in between is refused rather than let
            // in.
            const CReentryGuard guard(endpoint.Reentry[which]);
            if (!guard.Entered()) {
                DBG_TRACE_Line(rec, L"Triggered re-entry check, exiting...\n");
                return 0;
            }
            // Taken only once the guard has entered, so a refused call never waits for the one in
            // progress.
            CCriticalSectionLock lock(endpoint.ExportLock(), false, ZV_CS_FILE, ZV_CS_LINE);
            return work(endpoint, rec);
        });
}
}  // namespace

float _ZVAPOCOMAPI_GetUserParameter(const void* epHandle, int userParamId, const unsigned char* data,
                                    unsigned int dataSize)
{
    // The reference keeps the endpoint alive until the value has been read.
    CRefPtr<Endpoint> endpoint = LockLiveContext<Endpoint>(epHandle);
    return endpoint ? GetUserValue(*endpoint, userParamId, data, dataSize) : 0.0f;
}

int _ZVAPOCOMAPI_SetUserParameter(void* epHandle, int userParamId, float value)
{
    return RunGuarded(
        epHandle, L"ZVAPOCOMAPI_SetUserParameter",
        [&](CExportArgs& args) { DescribeUserValue(args, userParamId, value); }, Endpoint::kSetUserParameter,
        [&](Endpoint& endpoint, DBG_TRACE* rec) {
            // The id is split here into the plain id and the global flag; SetUserValue would
            // reject an id that still had the bit.
            return SetUserValue(endpoint, rec, epHandle, userParamId & ~kIsGlobalBit, value,
                                (userParamId & kIsGlobalBit) != 0);
        });
}

int ZVAPOCOMAPI_SetParameter(void* epHandle, int componentId, int paramId, int channel, const unsigned char* data,
                             unsigned int dataSize, int isGlobal)
{
    // Raw writes take the lock but no re-entry guard. The flag picks one of two scopes; the write
    // is not transient and names no source or time.
    return RunLocked<Endpoint>(epHandle, 0, [&](Endpoint& endpoint) {
        return WriteRawValue(endpoint, componentId, paramId, channel, data, dataSize,
                             isGlobal ? ZVAPOCOMAPI_ParamScope_APOType : ZVAPOCOMAPI_ParamScope_ContentType, 0, nullptr,
                             nullptr);
    });
}

int ZVAPOCOMAPI_SetParameterEx(void* epHandle, int componentId, int paramId, int channel, const unsigned char* data,
                               unsigned int dataSize, int paramScope, int isTransient, GUID* sourceId,
                               unsigned long long* time)
{
    // Like ZVAPOCOMAPI_SetParameter, but scope, transience, source and time are the caller's own.
    return RunLocked<Endpoint>(epHandle, 0, [&](Endpoint& endpoint) {
        return WriteRawValue(endpoint, componentId, paramId, channel, data, dataSize, paramScope, isTransient, sourceId,
                             time);
    });
}

BOOL _ZVAPOCOMAPI_ResetUserParameters(const void* epHandle, BOOL globally)
{
    CRefPtr<Endpoint> endpoint = LockLiveContext<Endpoint>(epHandle);
    if (!endpoint)
        return FALSE;
    ZVAPOCOMAPI_APIContext& api = endpoint->ErrorContext();
    if (!APOTypeSet(*endpoint)) {
        api.RecordError(ZVAPOCOMAPI_ERROR_APO_TYPE_NOT_SET);
        return FALSE;
    }
    if (!endpoint->ResetParameters(globally != 0, true, true, {}))
        return api.RecordWindowsError(GetLastError());
    // A global reset also leaves every content type: back to the first one.
    if (globally)
        _ZVAPOCOMAPI_SetContentType(epHandle, "AnyContent");
    // Recorded last, so that success replaces whatever the switch of content type may have
    // recorded.
    api.RecordError(0);
    return TRUE;
}

extern "C" float ZVAPOCOMAPI_GetUserParameter(void* epHandle, int userParamId)
{
    // No bytes are passed, so the value is read from the store for every form. A failure of the
    // frame gives -1.0, where the internal getter returns 0.0 for a dead handle.
    return RunLocked<Endpoint>(epHandle, -1.0f, [&](Endpoint& endpoint) {
        return GetUserValue(endpoint, userParamId, nullptr, 0);
    });
}

extern "C" int ZVAPOCOMAPI_GetUserParameterEx(void* epHandle, int componentId, int paramId, int channel,
                                              unsigned char* data, unsigned int* dataSize, GUID* sourceId,
                                              uint64_t* time)
{
    return RunExport<Endpoint>(
        epHandle, 0, L"ZVAPOCOMAPI_GetUserParameterEx",
        [&](CExportArgs& args) {
            // The trace arguments are built before the work below has tested dataSize, hence the
            // null check here too.
            args(L"componentId", componentId)(L"paramId", paramId)(L"*dataSize", dataSize ? *dataSize : 0u);
        },
        [&](Endpoint& endpoint, DBG_TRACE*) {
            const CReentryGuard guard(endpoint.Reentry[Endpoint::kGetUserParameterEx]);
            // A nested call and a missing size look the same to the caller: 0, with dataSize and
            // data untouched.
            if (!guard.Entered() || !dataSize)
                return 0;
            return endpoint.GetParameter(componentId, paramId, channel, data, dataSize, sourceId, time) ? 1 : 0;
        });
}

extern "C" int ZVAPOCOMAPI_GetUserParameterI32(void* epHandle, int)
{
    // There is no integer form of a user value to read: -1 for a live endpoint as well.
    return RunLocked<Endpoint>(epHandle, -1, [](Endpoint&) { return -1; });
}

extern "C" int ZVAPOCOMAPI_SetUserParameter(void* epHandle, int userParamId, float value)
{
    return RunExport<Endpoint>(
        epHandle, 0, L"ZVAPOCOMAPI_SetUserParameter",
        [&](CExportArgs& args) { DescribeUserValue(args, userParamId, value); },
        [&](Endpoint&, DBG_TRACE*) { return _ZVAPOCOMAPI_SetUserParameter(epHandle, userParamId, value); });
}

extern "C" int ZVAPOCOMAPI_SetUserParameterEx(void* epHandle, int componentId, int paramId, int channel,
                                              const unsigned char* data, unsigned int dataSize, int paramScope,
                                              int isTransient, GUID* sourceId, uint64_t* time)
{
    return RunGuarded(
        epHandle, L"ZVAPOCOMAPI_SetUserParameterEx",
        [&](CExportArgs& args) {
            args(L"componentId", componentId)(L"paramId", paramId)(L"dataSize", dataSize)
                .Hex(L"scope", static_cast<uint32_t>(paramScope))(L"isTransient", isTransient);
        },
        Endpoint::kSetUserParameterEx, [&](Endpoint& endpoint, DBG_TRACE*) {
            // The same checks on size and data as the two raw setters above, here under the guard
            // of this export.
            return WriteRawValue(endpoint, componentId, paramId, channel, data, dataSize, paramScope, isTransient,
                                 sourceId, time);
        });
}

extern "C" int ZVAPOCOMAPI_SetUserParameterI32(void* epHandle, int userParamId, int value)
{
    return RunExport<Endpoint>(
        epHandle, 0, L"ZVAPOCOMAPI_SetUserParameterI32",
        [&](CExportArgs& args) { DescribeUserValue(args, userParamId, value); },
        [](Endpoint&, DBG_TRACE*) { return 0; });
}

extern "C" int ZVAPOCOMAPI_ResetUserParameter(void* epHandle, int componentId, int paramId, int paramScope)
{
    return RunExport<Endpoint>(
        epHandle, 0, L"ZVAPOCOMAPI_ResetUserParameter",
        [&](CExportArgs& args) { args(L"componentId", componentId)(L"paramId", paramId)(L"paramScope", paramScope); },
        [&](Endpoint& endpoint, DBG_TRACE*) {
            ZVAPOCOMAPI_APIContext& api = endpoint.ErrorContext();
            if (!APOTypeSet(endpoint)) {
                api.RecordError(ZVAPOCOMAPI_ERROR_APO_TYPE_NOT_SET);
                return FALSE;
            }
            // The auto-preset switches reach the whole I/O configuration.
            int scope = paramScope;
            // -35 and -40 are behind user parameters 18 and 26, whose table rows have the I/O
            // configuration as their scope. Only a request for the content type is widened; a
            // wider scope asked for explicitly stays as it is.
            if (componentId == kEndpointWide && (paramId == -35 || paramId == -40) &&
                scope == ZVAPOCOMAPI_ParamScope_ContentType)
                scope = ZVAPOCOMAPI_ParamScope_IOConfig;
            // The adjusted scope is used here, while the trace shows the one the caller gave.
            if (!endpoint.ResetParameter(componentId, paramId, scope))
                return api.RecordWindowsError(GetLastError());
            api.RecordError(0);
            return TRUE;
        });
}

extern "C" int ZVAPOCOMAPI_ResetUserParameters(void* epHandle)
{
    // A reset without an argument is the global one, so it also puts the content type back to
    // "AnyContent".
    return RunExport<Endpoint>(epHandle, 0, L"ZVAPOCOMAPI_ResetUserParameters", NoFurtherArgs,
                               [&](Endpoint&, DBG_TRACE*) { return _ZVAPOCOMAPI_ResetUserParameters(epHandle, TRUE); });
}

extern "C" int ZVAPOCOMAPI_ResetUserParametersEx(void* epHandle, int globally)
{
    return RunExport<Endpoint>(
        epHandle, 0, L"ZVAPOCOMAPI_ResetUserParametersEx", [&](CExportArgs& args) { args(L"Globally", globally); },
        [&](Endpoint&, DBG_TRACE*) { return _ZVAPOCOMAPI_ResetUserParameters(epHandle, globally); });
}
