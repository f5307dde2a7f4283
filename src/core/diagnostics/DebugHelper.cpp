#include "core/diagnostics/DebugHelper.h"

#include "core/diagnostics/VexaDebugEmpty.h"
#include "core/threading/VexaWorker.h"

namespace VexaCore {

constinit VexaDebugEmpty VexaDebugEmpty::App;
constinit std::atomic<const IVexaDebug*> DebugHelper::app{&VexaDebugEmpty::App};

namespace {

// An owner that waits for its worker thread beyond any bound says so once a second, through
// whatever sink is current when it reports.
void ReportWorkerWait(const char* label, int secondsWaited)
{
    DebugHelper::App()->WriteLine("%s: waiting for the worker thread to end (%d s)", label,
                                  secondsWaited);
}

// The worker's hook pointer is constant-initialised, so installing it from here at load is safe
// whatever order the library's files are initialised in.
[[maybe_unused]] const bool g_workerWaitReported = (VexaWorker::SetWaitLogHook(&ReportWorkerWait), true);

} // namespace

void VexaDebugEmpty::Write(const char*, ...) const
{
}

void VexaDebugEmpty::WriteLine(const char*, ...) const
{
}

void DebugHelper::Set(IVexaDebug* sink)
{
    app.store(sink == nullptr ? static_cast<const IVexaDebug*>(&VexaDebugEmpty::App) : sink,
              std::memory_order_release);
}

} // namespace VexaCore
