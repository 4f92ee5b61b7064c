// Sample host: loads the library as its hosts do and shows it at work. As a
// user interface does, it lists the audio endpoints through the control API,
// reads the bass level of one and sets it while a second process receives
// the change (ChangeListener). As the APO module does, it starts an
// engine on the sample's own platform module (a gain stage), switches a test
// tone on through the data channel, runs a second of audio blocks and reads
// the peak meters and the real-time spectrum back.
#include <windows.h>
#include <oleauto.h>

#include "ChangeListener.h"
#include "ControlApi.h"
#include "SampleEndpoint.h"
#include "ZVAPOCOMAPI.h"
#include "ZVDSPAPI.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <string>
#include <vector>

namespace {
constexpr uint32_t kRate = 48000;
constexpr uint32_t kFrames = 480;
constexpr int kBlocks = 100;
constexpr float kGainDb = -6.0f;
constexpr uint16_t kToneHz = 1000;

// Ids of the data channel that the library answers itself.
constexpr int32_t kDataSineWave = -15;
constexpr int32_t kDataAnalyse = -9;
constexpr int32_t kDataAnalyserEnable = -7;
constexpr int32_t kDataOutputMeter = -3;
constexpr int32_t kDataInputMeter = -2;
constexpr uint8_t kInputAnalyser = 0;
constexpr uint8_t kOutputAnalyser = 1;

// The analysers' octave grid: 11 bands whose centres are 15.625 Hz times a
// power of two, 1 kHz among them.
constexpr uint32_t kOctaveResolution = 1;
constexpr int kOctaveBands = 11;
constexpr uint32_t kFftSize = 4096;
// The band value of a full-scale sine: its mean power (1/2) under the
// analysers' Hamming window (mean square 0.3974), which covers half of the
// zero-padded transform (1/2).
constexpr double kFullScaleSineBand = 0.5 * 0.3974 * 0.5;
constexpr double kFloorDb = -120.0;
// The bars of the band chart: 60 characters from -80 dB up to 0 dB.
constexpr double kBarFloorDb = -80.0;
constexpr double kBarWidth = 60.0;

// Counts the module's exports by family, reading its export directory.
void ReportExports(HMODULE lib)
{
    auto* base = reinterpret_cast<const BYTE*>(lib);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (dir.Size == 0) {
        std::printf("no exports\n");
        return;
    }
    auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    const char* families[] = {"ZVAPOCOMAPI_", "ZVDSPAPI_", "ZVMISCAPI_"};
    unsigned counts[3] = {}, other = 0;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        const char* name = reinterpret_cast<const char*>(base + names[i]);
        bool known = false;
        for (int f = 0; f < 3; ++f)
            if (std::strstr(name, families[f])) {
                ++counts[f];
                known = true;
                break;
            }
        if (!known)
            ++other;
    }
    std::printf("exports: %lu in all\n", exports->NumberOfNames);
    for (int f = 0; f < 3; ++f)
        std::printf("  %-13s %u\n", families[f], counts[f]);
    if (other)
        std::printf("  other         %u\n", other);
}

