// The product DLL loaded the way its hosts load it, with typed look-ups of
// its exports.
#pragma once

#include <windows.h>

class LibraryUnderTest {
public:
    explicit LibraryUnderTest(const wchar_t* file = L"ZVCOMN64.dll") : module(LoadLibraryW(file)) {}
    ~LibraryUnderTest()
    {
        if (module)
            FreeLibrary(module);
    }
    LibraryUnderTest(const LibraryUnderTest&) = delete;
    LibraryUnderTest& operator=(const LibraryUnderTest&) = delete;

    HMODULE Module() const { return module; }

    // The export `name` as a pointer of type F (null when it is missing).
    template <class F>
    F* Proc(const char* name) const
    {
        return module ? reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
    }

private:
    HMODULE module;
};
