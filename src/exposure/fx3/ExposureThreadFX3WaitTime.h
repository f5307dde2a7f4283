#pragma once

#include "VexaExport.h"
#include "core/events/IDisposable.h"

namespace VexaCore {

class ThreadTrigger;

// The exposure wait of an FX3 camera's exposure thread: Wait blocks on the thread's wake-up
// trigger for the exposure time (as the model times it), so a cancel or a shut-down ends it
// early; false tells the thread to skip the download. TimeoutMs gives the limit Wait would use
// (negative: no limit) and false in ok when Wait would answer false without waiting, so that
// the policy can be checked without waiting (for tests).
//
// The camera owns its policy and deletes it through IDisposable after its exposure thread has
// stopped. Wait runs on the exposure thread.
class VEXA_API ExposureThreadFX3WaitTime : public IDisposable
{
public:
    virtual bool Wait(int ms, ThreadTrigger* event) = 0;
    virtual int TimeoutMs(int ms, bool& ok) = 0;
};

// The host-timed policies: Wait waits on the trigger up to TimeoutMs and answers true.
class VEXA_API ExposureThreadFX3WaitTimePCTriggered : public ExposureThreadFX3WaitTime
{
public:
    bool Wait(int ms, ThreadTrigger* event) override;
    // ms itself; a negative ms waits without limit.
    int TimeoutMs(int ms, bool& ok) override;

protected:
    // ms + extra, saturated; a negative ms, or a negative result, gives no limit (-1).
    static int Extended(int ms, int extra);
};

}   // namespace VexaCore
