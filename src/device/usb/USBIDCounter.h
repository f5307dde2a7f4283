#pragma once

#include <atomic>

#include "VexaExport.h"
#include "device/usb/IUSBIDCounter.h"

namespace VexaCore {

// Ids 1, 2, 3, ...: never given out twice by one counter.
class VEXA_API USBIDCounter : public IUSBIDCounter
{
public:
    USBIDCounter() = default;
    virtual ~USBIDCounter() = default;

    int GetNextID() override;

private:
    std::atomic<int> last_{0};
};

} // namespace VexaCore
