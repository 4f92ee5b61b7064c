/* Links the import library and calls one export of each family; prints
 * what did not answer as documented and ends with the number of failures. */
#include <ZVAPOCOMAPI.h>
#include <ZVDSPAPI.h>
#include <ZVMISCAPI.h>

#include <stdio.h>

int main(void)
{
    int failures = 0;
    _ZVAPOCOMAPI_UserParamInfo infos[28];
    if (ZVAPOCOMAPI_GetUserParamInfos(L"ZVPLLS", infos, 28) != 1) {
        puts("ZVAPOCOMAPI_GetUserParamInfos did not return 1");
        ++failures;
    }
    static float power[4096 / 2 + 1];
    static float bands[556];
    if (ZVDSPAPI_RTA_CalcSpectrum(power, 4096, bands, 48000, 3, 1) != 35) {
        puts("ZVDSPAPI_RTA_CalcSpectrum did not count 35 third-octave edges");
        ++failures;
    }
    if (!ZVDSPAPI_GetProcessFuncAddress()) {
        puts("ZVDSPAPI_GetProcessFuncAddress returned null");
        ++failures;
    }
    if (ZVMISCAPI_IsBrowserExtensionInstalled(L"..", L"Browser", L"extension") != ERROR_INVALID_PARAMETER) {
        puts("ZVMISCAPI_IsBrowserExtensionInstalled took a name that leaves its folder");
        ++failures;
    }
    printf("%s\n", failures ? "failed" : "all three families answered");
    return failures;
}
