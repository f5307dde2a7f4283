/*
 * Drives the FX2 port pins over USB, either a whole port or a single pin at a time. Pins are
 * numbered through the ports, eight to each, and writes are expressed as keep-and-set pairs that
 * FX2PortPairs sends. Arguments are checked before any transfer, so an invalid port or pin just
 * returns false.
 */
#include "device/fx2/FX2Device.h"

#include "device/fx2/FX2PortPairs.h"
#include "device/fx2/II2CDevice.h"
#include "device/fx2/IParDevice.h"
#include "device/usb/ILibUSBDevice.h"

namespace VexaCore {

namespace {
constexpr unsigned char kReadPorts = 3;
constexpr int kTimeoutMs = 500;
constexpr int kPins = 8 * FX2PortPairs::PortCount;

bool ValidPort(unsigned char port)
{
    return port < FX2PortPairs::PortCount;
}

bool ValidBit(int bit)
{
    return bit >= 0 && bit < kPins;
}

// The pairs that set a whole port to value.
FX2PortPairs WholePort(unsigned char port, unsigned char value)
{
    FX2PortPairs pairs;
    // A keep mask of 0x00 preserves no old pin, so value decides all eight.
    pairs.Set(port, 0x00, value);
    return pairs;
}

// The pair that changes exactly one pin: keep all others, set it or clear it.
FX2PortPairs OnePin(int bit, bool set)
{
    FX2PortPairs pairs;
    // Bit 10 is pin 2 of port 1: mask 0x04, keep mask 0xFB.
    const auto mask = static_cast<unsigned char>(1 << bit % 8);
    pairs.Set(bit / 8, static_cast<unsigned char>(~mask), set ? mask : 0);
    return pairs;
}
} // namespace

FX2Device::FX2Device(ILibUSBDevice* device, II2CDevice* i2c, IParDevice* par)
    : device_(device), i2c_(i2c), par_(par)
{
}

bool FX2Device::SetPortDirection(unsigned char port, unsigned char outputEnables)
{
    return ValidPort(port) && WholePort(port, outputEnables).SendOutputEnables(device_);
}

bool FX2Device::SetPort(unsigned char port, unsigned char levels)
{
    return ValidPort(port) && WholePort(port, levels).SendLevels(device_);
}

bool FX2Device::SetTimeout(unsigned short ms)
{
    // If the I2C device refuses, the parallel bus keeps its old timeout.
    if (!i2c_->SetTimeout(ms))
        return false;
    return par_->SetTimeout(ms);
}

bool FX2Device::SetBitDirection(int bit, int output)
{
    // Zero and negative values both clear the pin's output enable.
    return ValidBit(bit) && OnePin(bit, output > 0).SendOutputEnables(device_);
}

bool FX2Device::SetBit(int bit, bool on)
{
    return ValidBit(bit) && OnePin(bit, on).SendLevels(device_);
}

bool FX2Device::GetBit(int bit, bool* level)
{
    if (!ValidBit(bit) || level == nullptr)
        return false;
    // One transfer reads all ports and the wanted pin is picked out afterwards: bit 10 is
    // inputs[1] shifted right by 2. A failed transfer sets level to false, while invalid arguments
    // leave it untouched.
    unsigned char inputs[FX2PortPairs::PortCount] = {};
    const bool ok = device_->BulkTransfer(kReadPorts, false, 0, 0, 0, nullptr, inputs, 0,
                                          sizeof inputs, kTimeoutMs);
    *level = ok && (inputs[bit / 8] >> (bit % 8) & 1) != 0;
    return ok;
}

} // namespace VexaCore
