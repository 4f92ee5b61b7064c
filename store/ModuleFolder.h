// The folder a module's file lies in.
#pragma once

#include <windows.h>

// Writes the drive and folder of the module's file, with a trailing
// backslash, into `buffer` (`size` characters); false when the buffer holds
// fewer than 256 characters or the folder does not fit, or the file name
// cannot be read (at most 1024 characters). A null module names the
// process's executable.
bool GetModuleFolder(HMODULE module, wchar_t* buffer, size_t size);
