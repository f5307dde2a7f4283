/*
 * Defines the layer's shared state, constant-initialised so that it is ready before any dynamic
 * initialiser runs.
 */
#include "device/usb/USBDeviceSettings.h"

namespace VexaCore {

namespace {
constinit BridgeSequenceCounter g_usbDeviceSequence;
}

constinit std::atomic<bool> USBDeviceSettings::AllowDebugPrint{false};

BridgeSequenceCounter& USBDeviceSettings::BridgeSequence()
{
    return g_usbDeviceSequence;
}

} // namespace VexaCore
