// Folders and files that exist for one test: presets placed where the store
// looks for them.
#pragma once

#include "tests/store/fixtures/WriteBytes.h"
#include "tests/support/ChildProcess.h"

#include <filesystem>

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
