#include "core/deferred/ICameraIO.h"

#include <cstdint>

#include "core/diagnostics/ErrorReporter.h"
#include "core/threading/ScopedLock.h"
#include "core/threading/ThreadSleeper.h"
#include "platform/PlatformClock.h"

namespace VexaCore {

namespace {

// Calls once; any C++ exception becomes a report under label and R's zero.
template <class R, class Call>
R InvokeReporting(Call* call, const char* label)
{
    try {
        return call->Invoke();
    } catch (...) {
        ErrorReporter::App.WriteError(label);
        return R();
    }
}

// Deletes a call when asked, at the end of the scope it guards.
template <class Call>
class DeleteWhenAsked
{
public:
    DeleteWhenAsked(Call* call, bool deleteAfter) : call_(deleteAfter ? call : nullptr) {}
    ~DeleteWhenAsked() { delete call_; }
    DeleteWhenAsked(const DeleteWhenAsked&) = delete;
    DeleteWhenAsked& operator=(const DeleteWhenAsked&) = delete;

private:
    Call* call_;
};

// Lock, invoke, delete when asked, unlock: the deletion, too, happens while the camera is still
// held (the guards end in reverse order of declaration).
template <class R, class Call>
R RunLocked(ICameraIO* io, Call* call, bool deleteAfter, const char* label)
{
    if (io == nullptr || call == nullptr) {
        if (deleteAfter)
            delete call;   // handed over all the same
        return R();
    }
    ScopedLock<ICameraIO> hold(*io);
    DeleteWhenAsked<Call> done(call, deleteAfter);
    return InvokeReporting<R>(call, label);
}

} // namespace

void ICameraIO::PerformAction(ICameraIO* io, IAction* action, bool deleteAfter)
{
    RunLocked<void>(io, action, deleteAfter, "Perform Action");
}

bool ICameraIO::PerformTask(ICameraIO* io, ITask<bool>* task, bool deleteAfter)
{
    return RunLocked<bool>(io, task, deleteAfter, "Perform Task");
}

int ICameraIO::PerformTask(ICameraIO* io, ITask<int>* task, bool deleteAfter)
{
    return RunLocked<int>(io, task, deleteAfter, "Perform Task");
}

float ICameraIO::PerformTask(ICameraIO* io, ITask<float>* task)
{
    return RunLocked<float>(io, task, false, "Perform Task");
}

bool ICameraIO::TryPerformAction(ICameraIO* io, IAction* action, int budgetMs)
{
    if (io == nullptr || action == nullptr)
        return false;
    const int64_t frequency = Platform::PlatformClock::PerformanceFrequency();
    const int64_t start = Platform::PlatformClock::PerformanceCounter();
    while (!io->TryLock()) {
        const int64_t now = Platform::PlatformClock::PerformanceCounter();
        // Whole milliseconds, truncated; the budget is exceeded only when strictly greater.
        const int elapsedMs = static_cast<int>(static_cast<double>(now - start) * 1000.0 /
                                               static_cast<double>(frequency));
        if (elapsedMs > budgetMs)
            return false;
        ThreadSleeper::SleepMS(1);
    }
    InvokeReporting<void>(action, "Perform Action - Time Out");
    io->Unlock();
    return true;
}

} // namespace VexaCore
