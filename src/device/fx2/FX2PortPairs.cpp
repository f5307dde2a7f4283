/*
 * Keeps one 16-byte payload in which a port is neutral until Set gives it masks. Callers build it,
 * change the ports they need, then send it whole as levels or cut to its first 10 bytes as output
 * enables.
 */
#include "device/fx2/FX2PortPairs.h"

#include "device/usb/ILibUSBDevice.h"

namespace VexaCore {

namespace {
constexpr unsigned char kSetLevels = 1;
constexpr unsigned char kSetOutputEnables = 2;
constexpr int kTimeoutMs = 500;
} // namespace

FX2PortPairs::FX2PortPairs() : pairs_{}
{
    // The array starts as zeros, and a zero keep mask would clear the pins of every port the
    // caller leaves out.
    for (int port = 0; port < PortCount; ++port)
        Set(port, 0xFF, 0x00);
}

void FX2PortPairs::Set(int port, unsigned char keep, unsigned char set)
{
    if (port < 0 || port >= PortCount)
        return;
    pairs_[2 * port] = keep;
    pairs_[2 * port + 1] = set;
}

bool FX2PortPairs::SendLevels(ILibUSBDevice* device) const
{
    return device->BulkTransfer(kSetLevels, false, 0, 0, 0, pairs_, nullptr, sizeof pairs_, 0,
                                kTimeoutMs);
}

bool FX2PortPairs::SendOutputEnables(ILibUSBDevice* device) const
{
    return device->BulkTransfer(kSetOutputEnables, false, 0, 0, 0, pairs_, nullptr,
                                2 * PortCount, 0, kTimeoutMs);
}

} // namespace VexaCore
