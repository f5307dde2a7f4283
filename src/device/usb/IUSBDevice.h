#pragma once

#include <cstdint>

#include "VexaExport.h"

namespace VexaCore {

// One opened USB device of the exported USB device layer, for hosts that drive the maker's
// devices themselves. Every operation that reaches the device runs under the device's own
// lock and fails once the device is shut down, so a host thread that still holds the pointer
// gets false instead of a dead handle. The manager that made the device owns it; nobody
// deletes it through this interface.
class VEXA_API IUSBDevice
{
public:
    virtual int PID() = 0;
    virtual int VID() = 0;
    virtual const char* Name() = 0;
    virtual int DeviceID() = 0;
    // True exactly when the device reports USB release 0x0200.
    virtual bool IsUSB2() = 0;
    virtual bool ClaimInterface(int interfaceNumber) = 0;
    virtual bool SetConfiguration(int configuration) = 0;
    virtual bool SetAltInterface(int interfaceNumber, int alternateSetting) = 0;
    // libusb's result goes to result (left as it was when no transfer was made); true when it
    // is not negative.
    virtual bool ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value,
                                 uint16_t index, unsigned char* data, uint16_t length, int& result,
                                 uint32_t timeout) = 0;
    // One libusb transfer; the bytes moved in moved.
    virtual bool BulkTransfer(uint8_t endpoint, unsigned char* data, int length, int& moved,
                              uint32_t timeout) = 0;
    // One transfer.
    virtual bool BulkWrite(uint8_t endpoint, unsigned char* data, int length, int& moved,
                           uint32_t timeout) = 0;
    // True only when exactly length bytes arrived; split into transfers of at most
    // BulkReadLimit::Get() bytes, and a short transfer ends it.
    virtual bool BulkRead(uint8_t endpoint, unsigned char* data, int length, int& moved,
                          uint32_t timeout) = 0;

    bool ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                         unsigned char* data, uint16_t length, uint32_t timeout);
    // A vendor request from host to device, without a time limit.
    bool ControlWrite(uint8_t request, uint16_t value, uint16_t index, unsigned char* data,
                      uint16_t length);
    bool BulkTransfer(uint8_t endpoint, unsigned char* data, int length, uint32_t timeout);
    bool BulkWrite(uint8_t endpoint, unsigned char* data, int length, uint32_t timeout);
    bool BulkRead(uint8_t endpoint, unsigned char* data, int length, uint32_t timeout);

    // The bridge command over BulkWrite and BulkRead, numbered by this layer's own counter
    // (USBDeviceSettings::BridgeSequence()).
    bool BulkTransfer(uint8_t command, bool replyWanted, uint8_t subCode, uint16_t value,
                      uint16_t value2, const unsigned char* out, unsigned char* in,
                      uint32_t outLength, uint32_t inLength, int timeout);

protected:
    ~IUSBDevice() = default;
};

} // namespace VexaCore
