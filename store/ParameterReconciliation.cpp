// Reconciling the parameter tree with the preset: by the preset's hash
// ("PresetSHA256") and the version of the APO module that last reconciled
// the tree ("LastWriteVersion"). A tree without the preset's hash is reset
// from the preset, keeping what the user set; one that an older APO module
// reconciled gets the endpoint-wide switches of the preset once; one that
// is up to date is not written at all.
#include "store/APOPresetFileBase.h"

#include "store/MirroredEndpointParams.h"
#include "store/ModuleVersions.h"
#include "store/RegKeyHolder.h"
#include "zvdsplib/TraceFuncCall.h"

#include <cstring>
#include <new>
#include <set>
#include <string>
#include <utility>

namespace {

// From this version on an APO module reconciles the endpoint-wide switches itself.
constexpr uint64_t kUpToDateVersion = PackModuleVersion(2, 0, 10, 37);
// The most bytes of one stored value that a reset can carry over.
constexpr uint32_t kMaxValueBytes = 65536;
// 8 words of 4 bytes, the 32 bytes of a SHA-256 digest.
constexpr size_t kHashBytes = 8 * sizeof(uint32_t);

// For trace lines only; decisions compare the raw words with memcmp. Each word takes at most 8 hex
// digits, so 64 characters and the terminator always fit.
std::wstring HashText(const uint32_t hash[8])
{
    wchar_t text[8 * 8 + 1];
    swprintf(text, sizeof(text) / sizeof(text[0]), L"%X%X%X%X%X%X%X%X", hash[0], hash[1], hash[2], hash[3], hash[4],
             hash[5], hash[6], hash[7]);
    return text;
}

}  // namespace

// Gives the hash of the preset that the parameter tree was last filled from. A false result covers
// a missing key, a missing value and a value of the wrong size alike, and callers treat them all
// as a tree that does not match the preset.
bool CAPOPresetFileBase::GetPresetRegistryHash(uint32_t hash[8])
{
    DBG_TRACE* trace = TraceOf(GetTraceTarget().get());
    CTraceFuncCall scope(trace, L"CAPOPresetFileBase::GetPresetRegistryHash");
    if (!hash) {
        DBG_TRACE_Line(trace, L"PresetHash == NULL.\n");
        return false;
    }
    RegKeyHolder key;
    if (key.Open(RootRegKeyHandle.value, ParamRegKeyName.value.c_str(), KEY_READ) != ERROR_SUCCESS) {
        DBG_TRACE_Line(trace, L"Failed to read preset hash from the registry. Couldn't open registry key 'HKLM\\%s'\n",
                       ParamRegKeyName.value.c_str());
        return false;
    }
    DBG_TRACE_Line(trace, L"Reading preset file hash from the registry at %s\n", ParamRegKeyName.value.c_str());
    // Read into a local first, so the caller's array is changed only on success.
    uint32_t stored[8] = {};
    DWORD size = sizeof(stored);
    // A value of any other size is not a hash of a preset.
    if (RegQueryValueExW(key.get(), L"PresetSHA256", nullptr, nullptr, reinterpret_cast<BYTE*>(stored), &size) !=
            ERROR_SUCCESS ||
        size != kHashBytes) {
        DBG_TRACE_Line(trace, L"Failed to read preset hash from the registry.\n");
        return false;
    }
    std::memcpy(hash, stored, kHashBytes);
    DBG_TRACE_Line(trace, L"Preset hash in the regitry = %s\n", HashText(hash).c_str());
    return true;
}

