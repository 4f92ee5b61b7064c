// How control calls keep out of the way of a real-time path without a lock.
// The path raises its busy flag and then reads its stop request; a control
// call raises the stop request and then reads the busy flag. With
// sequentially consistent order on both sides at most one of them passes.
#pragma once

#include <atomic>
#include <cstdint>

struct RealTimePathFlags {
    std::atomic<uint8_t> busy;
    std::atomic<uint8_t> stopRequest;
};

// Real-time side: true when the block may do its work. LeavePath must follow
// either way.
inline bool EnterPath(RealTimePathFlags& path)
{
    path.busy.store(1, std::memory_order_seq_cst);
    return path.stopRequest.load(std::memory_order_seq_cst) == 0;
}

inline void LeavePath(RealTimePathFlags& path)
{
    path.busy.store(0, std::memory_order_seq_cst);
}

// Control side. The spin lasts at most one block of the path, so it neither
// sleeps nor yields nor gives up.
inline void WaitWhileBusy(const RealTimePathFlags& path)
{
    while (path.busy.load(std::memory_order_seq_cst) != 0) {
    }
}

// Raises a flag that the path reads at block start, then waits out the block
// that may have started before the path saw it.
inline void RaiseAndWait(std::atomic<uint8_t>& flag, const RealTimePathFlags& path)
{
    flag.store(1, std::memory_order_seq_cst);
    WaitWhileBusy(path);
}

inline void HoldPath(RealTimePathFlags& path)
{
    RaiseAndWait(path.stopRequest, path);
}

inline void ReleasePath(RealTimePathFlags& path)
{
    path.stopRequest.store(0, std::memory_order_seq_cst);
}

// Holds one path off for the scope.
class CHeldPath {
public:
    explicit CHeldPath(RealTimePathFlags& path_) : path(path_) { HoldPath(path); }
    ~CHeldPath() { ReleasePath(path); }

    CHeldPath(const CHeldPath&) = delete;
    CHeldPath& operator=(const CHeldPath&) = delete;

private:
    RealTimePathFlags& path;
};

// Holds both paths off for the scope: the record path first, then the
// process path.
class CHeldPaths {
public:
    CHeldPaths(RealTimePathFlags& record_, RealTimePathFlags& process_) : record(record_), process(process_)
    {
        HoldPath(record);
        HoldPath(process);
    }
    ~CHeldPaths()
    {
        ReleasePath(record);
        ReleasePath(process);
    }

    CHeldPaths(const CHeldPaths&) = delete;
    CHeldPaths& operator=(const CHeldPaths&) = delete;

private:
    RealTimePathFlags& record;
    RealTimePathFlags& process;
};
