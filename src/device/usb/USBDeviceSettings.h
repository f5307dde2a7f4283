#pragma once

#include <atomic>

#include "VexaExport.h"
#include "device/usb/BridgeSequenceCounter.h"

namespace VexaCore {

// Process-wide state of the exported USB device layer.
class VEXA_API USBDeviceSettings
{
public:
    // Logs each failed bulk transfer of the layer ("BulkTransferError: %d %d"); off at load.
    static std::atomic<bool> AllowDebugPrint;

    // Numbers the layer's bridge commands: 0 at load, apart from the camera stack's counter.
    static BridgeSequenceCounter& BridgeSequence();
};

} // namespace VexaCore
