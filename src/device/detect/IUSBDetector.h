#pragma once

#include "VexaExport.h"

namespace VexaCore {

// The USB change detector: a count that moves whenever a device arrives or leaves. Listers and
// device managers compare it with the count of their last listing and list again only when it
// moved. Lock/Unlock take a process-wide mutex that external filter-wheel scans hold while they
// walk the device lists; a change that arrives meanwhile is counted after Unlock.
class VEXA_API IUSBDetector
{
public:
    virtual ~IUSBDetector() = default;
    virtual void Shutdown() = 0;
    virtual int ChangeCount() = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;

    // False when the count equals *last; otherwise stores the count in *last and answers true.
    bool NeedsUpdate(int* last);
};

} // namespace VexaCore
