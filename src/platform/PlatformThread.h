#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "VexaExport.h"

namespace VexaCore::Platform {

// Starts detached POSIX threads. The starter and the thread share a control block that records
// the thread's kernel id, so that its priority can be set after the start and so that nothing
// the thread touches belongs to the starter.
class VEXA_API PlatformThread
{
public:
    struct Control
    {
        std::atomic<int> tid{0};      // kernel thread id, recorded before the body runs
        std::atomic<bool> ended{false};
    };

    // Starts a detached thread that runs body; returns null (and writes the failure to stderr)
    // when the thread could not be started. Returns once the thread has recorded its id.
    static std::shared_ptr<Control> Start(std::function<void()> body);

    // Maps a Windows thread priority level to a nice value and applies it to the thread.
    // Raising priority needs privileges; a refusal is ignored.
    static void SetPriority(const Control* thread, int windowsLevel);
    static int NiceValueFor(int windowsLevel);

    static int CurrentThreadId();
    // Number of threads this process has started through Start (for tests).
    static long StartedCount();
};

// While alive, every PlatformThread::Start in the process fails as if pthread_create had
// refused (test seam).
class VEXA_API ScopedThreadStartFailure
{
public:
    ScopedThreadStartFailure();
    ~ScopedThreadStartFailure();
    ScopedThreadStartFailure(const ScopedThreadStartFailure&) = delete;
    ScopedThreadStartFailure& operator=(const ScopedThreadStartFailure&) = delete;
};

} // namespace VexaCore::Platform
