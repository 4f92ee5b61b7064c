/*
 * Takes the parameters of a preset and writes them to where its path says they belong. The
 * constructor splits the path, opens the matching endpoint and builds the registry keys.
 * SetParameter then sends each value to the open endpoint, to the parameter key for versions up to
 * g_apoVersionDsp, or to both, and keeps the non-transient ones in groups by component. Remembered
 * looks them up there.
 */
#include "dsphost/BinProjectParameters.h"

#include "controlapi/OwnAPIContext.h"
#include "controlapi/UserParameterExports.h"
#include "dsphost/DspLibraryContext.h"
#include "dsphost/PresetPathParts.h"
#include "store/ModuleVersions.h"
#include "store/ParameterRecords.h"
#include "store/RegistryKeyNames.h"
#include "zvdsplib/TraceFuncCall.h"
#include "zvdsplib/Utf8ToWide.h"

#include <algorithm>
#include <cstring>
#include <locale>
#include <new>

// The trace target comes from the context, and the source id starts at 0. A failed open does not
// fail the construction: the object then works without an endpoint and can still write to the
// registry key.
BinProjectParameters::BinProjectParameters(DspLibraryContext* context_, const std::string& presetPath_,
                                           const std::string& engineShortName,
                                           const _ZVAPOCOMAPI_EngineConfig* config, uint64_t apoVersion_)
    : CParamSourceIDBase(0, context_->traceTarget), context(context_), presetPath(presetPath_),
      apoVersion(apoVersion_)
{
    DBG_TRACE* rec = TraceOf(GetTraceTarget().get());
    CTraceFuncCall scope(rec, L"BinProjectParameters");

    // The process's global locale: the folder names searched for are ASCII,
    // whose letters every locale lowers alike.
    const PresetPathParts parts = ParsePresetPath(presetPath, std::locale());
    apoType = parts.apoType;
    apoTypePosition = parts.apoTypePosition;
    DBG_TRACE_Line(rec, L"Detected APO type from the preset path as %s\n", Utf8ToWide(apoType.c_str()).c_str());
    ioConfig = parts.ioConfig;
    contentType = parts.contentType;

    engineName = engineShortName;
    DBG_TRACE_Line(rec, L"Received engine name '%s'\n", Utf8ToWide(engineName.c_str()).c_str());
    // A null config is allowed and leaves engineConfig at its initial value, which is what the
    // next trace and SetEngine then see.
    if (config)
        engineConfig = *config;
    DBG_TRACE_Line(rec, L"Received engine config with %i component(s)\n", static_cast<int>(engineConfig.Count));

    // A negative position means that the path names no APO type, so no endpoint is looked for. The
    // order matters: OpenEndpoint may open by the id that FindEndpointId stores, and the registry
    // keys contain that id, so they are built last.
    if (apoTypePosition >= 0) {
        FindEndpointId(rec);
        OpenEndpoint(rec);
    }
    BuildRegistryKeys(rec);
}

BinProjectParameters::~BinProjectParameters()
{
    CTraceFuncCall scope(TraceOf(GetTraceTarget().get()), L"~BinProjectParameters");
    // The endpoint's API context goes with it.
    if (endpoint)
        ZVAPOCOMAPI_Free(endpoint);
}

// The id between "\APO\" and the type folder names the endpoint of the
// board-parameter key, also when "oepid:" chose the endpoint to open:
// otherwise those writes would land under endpoint "0".
void BinProjectParameters::FindEndpointId(DBG_TRACE* rec)
{
    std::string id;
    // Only Found changes endpointId; the other outcomes leave its initial value in place.
    switch (FindPresetPathEndpointId(presetPath, apoTypePosition, id)) {
    case PresetPathEndpointId::Found:
        DBG_TRACE_Line(rec, L"Parsing endpoint id ...\n");
        endpointId = id;
        break;
    case PresetPathEndpointId::Empty:
        DBG_TRACE_Line(rec, L"Preset path doesn't contain endpoint id, set as '0'\n");
        break;
    case PresetPathEndpointId::TooLong:
        DBG_TRACE_Line(rec, L"Endpoint id in the preset path is longer than %i characters, set as '0'\n",
                       static_cast<int>(kMaxPresetPathEndpointIdLength));
        break;
    case PresetPathEndpointId::NoAPOFolder:
        break;
    }
}

void BinProjectParameters::OpenEndpoint(DBG_TRACE* rec)
{
    // An endpoint id given in the context wins over the one from the path. In that case the API
    // context is created here and freed at the end of this block unless HandOver is called, after
    // which it lives until the destructor frees the endpoint.
    if (context->outputEndpointId) {
        // An API context that hands out no endpoint goes again, with its
        // dispatcher thread: nothing of a failed open stays in the host.
        COwnAPIContext api;
        endpoint = api.Handle() ? ZVAPOCOMAPI_GetEndpoint2(api.Handle(), context->outputEndpointId.get(), 0, 0, nullptr)
                                : nullptr;
        if (endpoint)
            api.HandOver();
    } else {
        endpoint = ZVAPOCOMAPI_InitializeEx(endpointId.c_str(), nullptr, 0);
    }
    if (!endpoint) {
        // There is no endpoint to ask, so the error is fetched with a null handle.
        DBG_TRACE_Line(rec, L"ZVAPOCOMAPI_InitializeEx failed with error code %i.\n",
                       static_cast<int>(ZVAPOCOMAPI_GetLastError(nullptr)));
        return;
    }
    DBG_TRACE_Line(rec, L"ZVAPOCOMAPI_InitializeEx succeded.\n");
    // What fails here leaves the endpoint as the store makes it; the writes
    // go on to whatever key it has.
    ZVAPOCOMAPI_SetAPOType(endpoint, apoType.c_str());
    // The path supplies no user profile: userProfile still has its initial value here, and
    // BuildRegistryKeys puts the same value into the key.
    ZVAPOCOMAPI_SetUserProfile(endpoint, userProfile.c_str());
    ZVAPOCOMAPI_SetContentType(endpoint, contentType.c_str());
    ZVAPOCOMAPI_SetEngine(endpoint, engineName.c_str(), &engineConfig);
}

