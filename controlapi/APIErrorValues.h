// The two error values of the control API: an API context keeps one pair
// for itself and its endpoints, and the process keeps a copy of the most
// recent recording of any context, which the error exports report for a
// null handle. Written without a lock: the last writer wins.
#pragma once

#include <atomic>
#include <cstdint>

struct APIErrorValues {
    std::atomic<int32_t> lastError{0};
    std::atomic<int32_t> windowsError{0};

    int32_t LastError() const { return lastError.load(std::memory_order_relaxed); }
    int32_t WindowsError() const { return windowsError.load(std::memory_order_relaxed); }
    void SetLastError(int32_t code) { lastError.store(code, std::memory_order_relaxed); }
    void SetWindowsError(int32_t code) { windowsError.store(code, std::memory_order_relaxed); }
};

extern constinit APIErrorValues g_processErrors;

// An export that ran out of memory: -256 with ERROR_NOT_ENOUGH_MEMORY, in the
// values of the context that met it (when there is one) and in the process's.
// Allocates and traces nothing, for it runs where allocation just failed.
void RecordOutOfMemory(APIErrorValues* context) noexcept;
