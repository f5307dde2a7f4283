#pragma once

#include "VexaExport.h"
#include "device/fx3/IFX3ErrorReport.h"

namespace VexaCore {

// The bridge firmware's error counters. Print reads them from the bridge and logs them; the
// records keep the values of the last Print. Owned by its FX3 device.
class VEXA_API IFX3ErrorReports
{
public:
    virtual void Print() = 0;
    virtual int NmrReport() const = 0;
    // The record at index (0 to NmrReport() - 1), or null outside that range.
    virtual const IFX3ErrorReport* GetReport(int index) const = 0;

protected:
    ~IFX3ErrorReports() = default;
};

} // namespace VexaCore
