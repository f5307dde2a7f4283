/*
 * A null object: both answers are constant false, and the output pointer is never touched.
 */
#include "camera/controls/monitors/PrechargeMonitorEmpty.h"

namespace VexaCore {

constinit PrechargeMonitorEmpty PrechargeMonitorEmpty::App;

bool PrechargeMonitorEmpty::HasPrechargeMonitor()
{
    return false;
}

bool PrechargeMonitorEmpty::GetPrecharge(int*)
{
    return false;
}

}   // namespace VexaCore
