/*
 * Builds a test audio device and presents Wine's endpoint as belonging to it. The first
 * constructor makes a unique key, writes a preset package named after that key, takes the device's
 * registry tree and seeds the endpoint properties; the second one only seeds. The hardware id made
 * from the key ties these together, since the properties, the package's file name and the registry
 * paths have to name the same device. The path methods build on one another and give tests the
 * keys under which to look for stored values.
 */
#include "tests/controlapi/ProductEndpoint.h"

#include "dsphost/IOConfigPropertyKeys.h"
#include "store/EndpointPropertyKeys.h"
#include "store/HardwareIDAndSSID.h"

#include "tests/store/RegistryValues.h"
#include "tests/store/fixtures/PresetFixtureWriter.h"
#include "tests/store/fixtures/WriteBytes.h"
#include "tests/support/ChildProcess.h"

#include <mmdeviceapi.h>

#include <cmath>
#include <cstring>
#include <cwctype>
#include <system_error>
#include <vector>

using namespace fixture;

namespace {
Bytes FloatBytes(float value)
{
    Bytes bytes(sizeof(value));
    std::memcpy(bytes.data(), &value, sizeof(value));
    return bytes;
}

// Thirteen bytes: the flag, then centre, width and gain as four-byte floats in that order.
Bytes Band(uint8_t supported, float centre, float width, float gain)
{
    Bytes bytes{supported};
    for (float f : {centre, width, gain}) {
        const Bytes b = FloatBytes(f);
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    return bytes;
}

float Linear(float dB)
{
    // Amplitude ratio: -20 dB gives 0.1 and -10 dB about 0.316.
    return static_cast<float>(std::pow(10.0, dB / 20.0));
}

// The "EFX" presets: "ZVPLLS" of the later layout, bass at `bassDb`; with
// `restoreVolume` the preset asks for the volume it was left at.
Bytes PellisPreset(uint32_t hashWord, float bassDb, bool restoreVolume)
{
    PresetBinary p;
    p.version = kPlainVersion;
    // The first word differs between the three presets (1, 2 and 3), which keeps their hashes
    // distinct.
    p.hash = {hashWord, 0, 0, 0, 0, 0, 0, 0xE4D};
    std::vector<Bytes> bands;
    // The missing band still gets an entry, with its flag 0, so there are ten entries in all. Band
    // 1 is centred at 100, band 2 at 2000, band 3 at 3000.
    for (int band = 1; band <= 10; ++band)
        bands.push_back(Band(band == CProductEndpoint::kMissingBand ? 0 : 1,
                             band == 1 ? CProductEndpoint::kFirstBandCentre : 1000.0f * band, 2.0f, 0.0f));
    // The bass range is stored in dB with the maximum first, whereas the level itself is stored as
    // a linear ratio.
    p.records = {
        {-1, -2, {{1}}},
        {3, -21, {FloatBytes(CProductEndpoint::kBassMaximum), FloatBytes(CProductEndpoint::kBassMinimum)}},
        {3, -12, {FloatBytes(Linear(bassDb))}},
        {5, 117, bands},
        {-1, -39, {{static_cast<uint8_t>(restoreVolume ? 1 : 0)}, {0}, {1}, {0}, {1}, {0}}},
    };
    return p.Build();
}

// The "SFX" preset: "ZVCRV", surround only, no bands.
Bytes CorvanPreset()
{
    PresetBinary p;
    p.engineName = "ZVCRV";
    p.hash = {3, 0, 0, 0, 0, 0, 0, 0xC0};
    p.records = {{1, -12, {FloatBytes(Linear(-6.0f))}}};
    return p.Build();
}

// Keeps the hexadecimal digits and drops the rest: "ab-1x2" becomes "ab12".
std::wstring HexOf(const std::wstring& text)
{
    std::wstring hex;
    for (wchar_t c : text)
        if (std::iswxdigit(c))
            hex += c;
    return hex;
}

std::wstring HardwareID(const std::wstring& key)
{
    return L"HDAUDIO\\FUNC_01&VEN_ZV&DEV_" + key + L"&SUBSYS_00000003";
}
}  // namespace

CProductEndpoint::CProductEndpoint() : key(HexOf(UniqueName())), ownsDevice(true)
{
    const std::string io = "AnyOutput";
    // Gives entry paths such as "3/2/EFX/AnyOutput/Movie/Preset.bin".
    const std::string prefix = "3/" + std::to_string(kEndpointIndex) + "/";
    const std::vector<PresetEntry> presets = {
        {prefix + "EFX/" + io + "/AnyContent/Preset.bin", PellisPreset(1, -10.0f, false)},
        {prefix + "EFX/" + io + "/Movie/Preset.bin", PellisPreset(2, -20.0f, true)},
        {prefix + "SFX/" + io + "/AnyContent/Preset.bin", CorvanPreset()},
    };
    const Bytes package = PresetPackage({{3, "SUBSYS_00000003"}}, presets).Build();
    fixture::WriteBytes(Package(), package);
    tree = std::make_unique<TempRegistryKey>(TempRegistryKey::Fixed(L"Software\\Kestrava\\APO\\" + HardwareID(key)));
    seeded = SeedProperties();
}

CProductEndpoint::CProductEndpoint(const std::wstring& key_, bool renderEndpoint)
    : key(key_), render(renderEndpoint), ownsDevice(false)
{
    // Neither package nor tree is touched here, and the destructor leaves the package to the
    // instance that wrote it.
    seeded = SeedProperties();
}

CProductEndpoint::~CProductEndpoint()
{
    if (!ownsDevice)
        return;
    // With an error code, a file that can't be removed does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove(Package(), ignored);
}

bool CProductEndpoint::SeedProperties()
{
    // Stops at the first write that fails, so Ok() holds only when the whole set was written.
    return render.Ok() && render.SetUInt32(PKEY_ZVAPO_IsSupported, 1) &&
           render.SetString(PKEY_ZVAPO_PresetZipDir, Folder().wstring()) &&
           render.SetString(PKEY_EndpointHIDKey, L"{1}." + HardwareID(key)) &&
           render.SetUInt32(PKEY_ZVAPO_EndpointIndex, kEndpointIndex) &&
           render.SetUInt32(PKEY_AudioEndpoint_FormFactor, 1);
}

// The test's own folder, where the package search looks without a folder
// of its own too.
std::filesystem::path CProductEndpoint::Folder() const
{
    return TestBinFolder();
}

std::filesystem::path CProductEndpoint::Package() const
{
    // The hardware id with "\" turned into "." and "&" into "-"; a change to HardwareID() has to
    // be repeated here.
    return Folder() / (L"ZVAPODAT.HDAUDIO.FUNC_01-VEN_ZV-DEV_" + key + L"-SUBSYS_00000003.zip");
}

// Wine's own endpoint GUID, which it keeps whatever is written: the last
// part of the endpoint id ("{0.0.0.00000000}.{guid}").
std::wstring CProductEndpoint::EndpointGUIDText() const
{
    // Searches from the end because the part before the GUID contains dots too. An id without a
    // dot gives an empty text.
    const std::wstring& id = render.Id();
    const size_t dot = id.rfind(L'.');
    return dot == std::wstring::npos ? std::wstring() : id.substr(dot + 1);
}

std::wstring CProductEndpoint::DeviceID() const
{
    return HardwareID(key);
}

std::wstring CProductEndpoint::APOTypeKey(const wchar_t* apoType) const
{
    return L"Software\\Kestrava\\APO\\" + DeviceID() + L"\\" + std::to_wstring(kEndpointIndex) + L"\\" + apoType;
}

std::wstring CProductEndpoint::ConfigKey(const wchar_t* apoType) const
{
    return APOTypeKey(apoType) + L"\\" + EndpointGUIDText();
}

std::wstring CProductEndpoint::IOConfigKey(const wchar_t* apoType, const wchar_t* engine) const
{
    return APOTypeKey(apoType) + L"\\" + engine + L"\\AnyOutput";
}

std::wstring CProductEndpoint::ParamKey(const wchar_t* apoType, const wchar_t* engine, const wchar_t* contentType) const
{
    // For "EFX", "ZVPLLS" and "Movie" the path ends in
    // "\2\EFX\ZVPLLS\AnyOutput\GlobalProfile\Movie\Parameters".
    return IOConfigKey(apoType, engine) + L"\\GlobalProfile\\" + contentType + L"\\Parameters";
}

std::optional<std::vector<uint8_t>> StoredRecord(const std::wstring& paramKey, int componentId,
                                                 const std::wstring& name)
{
    // The component id is written in decimal with its sign, so -1 names a subkey "-1".
    const std::optional<RawValue> raw =
        ReadRaw(HKEY_LOCAL_MACHINE, paramKey + L"\\" + std::to_wstring(componentId) + L"\\Data", name);
    if (!raw)
        return std::nullopt;
    return raw->bytes;
}