// Splits the stored 64-bit version into four 16-bit parts, lowest first, so version[3] is the
// major one. 0x00020000000A0025 gives version[0] = 37, version[1] = 10, version[2] = 0 and
// version[3] = 2, traced as 2.0.10.37. Code that packs the parts again must pass them from index 3
// down to 0.
bool CAPOPresetFileBase::GetPresetLastWriteVersion(uint16_t version[4])
{
    DBG_TRACE* trace = TraceOf(GetTraceTarget().get());
    CTraceFuncCall scope(trace, L"CAPOPresetFileBase::GetPresetLastWriteVersion");
    if (!version) {
        DBG_TRACE_Line(trace, L"LastWriteVersion == NULL.\n");
        return false;
    }
    RegKeyHolder key;
    if (key.Open(RootRegKeyHandle.value, ParamRegKeyName.value.c_str(), KEY_READ) != ERROR_SUCCESS)
        return false;
    DBG_TRACE_Line(trace, L"Reading preset file last write version from the registry at %s\n",
                   ParamRegKeyName.value.c_str());
    // Starts at zero, so bytes that a shorter value does not fill count as 0.
    uint64_t packed = 0;
    DWORD size = sizeof(packed);
    if (RegQueryValueExW(key.get(), L"LastWriteVersion", nullptr, nullptr, reinterpret_cast<BYTE*>(&packed), &size) !=
        ERROR_SUCCESS) {
        DBG_TRACE_Line(trace, L"Failed to read preset last write version from the registry.\n");
        return false;
    }
    for (int part = 0; part < 4; ++part)
        version[part] = static_cast<uint16_t>(packed >> (16 * part));
    DBG_TRACE_Line(trace, L"Preset last write version in the registry = %i.%i.%i.%i\n", version[3], version[2],
                   version[1], version[0]);
    return true;
}

// Takes the version packed, in the layout that GetPresetLastWriteVersion splits. Creates the
// parameter key if it is absent, where the readers only open it.
bool CAPOPresetFileBase::SetPresetLastWriteVersion(uint64_t packedVersion)
{
    DBG_TRACE* trace = TraceOf(GetTraceTarget().get());
    CTraceFuncCall scope(trace, L"CAPOPresetFileBase::SetPresetLastWriteVersion");
    DBG_TRACE_Line(trace, L"Saving preset last write version in the registry under: %s...\n",
                   ParamRegKeyName.value.c_str());
    RegKeyHolder key;
    if (key.Create(RootRegKeyHandle.value, ParamRegKeyName.value.c_str()) != ERROR_SUCCESS) {
        DBG_TRACE_Line(trace,
                       L"Failed to save preset last write version in the registry. Couldn't create registry key.\n");
        return false;
    }
    if (RegSetValueExW(key.get(), L"LastWriteVersion", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&packedVersion),
                       sizeof(packedVersion)) != ERROR_SUCCESS) {
        DBG_TRACE_Line(trace, L"Failed to save preset last write version in the registry.\n");
        return false;
    }
    return true;
}

// Copies the user's values into memory, then has _ResetParameters write them back along with the
// preset's other values. LoadedPresetHash must hold the preset's hash by then, and the caller
// holds APOTypeMutex so that no other process changes the tree between the copying and the reset.
// Running out of memory ends the call with false before anything is reset.
bool CAPOPresetFileBase::ResetKeepingUserParameters()
{
    DBG_TRACE* trace = TraceOf(GetTraceTarget().get());
    DBG_TRACE_Line(trace, L"Preset hash doesn't match, resetting parameters in the regsitry by reading them from the "
                          L"preset file.\n");
    DBG_TRACE_Line(trace, L"Collecting user parameters ...\n");
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kMaxValueBytes]);
    if (!buffer)
        return false;
    // What the user set survives the reset: written back first, before the
    // preset's values, and left out of those.
    ParamToResetList toWrite;
    std::set<std::pair<int32_t, int32_t>> kept;
    for (const auto& [componentId, params] : UserParamIndex) {
        for (const auto& [paramId, info] : params) {
            // Only parameters with bit 2 of the category set are kept: 2 and 3 pass, 1 does not.
            if ((info.category & 2) == 0)
                continue;
            // Set again for each parameter, because the read replaces it with the length of the
            // value found. The read also takes APOTypeMutex, which the calling thread already
            // holds, so that lock has to allow nesting.
            uint32_t size = kMaxValueBytes;
            // A user parameter with no stored value is not added to `kept`, so the preset's value
            // can still be written for it.
            if (!__GetParameter(componentId, paramId, -1, buffer.get(), &size, nullptr, nullptr))
                continue;
            // A copy of the exact length, since the next read overwrites the shared buffer. The
            // list owns the copies until the reset has returned.
            std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[size]);
            if (!copy)
                return false;
            std::memcpy(copy.get(), buffer.get(), size);
            toWrite.push_back(std::make_shared<CParamToReset>(
                CParamToReset{componentId, paramId, std::move(copy), static_cast<int32_t>(size)}));
            kept.emplace(componentId, paramId);
        }
    }
    DBG_TRACE_Line(trace, L"Done.\n");
    DBG_TRACE_Line(trace, L"Restoring user parameters ...\n");
    // The filter answers false for a kept pair, which leaves the preset's value for it out. With
    // (0, 5) in `kept`, the preset's (0, 5) is refused and (0, 6) passes. The channel plays no
    // part, as stored values are not told apart by channel.
    const bool reset = _ResetParameters(
        false, false, true,
        [&](int componentId, int paramId, int, const uint8_t*, int) { return kept.count({componentId, paramId}) == 0; },
        toWrite, ForceBypassAll.value, LoadedPresetHash);
    DBG_TRACE_Line(trace, L"Done.\n");
    return reset;
}

