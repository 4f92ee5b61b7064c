// One small owner for every kind of operating-system resource: a traits type
// gives the close function and the invalid value, one `using` a kind.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <userenv.h>

#include <utility>

template <class Traits>
class UniqueHandle {
public:
    using T = typename Traits::Type;

    UniqueHandle() = default;
    explicit UniqueHandle(T value) : h(value) {}
    UniqueHandle(UniqueHandle&& other) noexcept : h(std::exchange(other.h, Traits::Invalid())) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.h, Traits::Invalid()));
        return *this;
    }
    ~UniqueHandle() { reset(); }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    T get() const { return h; }
    explicit operator bool() const { return h != Traits::Invalid(); }
    // Closes what is held and hands out the slot for an out-parameter.
    T* put() { reset(); return &h; }
    T release() { return std::exchange(h, Traits::Invalid()); }
    // Closing keeps the last error that the caller may be about to read.
    void reset(T value = Traits::Invalid())
    {
        if (h != Traits::Invalid() && h != value) {
            const DWORD error = GetLastError();
            Traits::Close(h);
            SetLastError(error);
        }
        h = value;
    }

private:
    T h = Traits::Invalid();
};

namespace unique_handle_traits {
template <class V, auto CloseFn>
struct NullInvalid {
    using Type = V;
    static V Invalid() { return V{}; }
    static void Close(V v) { CloseFn(v); }
};
inline void CloseKernel(HANDLE h) { CloseHandle(h); }
inline void CloseKey(HKEY k) { RegCloseKey(k); }
inline void CloseModule(HMODULE m) { FreeLibrary(m); }
inline void FreeTaskMem(wchar_t* p) { CoTaskMemFree(p); }
inline void FreeLocal(HLOCAL p) { LocalFree(p); }
inline void DestroyEnvironment(void* p) { DestroyEnvironmentBlock(p); }
struct File {
    using Type = HANDLE;
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { CloseHandle(h); }
};
struct Find {
    using Type = HANDLE;
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { FindClose(h); }
};
}

// Kernel objects that are null when absent (events, mutexes, threads, tokens).
using UniqueHandleNull = UniqueHandle<unique_handle_traits::NullInvalid<HANDLE, unique_handle_traits::CloseKernel>>;
// Files and pipes, which CreateFileW reports as INVALID_HANDLE_VALUE.
using UniqueFile = UniqueHandle<unique_handle_traits::File>;
// Directory listings of FindFirstFileW.
using UniqueFindHandle = UniqueHandle<unique_handle_traits::Find>;
using UniqueHKey = UniqueHandle<unique_handle_traits::NullInvalid<HKEY, unique_handle_traits::CloseKey>>;
using UniqueModule = UniqueHandle<unique_handle_traits::NullInvalid<HMODULE, unique_handle_traits::CloseModule>>;
using UniqueTaskMemString =
    UniqueHandle<unique_handle_traits::NullInvalid<wchar_t*, unique_handle_traits::FreeTaskMem>>;
using UniqueLocal = UniqueHandle<unique_handle_traits::NullInvalid<HLOCAL, unique_handle_traits::FreeLocal>>;
using UniqueEnvironmentBlock =
    UniqueHandle<unique_handle_traits::NullInvalid<void*, unique_handle_traits::DestroyEnvironment>>;
