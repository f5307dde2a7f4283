#pragma once

#include <array>
#include <deque>
#include <mutex>

#include "platform/SharedMemoryFunctions.h"

namespace VexaTest {

// The calls of the shared-memory function table, for ScriptedSharedMemory.
enum class ShmCall
{
    Open,
    Unlink,
    Truncate,
    Fallocate,
    Stat,
    Chmod,
    Map,
    Unmap,
    Close,
};

// A shared-memory function table that passes every call to the C library unless the test
// scripted a failure for it: FailNext(call, error, k) makes the next k calls of that kind fail
// with error (errno set, or answered, as the call does) without reaching the C library. Counts
// every call. The table holds plain function pointers, so the script is process-wide: one
// ScriptedSharedMemory at a time, installed for its lifetime. Thread-safe.
class ScriptedSharedMemory
{
public:
    ScriptedSharedMemory();
    ~ScriptedSharedMemory();
    ScriptedSharedMemory(const ScriptedSharedMemory&) = delete;
    ScriptedSharedMemory& operator=(const ScriptedSharedMemory&) = delete;

    // The table to hand to the buffer or layer under test (valid while this lives).
    const VexaCore::Platform::SharedMemoryFunctions& Table() const { return table_; }

    void FailNext(ShmCall call, int error, int times = 1);
    // Calls of that kind so far (failed ones included).
    int Calls(ShmCall call) const;

    // For the table's entries: the scripted error of the next call of that kind, or 0 to pass.
    static int Take(ShmCall call);

private:
    static constexpr int Kinds = static_cast<int>(ShmCall::Close) + 1;

    VexaCore::Platform::SharedMemoryFunctions table_;
    mutable std::mutex mutex_;
    std::array<std::deque<int>, Kinds> failures_;
    std::array<int, Kinds> calls_{};
};

}   // namespace VexaTest
