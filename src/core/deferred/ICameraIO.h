#pragma once

#include "VexaExport.h"
#include "core/deferred/IAction.h"
#include "core/deferred/ITask.h"

namespace VexaCore {

// A camera's I/O lock, as every part of the camera receives it, and the executors through which
// the parts run their device exchanges. The camera owns the lock (a VexaLock member) and is never
// deleted through this interface. The lock is recursive: an exchange may run another exchange of
// the same camera on the same thread.
//
// Each executor holds the lock around one call and turns any C++ exception out of it into an
// error report and a default result, so that a failing exchange never takes a caller's thread
// down. A null io, action or task runs nothing, takes no lock and answers the default; an action
// or task handed over for deletion is deleted all the same.
class VEXA_API ICameraIO
{
public:
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual bool TryLock() = 0;

    // Lock, invoke, delete the action when asked (also after an exception, still under the
    // lock), unlock. An exception is reported as "Perform Action".
    static void PerformAction(ICameraIO* io, IAction* action, bool deleteAfter);

    // The same for tasks; an exception is reported as "Perform Task" and the result is false or 0.
    static bool PerformTask(ICameraIO* io, ITask<bool>* task, bool deleteAfter);
    static int PerformTask(ICameraIO* io, ITask<int>* task, bool deleteAfter);
    // Its one user keeps its task, so this one never deletes; 0.0f after an exception.
    static float PerformTask(ICameraIO* io, ITask<float>* task);

    // Runs the action only if the lock comes free within budgetMs, trying again after each 1 ms
    // sleep, so that a polled refresh gives way while the camera is busy instead of blocking.
    // False when the budget ran out (the action did not run); true once the lock was obtained,
    // also when the action threw (reported as "Perform Action - Time Out"). Never deletes: its
    // callers keep their actions for the next refresh.
    static bool TryPerformAction(ICameraIO* io, IAction* action, int budgetMs);

protected:
    ~ICameraIO() = default;
};

} // namespace VexaCore
