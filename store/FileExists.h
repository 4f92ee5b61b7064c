// Whether a file-system search finds a match for a path.
#pragma once

bool FileExists(const wchar_t* path);
bool FileExists(const char* path);
