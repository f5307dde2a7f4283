/*
 * Builds the convenience calls of a libusb device on its virtual transfer slots. The short bulk
 * forms only discard the byte count. A bridge command wraps the device in a pipe adapter, so the
 * shared exchange comes back through those short forms and from there into the device's own slots.
 */
#include "device/usb/ILibUSBDevice.h"

#include "device/usb/BridgeCommand.h"
#include "device/usb/VendorRequests.h"

namespace VexaCore {

namespace {

// Carries a bridge command over the device's own bulk slots.
class DevicePipe : public IBridgeCommandPipe
{
public:
    explicit DevicePipe(ILibUSBDevice& device) : device_(device) {}

    bool BulkWrite(uint8_t endpoint, unsigned char* data, int length, uint32_t timeout) override
    {
        return device_.BulkWrite(endpoint, data, length, timeout);
    }
    bool BulkRead(uint8_t endpoint, unsigned char* data, int length, uint32_t timeout) override
    {
        // Four arguments select the short form, which forwards to the virtual read that gathers
        // the whole length.
        return device_.BulkRead(endpoint, data, length, timeout);
    }

private:
    ILibUSBDevice& device_;
};

} // namespace

bool ILibUSBDevice::BulkTransfer(uint8_t endpoint, unsigned char* data, int length,
                                 uint32_t timeout)
{
    int transferred = 0;
    return BulkTransfer(endpoint, data, length, transferred, timeout);
}

bool ILibUSBDevice::BulkWrite(uint8_t endpoint, unsigned char* data, int length,
                              uint32_t timeout)
{
    int transferred = 0;
    return BulkWrite(endpoint, data, length, transferred, timeout);
}

bool ILibUSBDevice::BulkRead(uint8_t endpoint, unsigned char* data, int length,
                             uint32_t timeout)
{
    int transferred = 0;
    return BulkRead(endpoint, data, length, transferred, timeout);
}

bool ILibUSBDevice::ControlWrite(uint8_t request, uint16_t value, uint16_t index,
                                 unsigned char* data, uint16_t length)
{
    // Zero bytes moved is success, as for a request without data; only a negative libusb code
    // fails. The final 0 is the timeout, which libusb takes as unlimited.
    return ControlTransfer(VendorRequestOut, request, value, index, data, length, 0) >= 0;
}

bool ILibUSBDevice::BulkTransfer(uint8_t command, bool replyWanted, uint8_t subCode,
                                 uint16_t value, uint16_t value2, const unsigned char* out,
                                 unsigned char* in, uint32_t outLength, uint32_t inLength,
                                 int timeout)
{
    DevicePipe pipe(*this);
    // All devices of this layer draw from this counter, so one device can see gaps in its sequence
    // numbers.
    return BridgeCommand::Send(pipe, BridgeSequenceCounter::App(), command, replyWanted,
                               subCode, value, value2, out, in, outLength, inLength, timeout);
}

} // namespace VexaCore