// Brings the tree in line with the preset, then applies overrides, then updates the device
// properties. The result says whether a reset was done and succeeded, so false is also the normal
// answer for a tree that was already in line; callers cannot take it as an error.
bool CAPOPresetFileBase::EnsureParametersAreInRegistry()
{
    const CRefPtr<ITraceFuncCallTarget> target = GetTraceTarget();
    DBG_TRACE* trace = TraceOf(target.get());
    CTraceFuncCall scope(trace, L"EnsureParametersAreInRegistry");
    // Only the hash is asked for, which is enough to decide whether the parameters have to be
    // loaded at all. It is fetched before the mutex is taken, so other processes do not wait for
    // it.
    if (!_LoadPreset(target.get(), &LoadedPresetVersion, PresetZipPath.value.c_str(), PresetFilePath.value.c_str(),
                     SSID.value.c_str(), kLoadPresetHashOnly, nullptr, nullptr, ForceBypassAll.value,
                     LoadedPresetHash)) {
        DBG_TRACE_Line(trace, L"Failed to load preset's hash. Couldn't ensure parameters from the preset an in the "
                              L"registry.\n");
        return false;
    }
    DBG_TRACE_Line(trace, L"Preset file hash = %s\n", HashText(LoadedPresetHash).c_str());
    DBG_TRACE_Line(trace, L"Checking if the parameters in the registry correspond to the preset file...\n");

    bool reset = false;
    {
        // Held over both the comparison and the writing that follows from it. Released between
        // them, it would let two processes find the same mismatch and reset the tree one after the
        // other.
        GlobalSyncMutexLock mutexLock(this, APOTypeMutex.get(), ZV_GSM_FILE, ZV_GSM_LINE);
        // Left uninitialised because memcmp runs only after the hash was read.
        uint32_t stored[8];
        if (GetPresetRegistryHash(stored) && std::memcmp(stored, LoadedPresetHash, kHashBytes) == 0) {
            DBG_TRACE_Line(trace, L"Parameters are consistent with the preset file. Check for the APO version that "
                                  L"wrote the parameters last time ...\n");
            uint16_t version[4];
            const bool versionRead = GetPresetLastWriteVersion(version);
            const uint64_t lastWrite = versionRead ? PackModuleVersion(version[3], version[2], version[1], version[0])
                                                   : 0;
            // An APO module older than the up-to-date one reconciles the
            // switches once; after that the tree is its own, and the user's
            // switches stay as they are.
            if (versionRead && (lastWrite >= kUpToDateVersion || lastWrite >= APOModuleVersion.value)) {
                DBG_TRACE_Line(trace, L"All is up to date.\n");
            } else {
                const GUID noSource{};
                const bool read = _LoadPreset(
                    target.get(), nullptr, PresetZipPath.value.c_str(), PresetFilePath.value.c_str(),
                    SSID.value.c_str(), kLoadPresetParameters, nullptr,
                    [&](int32_t c, int32_t p, int32_t, const uint8_t* data, int32_t size) {
                        // The load hands over the preset's parameters one by one, and only those
                        // mirrored endpoint-wide are written. The rest stay untouched, since the
                        // matching hash shows they came from this preset.
                        if (FindMirroredEndpointParam(c, p))
                            SetParameterAtKey(RootRegKeyHandle.value, ParamRegKeyName.value.c_str(), c, p, -1, data,
                                              static_cast<uint32_t>(size), &noSource, nullptr, false, nullptr,
                                              APOModuleVersion.value, false);
                        return true;
                    },
                    false, nullptr);
                if (!read)
                    DBG_TRACE_Line(trace, L"Failed to load preset. Couldn't restore settings.\n");
                // Stamped after the switches, so a process that ends in between does the step
                // again.
                if (!SetPresetLastWriteVersion(APOModuleVersion.value))
                    DBG_TRACE_Line(trace, L"Failed to write preset last write version.\n");
            }
        } else {
            // Reached with no stored hash as well as with a different one.
            reset = ResetKeepingUserParameters();
        }
    }

    DBG_TRACE_Line(trace, L"Applying overrides if any ...\n");
    // Overrides come after the preset, whose values they replace. They are tried on every call,
    // even for an up-to-date tree, because their id can change without the preset changing.
    ApplyParameterOverrides();
    ApplyConfigurationOverrides();
    DBG_TRACE_Line(trace, L"Done.\n");
    // Last, after the reset and the overrides have written their values.
    UpdateDeviceProperties();
    return reset;
}

