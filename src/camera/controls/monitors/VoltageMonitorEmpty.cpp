/*
 * Lets callers ask about a voltage without a special case for cameras that have no monitor.
 */
#include "camera/controls/monitors/VoltageMonitorEmpty.h"

namespace VexaCore {

constinit VoltageMonitorEmpty VoltageMonitorEmpty::App;

bool VoltageMonitorEmpty::HasVoltageMonitor()
{
    return false;
}

bool VoltageMonitorEmpty::GetVoltage(float*)
{
    return false;
}

}   // namespace VexaCore
