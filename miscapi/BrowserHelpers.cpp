// The ZVMISCAPI_* exports. They keep no state and write no trace.
#include "include/ZVMISCAPI.h"
#include "miscapi/BrowserPaths.h"
#include "zvdsplib/ExportGuard.h"
#include "zvdsplib/UniqueHandle.h"

#include <knownfolders.h>
#include <shlobj.h>
#include <userenv.h>
#include <wtsapi32.h>

#include <cstring>
#include <string>

namespace {
using WTSQueryUserTokenFn = BOOL(WINAPI*)(ULONG, PHANDLE);

// Copies a name into a caller buffer by the size rules of the exports.
DWORD CopyName(const wchar_t* name, wchar_t* buffer, int32_t* size)
{
    // The size pointer is required even when the buffer is null, because the needed length is
    // returned through it.
    if (!size)
        return ERROR_INVALID_PARAMETER;
    // Counts characters with the terminator, so "Edge" needs 5.
    const auto needed = static_cast<int32_t>(std::wcslen(name) + 1);
    if (buffer) {
        // A capacity of 4 for "Edge" fails here with *size still 4; a call with a null buffer then
        // reports the 5. A negative capacity fails too.
        if (*size < needed)
            return ERROR_INVALID_PARAMETER;
        std::memcpy(buffer, name, sizeof(wchar_t) * needed);
    }
    *size = needed;
    return ERROR_SUCCESS;
}

// The console user's token, when the process may ask for it; null otherwise,
// and the caller then acts in its own context.
struct ConsoleUser {
    // Doubles as the success mark: callers give up when it is null, but go on when just the token
    // is missing.
    UniqueModule wtsapi;
    UniqueHandleNull token;
    // Meaningful when wtsapi is null.
    DWORD loadError = ERROR_SUCCESS;
};

ConsoleUser OpenConsoleUser()
{
    ConsoleUser user;
    // With no session on the console this is 0xFFFFFFFF; the token query then fails and the token
    // stays null.
    const DWORD session = WTSGetActiveConsoleSessionId();
    // From the system folder only: a copy of the same name in the
    // application's folder or elsewhere on the search path would run with
    // the caller's rights.
    user.wtsapi = UniqueModule(LoadLibraryExW(L"Wtsapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!user.wtsapi) {
        user.loadError = GetLastError();
        return user;
    }
    // Looked up at run time, so a missing export ends like a refused query: module loaded, token
    // null.
    auto query = reinterpret_cast<WTSQueryUserTokenFn>(
        reinterpret_cast<void*>(GetProcAddress(user.wtsapi.get(), "WTSQueryUserToken")));
    if (query) {
        // The query needs the SE_TCB_NAME privilege, which services under LocalSystem hold and
        // ordinary processes do not.
        HANDLE token = nullptr;
        if (query(session, &token))
            user.token = UniqueHandleNull(token);
    }
    return user;
}

// HRESULTs travel in the DWORD result unchanged.
DWORD KnownFolder(REFKNOWNFOLDERID id, HANDLE token, std::wstring& path)
{
    // The shell allocates the text with the COM task allocator; the holder frees it on the failure
    // path as well. A null token asks for the calling user's folder.
    UniqueTaskMemString text;
    const HRESULT hr = SHGetKnownFolderPath(id, 0, token, text.put());
    if (FAILED(hr))
        return static_cast<DWORD>(hr);
    path = text.get();
    return ERROR_SUCCESS;
}
}

extern "C" DWORD ZVMISCAPI_GetDefaultBrowser(wchar_t* maker, int32_t* makerSize, wchar_t* browser,
                                             int32_t* browserSize)
{
    return CatchAllocationFailure(DWORD{ERROR_NOT_ENOUGH_MEMORY}, [&]() -> DWORD {
        UniqueHKey user;
        LSTATUS status = RegOpenCurrentUser(KEY_READ, user.put());
        if (status != ERROR_SUCCESS)
            return static_cast<DWORD>(status);
        UniqueHKey choice;
        status = RegOpenKeyExW(user.get(), L"SOFTWARE\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\https\\UserChoice",
                               0, KEY_READ | KEY_WOW64_64KEY, choice.put());
        if (status != ERROR_SUCCESS)
            return static_cast<DWORD>(status);

        DWORD bytes = 0;
        status = RegQueryValueExW(choice.get(), L"ProgId", nullptr, nullptr, nullptr, &bytes);
        if (status != ERROR_SUCCESS)
            return static_cast<DWORD>(status);
        // Room for the value and a terminator the registry may not have stored.
        std::wstring progId(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD type = 0;
        status = RegQueryValueExW(choice.get(), L"ProgId", nullptr, &type, reinterpret_cast<BYTE*>(progId.data()), &bytes);
        if (status != ERROR_SUCCESS)
            return static_cast<DWORD>(status);
        progId.resize(std::wcslen(progId.c_str()));

        const BrowserNames names = BrowserFromProgId(progId);
        if (!names.maker)
            return ERROR_NOT_SUPPORTED;
        if (const DWORD error = CopyName(names.maker, maker, makerSize))
            return error;
        return CopyName(names.browser, browser, browserSize);
    }, [] {});
}

extern "C" DWORD ZVMISCAPI_IsBrowserExtensionInstalled(const wchar_t* maker, const wchar_t* browser,
                                                       const wchar_t* extensionId)
{
    return CatchAllocationFailure(DWORD{ERROR_NOT_ENOUGH_MEMORY}, [&]() -> DWORD {
        if (!maker || !browser || !extensionId || !IsPlainFolderName(maker) || !IsPlainFolderName(browser) ||
            !IsPlainFolderName(extensionId))
            return ERROR_INVALID_PARAMETER;
        ConsoleUser user = OpenConsoleUser();
        if (!user.wtsapi)
            return user.loadError;
        std::wstring localAppData;
        if (const DWORD error = KnownFolder(FOLDERID_LocalAppData, user.token.get(), localAppData))
            return error;
        const DWORD attributes = GetFileAttributesW(ExtensionFolderPath(localAppData, maker, browser, extensionId).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
    }, [] {});
}

extern "C" DWORD ZVMISCAPI_OpenBrowser(const wchar_t* maker, const wchar_t* browser, wchar_t* commandLine,
                                       BOOL maximized)
{
    return CatchAllocationFailure(DWORD{ERROR_NOT_ENOUGH_MEMORY}, [&]() -> DWORD {
        if (!maker || !browser || !IsPlainFolderName(maker) || !IsPlainFolderName(browser))
            return ERROR_INVALID_PARAMETER;
        const BrowserExecutable exe = ExecutableOf(browser);
        std::wstring folder;
        if (const DWORD error = KnownFolder(
                exe.folder == BrowserFolder::ProgramFilesX86 ? FOLDERID_ProgramFilesX86 : FOLDERID_ProgramFiles, nullptr,
                folder))
            return error;
        const std::wstring path = BrowserExecutablePath(folder, maker, browser, exe.file);

        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.lpDesktop = const_cast<wchar_t*>(L"winsta0\\default");
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;

        ConsoleUser user = OpenConsoleUser();
        if (!user.wtsapi)
            return user.loadError;
        PROCESS_INFORMATION process{};
        BOOL started = FALSE;
        // The executable is always named apart from the command line, so the
        // command line cannot change which program runs.
        if (user.token) {
            UniqueEnvironmentBlock environment;
            void* block = nullptr;
            if (CreateEnvironmentBlock(&block, user.token.get(), FALSE))
                environment = UniqueEnvironmentBlock(block);
            started = CreateProcessAsUserW(user.token.get(), path.c_str(), commandLine, nullptr, nullptr, FALSE,
                                           CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | HIGH_PRIORITY_CLASS,
                                           environment.get(), nullptr, &startup, &process);
        } else {
            started = CreateProcessW(path.c_str(), commandLine, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                                     nullptr, &startup, &process);
        }
        if (!started)
            return GetLastError();
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return ERROR_SUCCESS;
    }, [] {});
}
