#pragma once

#include "VexaExport.h"
#include "camera/controls/monitors/IVoltageMonitor.h"

namespace VexaCore {

// The voltage monitor of a camera without one: no monitor, and a read answers false without
// writing.
//
// App is the process-wide instance, constant-initialised and never deleted; it is the library's
// own (not exported). Factories may also hand out owned instances.
class VEXA_API VoltageMonitorEmpty : public IVoltageMonitor
{
public:
    constexpr VoltageMonitorEmpty() = default;

    bool HasVoltageMonitor() override;
    bool GetVoltage(float* volts) override;

    VEXA_INTERNAL static VoltageMonitorEmpty App;
};

}   // namespace VexaCore
