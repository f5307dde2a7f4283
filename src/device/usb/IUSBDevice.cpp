/*
 * Gives the exported USB device its shorter calls by forwarding to the virtual operations, which
 * do the actual I/O. The short control and bulk forms drop the count or result and pass on only
 * success. Bridge commands go through a stack-held adapter that leads the shared exchange back
 * into the short bulk forms.
 */
#include "device/usb/IUSBDevice.h"

#include "device/usb/BridgeCommand.h"
#include "device/usb/USBDeviceSettings.h"

namespace VexaCore {

namespace {

// Carries a bridge command over the device's own bulk slots.
class DevicePipe : public IBridgeCommandPipe
{
public:
    // Borrows the device, so the pipe must not outlive it.
    explicit DevicePipe(IUSBDevice& device) : device_(device) {}

    bool BulkWrite(uint8_t endpoint, unsigned char* data, int length, uint32_t timeout) override
    {
        return device_.BulkWrite(endpoint, data, length, timeout);
    }
    bool BulkRead(uint8_t endpoint, unsigned char* data, int length, uint32_t timeout) override
    {
        return device_.BulkRead(endpoint, data, length, timeout);
    }

private:
    IUSBDevice& device_;
};

// Vendor request, host to device.
constexpr uint8_t VendorHostToDevice = 0x40;

} // namespace

bool IUSBDevice::ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value,
                                 uint16_t index, unsigned char* data, uint16_t length,
                                 uint32_t timeout)
{
    // Starts at 0 because the virtual form leaves it untouched when no transfer was made; the
    // value is dropped either way.
    int result = 0;
    return ControlTransfer(requestType, request, value, index, data, length, result, timeout);
}

bool IUSBDevice::ControlWrite(uint8_t request, uint16_t value, uint16_t index, unsigned char* data,
                              uint16_t length)
{
    // Seven arguments select the form without a result, so the last 0 is the timeout and not a
    // result.
    return ControlTransfer(VendorHostToDevice, request, value, index, data, length, 0);
}

bool IUSBDevice::BulkTransfer(uint8_t endpoint, unsigned char* data, int length, uint32_t timeout)
{
    int moved = 0;
    return BulkTransfer(endpoint, data, length, moved, timeout);
}

bool IUSBDevice::BulkWrite(uint8_t endpoint, unsigned char* data, int length, uint32_t timeout)
{
    int moved = 0;
    return BulkWrite(endpoint, data, length, moved, timeout);
}

bool IUSBDevice::BulkRead(uint8_t endpoint, unsigned char* data, int length, uint32_t timeout)
{
    int moved = 0;
    return BulkRead(endpoint, data, length, moved, timeout);
}

bool IUSBDevice::BulkTransfer(uint8_t command, bool replyWanted, uint8_t subCode, uint16_t value,
                              uint16_t value2, const unsigned char* out, unsigned char* in,
                              uint32_t outLength, uint32_t inLength, int timeout)
{
    DevicePipe pipe(*this);
    // Numbers come from this layer's counter, independent of BridgeSequenceCounter::App(). No lock
    // is held here across the exchange, so callers sharing a device must keep a command and its
    // reply together.
    return BridgeCommand::Send(pipe, USBDeviceSettings::BridgeSequence(), command, replyWanted,
                               subCode, value, value2, out, in, outLength, inLength, timeout);
}

} // namespace VexaCore
