#pragma once

#include <functional>
#include <memory>

#include "VexaExport.h"
#include "platform/PlatformThread.h"

namespace VexaCore {

// Starts one detached worker thread. The thread is never joined: its owner learns that it has
// ended from a stopped flag the thread sets itself (see VexaWorker). A member by value of each
// worker; the running flag is touched only by the owner's Start and Stop.
class VEXA_API VexaThread
{
public:
    VexaThread() = default;
    VexaThread(const VexaThread&) = delete;
    VexaThread& operator=(const VexaThread&) = delete;

    // When not running: starts function(argument) on a new thread and sets the running flag.
    // A start that fails leaves the flag false (and is written to stderr), so a later Start
    // tries again. When already running: nothing.
    void Start(void (*function)(void*), void* argument);
    // The same for a function with an exit code (which nobody reads).
    void StartEx(unsigned (*function)(void*), void* argument);
    // The same for any callable (the worker helper's entry).
    void StartBody(std::function<void()> body);

    // Clears the running flag and nothing else: it neither wakes nor waits for the thread.
    void Stop();

    // Sets the scheduling priority of the started thread from a Windows priority level
    // (idle -15, lowest -2, below normal -1, normal 0, above normal 1, highest 2, time critical 15).
    void SetPriority(int priority);

    bool IsRunning() const { return running_; }
    // Kernel id of the last started thread, 0 before any start.
    int ThreadId() const;

private:
    bool running_ = false;
    std::shared_ptr<Platform::PlatformThread::Control> handle_;
};

} // namespace VexaCore
