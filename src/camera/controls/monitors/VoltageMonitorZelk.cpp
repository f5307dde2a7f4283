#include "camera/controls/monitors/VoltageMonitorZelk.h"

#include "camera/controls/OutValue.h"
#include "core/deferred/ICameraIO.h"
#include "core/deferred/Task1.h"
#include "device/fx2/ICommandDevice.h"

namespace VexaCore {

VoltageMonitorZelk::VoltageMonitorZelk(ICameraIO* io, ICommandDevice* commands)
    : io_(io), commands_(commands)
{}

bool VoltageMonitorZelk::HasVoltageMonitor()
{
    return true;
}

bool VoltageMonitorZelk::GetVoltage(float* volts)
{
    Task1<VoltageMonitorZelk, bool, float*> task(this, &VoltageMonitorZelk::DoGetVoltage, volts);
    // A task that did not run (no I/O lock) or threw answers false without having written.
    if (!ICameraIO::PerformTask(io_, &task, false)) {
        SetOut(volts, 0.0f);
        return false;
    }
    return true;
}

bool VoltageMonitorZelk::DoGetVoltage(float* volts)
{
    int first = 0;
    int second = 0;
    // The first word is not the supply; it is read only to keep the camera's answer in step.
    if (commands_ == nullptr ||
        !commands_->SendCommandReadTwoWords(Command, &first, &second, WaitMs)) {
        SetOut(volts, 0.0f);
        return false;
    }
    SetOut(volts, static_cast<float>(static_cast<double>(second) / 4095.0 * FullScaleVolts));
    return true;
}

}   // namespace VexaCore