// Reads the value, and if that fails while the tree does not hold the loaded preset, fills the
// tree and reads once more. There is no third try, so a missing parameter costs at most one
// reconciliation per call.
bool CAPOPresetFileBase::GetParameter(int32_t componentId, int32_t paramId, int32_t channel, uint8_t* buffer,
                                      uint32_t* inOutSize, GUID* outSource, uint64_t* outTime)
{
    if (ParamRegKeyName.value.empty())
        return false;
    // The first read may change the caller's size even when it fails, so the buffer's capacity is
    // put back before the second one.
    const uint32_t size = inOutSize ? *inOutSize : 0;
    if (__GetParameter(componentId, paramId, channel, buffer, inOutSize, outSource, outTime))
        return true;
    // Saved at once, since the registry and trace calls of the hash check may change it. A buffer
    // that is too small also leaves through the matching-hash branch, with ERROR_MORE_DATA as the
    // last error and the needed length in *inOutSize.
    const DWORD error = GetLastError();
    uint32_t stored[8];
    if (GetPresetRegistryHash(stored) && std::memcmp(stored, LoadedPresetHash, kHashBytes) == 0) {
        // The preset is in the registry: the parameter does not exist.
        SetLastError(error);
        return false;
    }
    const std::wstring arguments = L"ComponentId = " + std::to_wstring(componentId) + L", ParamId = " +
                                   std::to_wstring(paramId) + L", Channel = " + std::to_wstring(channel);
    DBG_TRACE* trace = TraceOf(GetTraceTarget().get());
    CTraceFuncCall scope(trace, L"ZVAPOCOMAPI_EndpointContext::GetParameter", arguments.c_str());
    DBG_TRACE_Line(trace, L"Looks like preset hasn't been loaded in the registry, load it.\n");
    // The result is ignored because false does not mean failure; the second read decides. The hash
    // is compared again under the mutex there, so a reset that another process has finished
    // meanwhile is noticed.
    EnsureParametersAreInRegistry();
    if (inOutSize)
        *inOutSize = size;
    return __GetParameter(componentId, paramId, channel, buffer, inOutSize, outSource, outTime);
}
