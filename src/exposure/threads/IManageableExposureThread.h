#pragma once

#include "VexaExport.h"
#include "exposure/threads/IExposureThread.h"

namespace VexaCore {

// The exposure thread as its camera owns it. The camera builds the thread in its constructor,
// calls Start when it is ready, Shutdown and WaitForShutdown before deleting it, and deletes it
// through IDisposable (every exposure thread object also derives from it).
class VEXA_API IManageableExposureThread : public IExposureThread
{
public:
    virtual void Start() = 0;
    // Asks the thread to end; with wait, WaitForShutdown.
    virtual void Shutdown(bool wait) = 0;
    // Waits a bounded time for the thread to end.
    virtual void WaitForShutdown() = 0;
};

}   // namespace VexaCore
