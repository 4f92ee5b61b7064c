/* Browser helpers of ZVCOMN64.dll: the interactive user's default browser,
 * its extensions, and starting it in the console session. Compiles as C and
 * as C++. Results are Windows error codes. */
#ifndef ZVMISCAPI_H
#define ZVMISCAPI_H

#include <stdint.h>
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Maker and browser names of the current user's default https handler.
 * Sizes are in characters with the terminator: on entry the capacity, on
 * success the length needed. A null buffer with a size pointer asks for the
 * size only. ERROR_NOT_SUPPORTED for a browser the library does not know. */
DWORD ZVMISCAPI_GetDefaultBrowser(wchar_t* maker, int32_t* makerSize, wchar_t* browser, int32_t* browserSize);

/* 0 when the console user's browser profile holds the extension, 1 when not. */
DWORD ZVMISCAPI_IsBrowserExtensionInstalled(const wchar_t* maker, const wchar_t* browser,
                                            const wchar_t* extensionId);

/* Starts the browser in the console user's session with the given (writable)
 * command line; 0 once it is started, else the error of the step that failed
 * (the known-folder lookup's HRESULT, loading the session library, starting
 * the process). */
DWORD ZVMISCAPI_OpenBrowser(const wchar_t* maker, const wchar_t* browser, wchar_t* commandLine, BOOL maximized);

#ifdef __cplusplus
}
#endif

#endif
