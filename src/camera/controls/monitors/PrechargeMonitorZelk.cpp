/*
 * Reads the pre-charge word with one camera command, run as a task under the I/O lock; every
 * failure handled here returns false with 0 as the output.
 */
#include "camera/controls/monitors/PrechargeMonitorZelk.h"

#include "camera/controls/OutValue.h"
#include "core/deferred/ICameraIO.h"
#include "core/deferred/Task1.h"
#include "device/fx2/ICommandDevice.h"

namespace VexaCore {

PrechargeMonitorZelk::PrechargeMonitorZelk(ICameraIO* io, ICommandDevice* commands)
    : io_(io), commands_(commands)
{}

bool PrechargeMonitorZelk::HasPrechargeMonitor()
{
    return true;
}

bool PrechargeMonitorZelk::GetPrecharge(int* value)
{
    // The task lives on the stack and carries the caller's pointer, so PerformTask must be done
    // with it before returning; its last argument is false here, but true for tasks made with new.
    Task1<PrechargeMonitorZelk, bool, int*> task(this, &PrechargeMonitorZelk::DoGetPrecharge,
                                                 value);
    // A task that did not run (no I/O lock) or threw answers false without having written.
    if (!ICameraIO::PerformTask(io_, &task, false)) {
        SetOut(value, 0);
        return false;
    }
    return true;
}

bool PrechargeMonitorZelk::DoGetPrecharge(int* value)
{
    // A local receives the word, so the caller's variable gets a reading only after the command
    // succeeded.
    int word = 0;
    if (commands_ == nullptr || !commands_->SendCommandReadWord(Command, &word, WaitMs)) {
        SetOut(value, 0);
        return false;
    }
    SetOut(value, word);
    return true;
}

}   // namespace VexaCore