void BinProjectParameters::BuildRegistryKeys(DBG_TRACE* rec)
{
    const auto wide = [](const std::string& text) { return Utf8ToWide(text.c_str()); };
    const std::wstring id = wide(endpointId);
    const std::wstring type = wide(apoType);
    baseKey = L"Software\\Kestrava\\APO\\" + id + L"\\" + type;
    // Only the engine layout has the engine name in its key. Under the legacy layout, engines that
    // agree in all other parts share one key.
    paramKey = UsesEngineLayout(apoVersion) ? GetParamRegKeyName(id, type, wide(engineName), wide(ioConfig),
                                                                 wide(userProfile), wide(contentType))
                                            : GetLegacyParamRegKeyName(id, type, wide(ioConfig), wide(userProfile),
                                                                       wide(contentType));
    DBG_TRACE_Line(rec, L"Resulting registry key: HKLM\\%s\n", paramKey.c_str());
}

void BinProjectParameters::SetParameter(int32_t componentId, int32_t paramId, int32_t channel, const uint8_t* data,
                                        uint32_t size, bool isTransient)
{
    CRefPtr<ITraceFuncCallTarget> target = GetTraceTarget();
    DBG_TRACE* rec = TraceOf(target.get());
    // Without a preset path in the context the call ends here, so the value is not remembered
    // either.
    if (!context->APOPresetPath) {
        DBG_TRACE_Line(rec, L"APOPresetPath = NULL\n");
        return;
    }
    // The results are not acted upon: a parameter the store refuses must not
    // stop the engine's. A failure is left in the log.
    if (endpoint && !ZVAPOCOMAPI_SetParameterEx(endpoint, componentId, paramId, channel, data, size,
                                                ZVAPOCOMAPI_ParamScope_ContentType, isTransient ? 1 : 0, nullptr,
                                                nullptr))
        DBG_TRACE_Line(rec, L"ZVAPOCOMAPI_SetParameterEx failed. ComponentId = %i, ParamId = %i, error code %i\n",
                       componentId, paramId, static_cast<int>(GetLastError()));
    // This write does not depend on the one above: it also happens when there is no endpoint or
    // when the endpoint refused the value.
    if (apoVersion <= g_apoVersionDsp && !paramKey.empty()) {
        // The first byte is logged only if there is one; null data or a size of 0 shows as 0x0.
        DBG_TRACE_Line(rec,
                       L"Setting parameter at HKLM\\%s. ComponentId = %i, ParamId = %i, Channel = %i, data[0] = 0x%X, "
                       L"DataSize = %i\n",
                       paramKey.c_str(), componentId, paramId, channel, data && size ? unsigned{data[0]} : 0u,
                       static_cast<int>(size));
        const std::wstring& sourceText = GetSourceIDText();
        if (!__SetParameterByIds(target.get(), HKEY_LOCAL_MACHINE, paramKey.c_str(), componentId, paramId, channel,
                                 data, size, &GetSourceID(), sourceText.empty() ? nullptr : sourceText.c_str(),
                                 isTransient, nullptr, context->apoModuleVersion))
            DBG_TRACE_Line(rec, L"Failed to set parameter at HKLM\\%s with error code %i\n", paramKey.c_str(),
                           static_cast<int>(GetLastError()));
    }
    // Values are remembered even if both writes failed, so Remembered tells what was last set and
    // not what was stored. Transient values leave an earlier remembered one as it was.
    if (!isTransient)
        Remember(componentId, paramId, data, size);
}

// Components beyond the remembered ones are written but not remembered.
void BinProjectParameters::Remember(int32_t componentId, int32_t paramId, const uint8_t* data, uint32_t size)
{
    RememberedGroup* group = GroupOf(*this, componentId);
    if (!group)
        return;
    // The copy is finished before the group is touched, so a failed allocation leaves the old
    // value, the id bounds and the changed flags as they were. A size of 0 makes an entry without
    // data.
    RememberedValue value;
    value.size = size;
    if (size) {
        value.data.reset(new (std::nothrow) uint8_t[size]);
        if (!value.data)
            return;
        std::memcpy(value.data.get(), data, size);
    }
    // The bounds only widen: an id of 3 that arrives after 7 can lower lowestId but leaves
    // highestId alone.
    group->lowestId = std::min(group->lowestId, paramId);
    group->highestId = std::max(group->highestId, paramId);
    // A later value for the same id replaces the earlier one. The flag set next depends on the
    // component: -1 marks the endpoint-wide values as changed, any other the components, even when
    // the new bytes equal the old.
    group->values[paramId] = std::move(value);
    (componentId == -1 ? endpointWideChanged : componentsChanged) = true;
}

// Returns a pointer into the group's map and not a copy, so a later SetParameter for the same ids
// changes what it points at. Null means nothing was remembered; a value of size 0 still gives a
// pointer.
const BinProjectParameters::RememberedValue* BinProjectParameters::Remembered(int32_t componentId,
                                                                            int32_t paramId) const
{
    const RememberedGroup* group = GroupOf(*this, componentId);
    if (!group)
        return nullptr;
    const auto found = group->values.find(paramId);
    return found == group->values.end() ? nullptr : &found->second;
}
