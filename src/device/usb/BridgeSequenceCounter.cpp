/*
 * Holds the one process-wide counter from which the libusb device layer numbers its bridge
 * commands.
 */
#include "device/usb/BridgeSequenceCounter.h"

namespace VexaCore {

namespace {
constinit BridgeSequenceCounter g_libUSBDeviceSequence;
}

BridgeSequenceCounter& BridgeSequenceCounter::App()
{
    return g_libUSBDeviceSequence;
}

} // namespace VexaCore
