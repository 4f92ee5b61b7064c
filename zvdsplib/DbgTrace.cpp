#include "zvdsplib/DbgTrace.h"
#include "zvdsplib/UniqueHandle.h"

#include <cstdio>
#include <cwchar>

namespace {
constexpr size_t kLineChars = 4096;
// A line that reaches kLineChars keeps this many characters and " ...".
constexpr size_t kCutLength = 4091;
constexpr size_t kFileBytes = 8192;
constexpr int kMaxIndent = 1023;
constexpr int kPipeInstances = 10;
// How long one line may wait for a log pipe whose server does not read.
constexpr DWORD kPipeWriteMs = 100;

// Shared by all records and incremented before use: the first number is 1, and 0 in a record means
// that it has none yet.
volatile LONG g_lastInstanceID = 0;

// mingw's ISO wide printf family reads %s as a narrow string; the system's
// formats follow the Microsoft rule (%s wide, %S narrow), which the CRT's own
// _vsnwprintf keeps. Returns the length, or -1 when the text did not fit.
int FormatWideV(wchar_t* buffer, size_t count, const wchar_t* format, va_list args)
{
    // The CRT writes no terminator when the text fills the space exactly or is cut, so the last
    // element is kept back and set by hand.
    const int length = _vsnwprintf(buffer, count - 1, format, args);
    buffer[count - 1] = L'\0';
    return length;
}

int FormatWide(wchar_t* buffer, size_t count, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int length = FormatWideV(buffer, count, format, args);
    va_end(args);
    return length;
}

// UTF-8 of `length` wide characters into at most `capacity` bytes; stops
// before a character that does not fit whole. Unpaired surrogates become
// U+FFFD, as the system's converter does. Returns the bytes written.
size_t EncodeUtf8(const wchar_t* text, size_t length, char* out, size_t capacity)
{
    size_t used = 0;
    for (size_t i = 0; i < length; ++i) {
        uint32_t c = static_cast<uint16_t>(text[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
            // which is then written as the four bytes F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint16_t>(text[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        const size_t size = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        // The subtraction cannot wrap, since used grows only by sizes that passed this test.
        if (capacity - used < size)
            break;
        char* p = out + used;
        switch (size) {
        case 1:
            p[0] = static_cast<char>(c);
            break;
        case 2:
            p[0] = static_cast<char>(0xC0 | (c >> 6));
            p[1] = static_cast<char>(0x80 | (c & 0x3F));
            break;
        case 3:
            p[0] = static_cast<char>(0xE0 | (c >> 12));
            p[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            p[2] = static_cast<char>(0x80 | (c & 0x3F));
            break;
        default:
            p[0] = static_cast<char>(0xF0 | (c >> 18));
            p[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            p[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            p[3] = static_cast<char>(0x80 | (c & 0x3F));
            break;
        }
        used += size;
    }
    return used;
}

HANDLE OpenLogPipe()
{
    for (int i = 0; i < kPipeInstances; ++i) {
        wchar_t pipeName[128];
        FormatWide(pipeName, 128, L"\\\\.\\pipe\\{68327F92-4C65-4484-860D-DA80B61FCDBA}.Kestrava_Log_%i", i);
        // Identification only: whoever serves this well-known name may learn
        // who we are but cannot act as us.
        // Overlapped, so that every write can be given up (WritePipeLine).
        HANDLE pipe = CreateFileW(pipeName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (pipe != INVALID_HANDLE_VALUE)
            return pipe;
    }
    return nullptr;
}

// Only a plain file of its own: the open does not follow a link placed at
// the path (a reparse point is opened as itself and refused), and a file that
// is a directory, a device or another name of a file elsewhere is refused,
// so that nobody can steer the appends of the process into another file.
HANDLE OpenLogFile(const wchar_t* name)
{
    wchar_t path[MAX_PATH];
    if (FormatWide(path, MAX_PATH, L"c:\\KestravaLogs\\%s.log", name) < 0)
        return nullptr;
    UniqueFile file(CreateFileW(path, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file)
        return nullptr;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        info.nNumberOfLinks != 1)
        return nullptr;
    return file.release();
}

UniqueHKey OpenLoggingKey(const wchar_t* group)
{
    UniqueHKey key;
    wchar_t path[512];
    if (FormatWide(path, 512, L"Software\\Kestrava\\Logging\\%s", group) < 0)
        return key;
    // Names the 64-bit registry view, so 32-bit and 64-bit processes read the same settings.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | KEY_WOW64_64KEY, key.put()) != ERROR_SUCCESS)
        key.reset();
    return key;
}

// The logging switch: only a 4-byte REG_DWORD counts.
bool ReadLoggingSwitch(const wchar_t* group, const wchar_t* name)
{
    UniqueHKey key = OpenLoggingKey(group);
    if (!key)
        return false;
    DWORD type = 0;
    DWORD value = 0;
    // Goes in as the buffer's capacity and comes back as the stored size, so a shorter value can
    // be told from a full one below.
    DWORD size = sizeof(value);
    if (RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
        return false;
    return type == REG_DWORD && size == sizeof(value) && value != 0;
}

// Keys both cipher states from the setting "LogCipherKey" (the 8 bytes of a
// REG_QWORD or of an 8-byte REG_BINARY, as stored); without it they stay
// unkeyed. No sink enciphers with them.
void KeyCipherStates(DBG_TRACE* trace, const wchar_t* group)
{
    UniqueHKey key = OpenLoggingKey(group);
    if (!key)
        return;
    DWORD type = 0;
    uint8_t bytes[8] = {};
    DWORD size = sizeof(bytes);
    if (RegQueryValueExW(key.get(), L"LogCipherKey", nullptr, &type, bytes, &size) == ERROR_SUCCESS &&
        (type == REG_QWORD || type == REG_BINARY) && size == sizeof(bytes)) {
        BlowfishSetKey(trace->cipherState1, bytes, sizeof(bytes));
        BlowfishSetKey(trace->cipherState2, bytes, sizeof(bytes));
    }
    // Wipes the key bytes from the stack whether or not they were used; a plain memset could be
    // optimised away.
    SecureZeroMemory(bytes, sizeof(bytes));
}

// One line to the log pipe, waited for at most kPipeWriteMs: a server that
// accepts and never reads must not hold the caller. False when the write did
// not complete in time; it is cancelled, and the line is lost.
bool WritePipeLine(HANDLE pipe, const void* bytes, DWORD size)
{
    UniqueHandleNull done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!done)
        return true;
    OVERLAPPED overlapped{};
    overlapped.hEvent = done.get();
    DWORD written = 0;
    if (WriteFile(pipe, bytes, size, &written, &overlapped) || GetLastError() != ERROR_IO_PENDING)
        return true;
    if (WaitForSingleObject(done.get(), kPipeWriteMs) == WAIT_OBJECT_0)
        return true;
    // The system writes into `overlapped` until the cancel has completed.
    CancelIoEx(pipe, &overlapped);
    GetOverlappedResult(pipe, &overlapped, &written, TRUE);
    return false;
}

void WriteFileLine(HANDLE file, const wchar_t* line, size_t length)
{
    char bytes[kFileBytes];
    SYSTEMTIME now;
    GetLocalTime(&now);
    // Hours 0 and 12 both become 12, and 13 becomes 1.
    const unsigned hour12 = now.wHour % 12 == 0 ? 12 : now.wHour % 12;
    int used = std::snprintf(bytes, kFileBytes, "[%02u-%02u-%04u %02u:%02u:%02u]\t", unsigned{now.wDay},
                             unsigned{now.wMonth}, unsigned{now.wYear}, hour12, unsigned{now.wMinute},
                             unsigned{now.wSecond});
    if (used < 0)
        return;
    // One byte stays free for the line feed.
    size_t total = static_cast<size_t>(used);
    total += EncodeUtf8(line, length, bytes + total, kFileBytes - 1 - total);
    // A message that brings its own line feed gets no second one. The stamp keeps total above 0,
    // and the reserved byte keeps the added line feed inside the buffer.
    if (bytes[total - 1] != '\n')
        bytes[total++] = '\n';
    DWORD written = 0;
    WriteFile(file, bytes, static_cast<DWORD>(total), &written, nullptr);
    // Forces the line to disk so that it survives a system crash, at the price of a flush for
    // every line.
    FlushFileBuffers(file);
}
}

int DBG_TRACE_Open(DBG_TRACE* trace, const wchar_t* group, const wchar_t* name)
{
    int result = 0;
    if (trace) {
        // Sinks that are already open are kept, so opening a record again does not leak their
        // handles.
        if (!trace->hPipe)
            trace->hPipe = OpenLogPipe();
        if (!trace->hFile && name) {
            trace->hFile = OpenLogFile(name);
            if (trace->hFile) {
                trace->fileSinkOpen = 1;
                if (group)
                    KeyCipherStates(trace, group);
            }
        }
        // A sink kept from an earlier open traces as well as a new one.
        if (trace->hPipe || trace->hFile)
            result = 1;
    }

    OSVERSIONINFOEXW info{};
    DWORD productType = 0;
    // On a restricted product type the registry switch is not read and only an open sink turns
    // tracing on. If the query fails, the switch is read as usual. The null record keeps these
    // queries from tracing.
    if (DBG_TRACE_GetSystemInfo(nullptr, &info, &productType) && DBG_TRACE_IsRestrictedProductType(nullptr, productType))
        return result;
    if (group && name && ReadLoggingSwitch(group, name))
        result = 1;
    return result;
}

void DBG_TRACE_SetName(DBG_TRACE* trace, const wchar_t* name)
{
    if (!trace)
        return;
    // The number is drawn once; renaming a record keeps it.
    if (trace->instanceID == 0)
        trace->instanceID = static_cast<uint32_t>(InterlockedIncrement(&g_lastInstanceID));
    const size_t capacity = sizeof(trace->name) / sizeof(trace->name[0]);
    size_t length = 0;
    // Copies at most 255 characters and cuts the rest; a null name leaves an empty one.
    if (name) {
        while (length + 1 < capacity && name[length]) {
            trace->name[length] = name[length];
            ++length;
        }
    }
    trace->name[length] = L'\0';
}

void DBG_TRACE_Printf(DBG_TRACE* trace, const wchar_t* format, int argumentCount, ...)
{
    va_list args;
    va_start(args, argumentCount);
    DBG_TRACE_VPrintf(trace, format, argumentCount, args);
    va_end(args);
}

void DBG_TRACE_VPrintf(DBG_TRACE* trace, const wchar_t* format, int argumentCount, va_list args)
{
    if (!trace || !format)
        return;
    // A trace between a failing call and its caller's GetLastError must not
    // change what the caller reads.
    const DWORD lastError = GetLastError();

    wchar_t line[kLineChars];
    int prefix = trace->noThreadID
                     ? FormatWide(line, kLineChars, L"%s{%i}: %s", trace->name, trace->instanceID, trace->indentTextW)
                     : FormatWide(line, kLineChars, L"%s{%i}[%i]: %s", trace->name, trace->instanceID,
                                  GetCurrentThreadId(), trace->indentTextW);
    size_t length = prefix < 0 ? wcslen(line) : static_cast<size_t>(prefix);

    const wchar_t* message = format;
    wchar_t formatted[kLineChars];
    if (argumentCount != 0) {
        formatted[0] = L'\0';
        FormatWideV(formatted, kLineChars, format, args);
        message = formatted;
    }

    for (; *message; ++message) {
        if (length == kLineChars - 1) {
            wmemcpy(line + kCutLength, L" ...", 4);
            length = kCutLength + 4;
            break;
        }
        line[length++] = *message;
    }
    line[length] = L'\0';

    if (trace->fileSinkOpen && trace->hFile)
        WriteFileLine(trace->hFile, line, length);
    if (!trace->noDebugOutput)
        OutputDebugStringW(line);
    if (HANDLE pipe = trace->hPipe;
        pipe && !WritePipeLine(pipe, line, static_cast<DWORD>((length + 1) * sizeof(wchar_t)))) {
        // A pipe that would block is dropped: the next lines do not wait for
        // it again. Of writers that met it at once, one closes it.
        if (InterlockedCompareExchangePointer(&trace->hPipe, nullptr, pipe) == pipe)
            CloseHandle(pipe);
    }
    SetLastError(lastError);
}

// Adds two spaces and returns the new indent. At the limit the step shrinks: 1022 becomes 1023,
// not 1024.
int DBG_TRACE_IncIndent(DBG_TRACE* trace)
{
    if (!trace)
        return 0;
    int indent = trace->indent + 2;
    if (indent > kMaxIndent)
        indent = kMaxIndent;
    if (indent < 0)
        indent = 0;
    // Fills from the start, since DBG_TRACE_DecIndent leaves zeros where spaces were.
    for (int i = 0; i < indent; ++i) {
        trace->indentTextW[i] = L' ';
        trace->indentTextA[i] = ' ';
    }
    trace->indentTextW[indent] = L'\0';
    trace->indentTextA[indent] = '\0';
    trace->indent = indent;
    return indent;
}

int DBG_TRACE_DecIndent(DBG_TRACE* trace)
{
    if (!trace)
        return 0;
    // Read once: another thread may change the indent meanwhile.
    int old = trace->indent;
    if (old > kMaxIndent)
        old = kMaxIndent;
    int indent = old - 2;
    if (indent < 0)
        indent = 0;
    // Clears from the new end up to and including the old terminator: going from 4 to 2 zeroes
    // positions 2, 3 and 4.
    for (int i = indent; i <= old; ++i) {
        trace->indentTextW[i] = L'\0';
        trace->indentTextA[i] = '\0';
    }
    trace->indent = indent;
    return indent;
}

// Closes the pipe alone and leaves the file sink working. The handle is nulled, so a second call
// does nothing and later lines skip the pipe.
void DBG_TRACE_ClosePipe(DBG_TRACE* trace)
{
    if (trace && trace->hPipe) {
        CloseHandle(trace->hPipe);
        trace->hPipe = nullptr;
    }
}

void DBG_TRACE_Close(DBG_TRACE* trace)
{
    if (!trace)
        return;
    DBG_TRACE_ClosePipe(trace);
    if (trace->hFile) {
        CloseHandle(trace->hFile);
        trace->hFile = nullptr;
    }
    // Cleared with the handle, because the file sink writes only when both are set.
    trace->fileSinkOpen = 0;
}
