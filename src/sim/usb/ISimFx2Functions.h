#pragma once

#include "sim/usb/SimFx2Answer.h"
#include "sim/usb/SimUsbTypes.h"

namespace VexaSim {

struct SimBridgeCommand;

// The functions of the bridge firmware behind its command endpoints: the bridge personality
// decodes each command written to 0x04 and asks Execute for its answer, and hands the
// parallel-bus endpoints 0x02 (WriteData) and 0x88 (ReadData) straight through. Called without
// the bridge's lock held; an implementation guards its own state.
class ISimFx2Functions
{
public:
    virtual ~ISimFx2Functions() = default;

    // highSpeed: the device reports USB 2.0 (bcdUSB 0x0200).
    virtual SimFx2Answer Execute(const SimBridgeCommand& command, bool highSpeed) = 0;
    virtual SimBulkResult WriteData(SimBulkRequest& request) = 0;
    virtual SimBulkResult ReadData(SimBulkRequest& request) = 0;
};

} // namespace VexaSim
