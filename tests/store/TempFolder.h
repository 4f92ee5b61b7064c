// Folders and files that exist for one test: presets placed where the store
// looks for them.
#pragma once

#include "tests/store/fixtures/PresetFixtureWriter.h"
#include "tests/support/ChildProcess.h"

#include <filesystem>
#include <fstream>

// A folder removed with everything in it.
struct TempFolder {
    explicit TempFolder(std::filesystem::path where = std::filesystem::temp_directory_path() / UniqueName())
        : path(std::move(where))
    {
        std::filesystem::create_directories(path);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::filesystem::path path;
};

// Writes the bytes as the whole file, creating its folders.
inline void WriteBytes(const std::filesystem::path& path, const fixture::Bytes& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
