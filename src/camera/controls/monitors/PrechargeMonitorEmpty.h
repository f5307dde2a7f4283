#pragma once

#include "VexaExport.h"
#include "camera/controls/monitors/IPrechargeMonitor.h"

namespace VexaCore {

// The pre-charge monitor of a camera without one: no monitor, and a read answers false without
// writing.
//
// App is the process-wide instance, constant-initialised and never deleted; it is the library's
// own (not exported). Factories may also hand out owned instances.
class VEXA_API PrechargeMonitorEmpty : public IPrechargeMonitor
{
public:
    constexpr PrechargeMonitorEmpty() = default;

    bool HasPrechargeMonitor() override;
    bool GetPrecharge(int* value) override;

    VEXA_INTERNAL static PrechargeMonitorEmpty App;
};

}   // namespace VexaCore