void ReportVersion(const wchar_t* path)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    std::vector<BYTE> data(size);
    void* value = nullptr;
    UINT length = 0;
    if (size == 0 || !GetFileVersionInfoW(path, 0, size, data.data()) ||
        !VerQueryValueW(data.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
        std::printf("no version resource\n");
        return;
    }
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    std::printf("version %u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
}

// The endpoint state mask of active endpoints.
constexpr uint32_t kActiveEndpoints = ZVAPOCOMAPI_ENDPOINT_STATE_ACTIVE;
// The bass level's raw parameter, which a reset addresses.
constexpr int kBassComponent = 3;
constexpr int kBassParam = -12;
constexpr float kNewBass = 0.75f;

const char* ErrorMeaning(int32_t code)
{
    switch (code) {
    case ZVAPOCOMAPI_ERROR_INVALID_PARAMETER_ID:
        return "the endpoint's engine has no such user parameter";
    case ZVAPOCOMAPI_ERROR_APO_TYPE_NOT_SET:
        return "the endpoint has no settings tree: it is none of the product's endpoints, or the product's "
               "APO module or preset package is missing (scripts/run-sample.sh makes Wine's endpoint one)";
    case ZVAPOCOMAPI_ERROR_PARAMETER_NOT_SUPPORTED:
        return "the endpoint's preset does not hold it";
    case ZVAPOCOMAPI_ERROR_WINDOWS_ERRORCODE:
        return "a Windows call failed";
    default:
        return "see ZVAPOCOMAPI.h";
    }
}

std::wstring FriendlyName(const ControlApi& api, void* endpoint)
{
    VARIANT value;
    VariantInit(&value);
    std::wstring name = L"?";
    if (api.getProperty(endpoint, nullptr, ZVAPOCOMAPI_EndpointPropID_FriendlyName, &value) &&
        value.vt == VT_BSTR && value.bstrVal)
        name = value.bstrVal;
    VariantClear(&value);
    return name;
}

// The bass level back at the preset's, so that every run starts alike, then
// read, then set while a second process listens for the change. False when
// the endpoint has a bass level and its change did not arrive.
bool ChangeBass(const ControlApi& api, void* endpoint, const std::wstring& id, bool seeded)
{
    api.resetUserParameter(endpoint, kBassComponent, kBassParam, 0);
    const float bass = api.getUserParameter(endpoint, USER_PARAM_ID_BASS_LEVEL);
    if (bass < 0.0f) {
        const int32_t error = api.lastError(endpoint);
        std::printf("  bass level (user parameter %d): not available, error %d (%s)\n", USER_PARAM_ID_BASS_LEVEL,
                    error, ErrorMeaning(error));
        return true;
    }
    std::printf("  bass level (user parameter %d): %.3f, the preset's\n", USER_PARAM_ID_BASS_LEVEL, bass);
    ListenerProcess listener;
    if (!listener.Start(id, seeded)) {
        std::printf("  the listener ended early (exit code %d)\n", listener.Wait());
        return false;
    }
    const bool set = api.setUserParameter(endpoint, USER_PARAM_ID_BASS_LEVEL, kNewBass) == 1;
    if (set)
        std::printf("  bass level set to %.3f in this process\n", kNewBass);
    else
        std::printf("  bass level not set, error %d\n", api.lastError(endpoint));
    const int code = listener.Wait();
    if (code != 0)
        std::printf("  the listener ended with exit code %d\n", code);
    return set && code == 0;
}

// Lists the active render endpoints with whether each has a preset of the
// product, opens the first that has one (the first of all when none has) as
// its EFX and changes its bass level. With `seed`, Wine's render endpoint is
// made one of the product's first. False when a bass change did not arrive.
bool ShowEndpoints(HMODULE lib, bool seed)
{
    const ControlApi api(lib);
    if (!api.Complete()) {
        std::printf("control-API exports missing\n");
        return false;
    }
    if (seed) {
        const std::wstring seeded = SeedSampleEndpoint();
        if (seeded.empty())
            std::printf("Wine's render endpoint could not be seeded\n");
        else
            std::printf("seeded %ls as a product endpoint of device %ls\n", seeded.c_str(), kSampleDeviceInstanceId);
    }
    void* context = api.initialize(0);
    if (!context) {
        std::printf("no API context\n");
        return false;
    }
    unsigned int count = 0;
    wchar_t** ids = nullptr;
    if (!api.getEndpointIds(context, &count, &ids, 0, kActiveEndpoints, nullptr)) {
        std::printf("the endpoints could not be listed (error %d)\n", api.lastError(context));
        api.freeApi(context);
        return false;
    }
    std::printf("active render endpoints: %u\n", count);
    unsigned int chosen = 0;
    bool chosenHasPreset = false;
    for (unsigned int i = 0; i < count; ++i) {
        int hasPreset = 0;
        api.hasPreset(context, ids[i], &hasPreset);
        std::printf("  %ls  preset: %s\n", ids[i], hasPreset ? "yes" : "no");
        if (hasPreset && !chosenHasPreset) {
            chosen = i;
            chosenHasPreset = true;
        }
    }
    bool changed = true;
    if (count > 0) {
        if (void* endpoint = api.getEndpoint(context, ids[chosen], 0, nullptr)) {
            std::printf("opened \"%ls\" as its EFX\n", FriendlyName(api, endpoint).c_str());
            api.setApoType(endpoint, "EFX");
            changed = ChangeBass(api, endpoint, ids[chosen], seed);
            api.freeEndpoint(endpoint);
        } else {
            std::printf("the endpoint could not be opened (error %d)\n", api.lastError(context));
        }
    }
    api.freeEndpointIds(context, static_cast<int>(count), ids);
    api.freeApi(context);
    return changed;
}

// The DSP exports as the APO module finds them.
struct DspApi {
    decltype(&ZVDSPAPI_InitializeLibrary) initialize;
    decltype(&ZVDSPAPI_SetIOFormat) setFormat;
    decltype(&ZVDSPAPI_SetParameter) setParameter;
    decltype(&ZVDSPAPI_ReadWriteData) readWrite;
    decltype(&ZVDSPAPI_GetProcessFuncAddress) getProcess;
    decltype(&ZVDSPAPI_FreeLibrary) freeLibrary;

    explicit DspApi(HMODULE lib)
        : initialize(Export<decltype(initialize)>(lib, "ZVDSPAPI_InitializeLibrary")),
          setFormat(Export<decltype(setFormat)>(lib, "ZVDSPAPI_SetIOFormat")),
          setParameter(Export<decltype(setParameter)>(lib, "ZVDSPAPI_SetParameter")),
          readWrite(Export<decltype(readWrite)>(lib, "ZVDSPAPI_ReadWriteData")),
          getProcess(Export<decltype(getProcess)>(lib, "ZVDSPAPI_GetProcessFuncAddress")),
          freeLibrary(Export<decltype(freeLibrary)>(lib, "ZVDSPAPI_FreeLibrary"))
    {
    }
    bool Complete() const { return initialize && setFormat && setParameter && readWrite && getProcess && freeLibrary; }
};

// Data blocks are packed little-endian fields.
void PutU16(std::vector<uint8_t>& block, uint16_t value)
{
    block.push_back(static_cast<uint8_t>(value));
    block.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(std::vector<uint8_t>& block, uint32_t value)
{
    PutU16(block, static_cast<uint16_t>(value));
    PutU16(block, static_cast<uint16_t>(value >> 16));
}

uint32_t Send(const DspApi& api, DspEngineHandle engine, int32_t dataId, const std::vector<uint8_t>& request,
              uint8_t* reply = nullptr)
{
    return api.readWrite(engine, 0, dataId, request.data(), static_cast<uint32_t>(request.size()), reply);
}

// To the tenth that is shown, and never a negative zero.
double Decibels(double ratio, double scale)
{
    const double db = ratio > 0.0 ? std::max(kFloorDb, scale * std::log10(ratio)) : kFloorDb;
    return std::round(db * 10.0) / 10.0 + 0.0;
}

// The peaks of one meter, each cleared by the read.
std::vector<float> ReadMeter(const DspApi& api, DspEngineHandle engine, int32_t meter)
{
    uint8_t reply[4 + 4 * 8] = {};
    if (Send(api, engine, meter, {}, reply) < 4)
        return {};
    uint32_t count;
    std::memcpy(&count, reply, sizeof(count));
    std::vector<float> peaks(std::min<uint32_t>(count, 8));
    std::memcpy(peaks.data(), reply + 4, sizeof(float) * peaks.size());
    return peaks;
}

// The octave bands of one analyser, read in place at the address the reply
// carries; empty when the request was refused.
std::vector<float> ReadSpectrum(const DspApi& api, DspEngineHandle engine, uint8_t analyser)
{
    std::vector<uint8_t> request = {analyser, 0, 1};
    PutU32(request, kFftSize);
    PutU32(request, kOctaveResolution);
    uint8_t reply[9] = {};
    if (Send(api, engine, kDataAnalyse, request, reply) != sizeof(reply))
        return {};
    uint64_t address;
    std::memcpy(&address, reply, sizeof(address));
    const float* bands = reinterpret_cast<const float*>(static_cast<uintptr_t>(address));
    return std::vector<float>(bands, bands + kOctaveBands);
}

std::string BandLabel(int band)
{
    const double centre = 15.625 * std::ldexp(1.0, band);
    char text[16];
    if (centre < 1000.0)
        std::snprintf(text, sizeof(text), "%ld Hz", std::lround(centre));
    else
        std::snprintf(text, sizeof(text), "%ld kHz", std::lround(centre / 1000.0));
    return text;
}

void PrintMeters(const char* name, const std::vector<float>& peaks)
{
    std::printf("  %-7s", name);
    for (const float peak : peaks)
        std::printf(" %6.1f", Decibels(peak, 20.0));
    std::printf(" dBFS\n");
}

// One row a band: both levels, and a bar of the output level.
void PrintSpectrum(const std::vector<float>& input, const std::vector<float>& output)
{
    std::printf("spectrum, one band per octave, dB relative to a full-scale sine:\n");
    std::printf("  %7s %7s %7s\n", "band", "input", "output");
    for (int j = 0; j < kOctaveBands; ++j) {
        const double in = Decibels(input[j] / kFullScaleSineBand, 10.0);
        const double out = Decibels(output[j] / kFullScaleSineBand, 10.0);
        const double filled = std::clamp((out - kBarFloorDb) / -kBarFloorDb, 0.0, 1.0) * kBarWidth;
        const std::string bar(static_cast<size_t>(std::lround(filled)), '#');
        std::printf("  %7s %7.1f %7.1f |%s\n", BandLabel(j).c_str(), in, out, bar.c_str());
    }
}

bool RunEngine(HMODULE lib)
{
    const DspApi api(lib);
    if (!api.Complete()) {
        std::printf("DSP exports missing\n");
        return false;
    }
    // As the APO module starts its engine: engine and platform names, the
    // hardware bits, its command line, no preset path, the record rate and
    // the host type.
    DspEngineHandle engine = api.initialize("ZvSample.Gain", "Float", 0, "presetver:1", nullptr, 16000, 1);
    if (!engine) {
        std::printf("no engine: ZvSample.Gain.DSP.dll did not load\n");
        return false;
    }
    std::printf("engine ZvSample.Gain on Float started\n");
    const DspIOFormat format = {2, 0x3, kFrames, kRate, {0, 1}, {1, 2}};
    api.setFormat(engine, &format, &format);

    uint8_t gain[sizeof(kGainDb)];
    std::memcpy(gain, &kGainDb, sizeof(gain));
    if (api.setParameter(engine, 0, 0, -1, gain, sizeof(gain)) == sizeof(gain))
        std::printf("gain stage set to %.1f dB\n", kGainDb);
    for (const uint8_t analyser : {kInputAnalyser, kOutputAnalyser})
        Send(api, engine, kDataAnalyserEnable, {analyser, 1});
    std::vector<uint8_t> sine = {1};
    PutU16(sine, kToneHz);
    Send(api, engine, kDataSineWave, sine);
    std::printf("test signal: %u Hz sine on every channel, switched on through the data channel\n", kToneHz);

    // The tone replaces whatever comes in; the host's blocks are silence.
    static float samples[DspSlot_Count][ZVDSPAPI_MAX_FRAMES];
    float* slots[DspSlot_Count];
    for (int slot = 0; slot < DspSlot_Count; ++slot)
        slots[slot] = samples[slot];
    DspBuffers buffers = {slots, 0, 0, 0};
    const DspProcessFunc process = api.getProcess();
    for (int block = 0; block < kBlocks; ++block) {
        std::memset(samples, 0, sizeof(samples));
        process(engine, &buffers, &format, &format);
    }
    std::printf("processed %d blocks of %u frames (%.1f s at %u Hz)\n", kBlocks, kFrames,
                kBlocks * kFrames / static_cast<double>(kRate), kRate);

    std::printf("peak meters:\n");
    PrintMeters("input", ReadMeter(api, engine, kDataInputMeter));
    PrintMeters("output", ReadMeter(api, engine, kDataOutputMeter));
    const std::vector<float> input = ReadSpectrum(api, engine, kInputAnalyser);
    const std::vector<float> output = ReadSpectrum(api, engine, kOutputAnalyser);
    const bool analysed = !input.empty() && !output.empty();
    if (analysed)
        PrintSpectrum(input, output);
    else
        std::printf("the analysers refused the request\n");

    api.freeLibrary(engine);
    std::printf("engine freed\n");
    return analysed;
}
}

// Without arguments, for a machine with the product's driver. The switch
// kSeedSwitch first makes Wine's render endpoint one of the product's, as
// scripts/run-sample.sh does; kListenSwitch runs the second process.
int wmain(int argc, wchar_t** argv)
{
    // Both processes write to one output; unbuffered, their lines stay in order.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // As the library's loading thread, the sample's joins the multithreaded
    // apartment, in which it seeds the endpoint.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HMODULE lib = LoadLibraryW(L"ZVCOMN64.dll");
    if (!lib) {
        std::printf("could not load ZVCOMN64.dll (error %lu)\n", GetLastError());
        return 1;
    }
    if (argc > 1 && std::wcscmp(argv[1], kListenSwitch) == 0)
        return RunListener(lib, argc - 2, argv + 2);
    const bool seed = argc > 1 && std::wcscmp(argv[1], kSeedSwitch) == 0;
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(lib, path, MAX_PATH);
    std::printf("loaded %ls\n", path);
    ReportVersion(path);
    ReportExports(lib);
    const bool changed = ShowEndpoints(lib, seed);
    const bool ran = RunEngine(lib);
    FreeLibrary(lib);
    std::printf("unloaded\n");
    return changed && ran ? 0 : 1;
}
