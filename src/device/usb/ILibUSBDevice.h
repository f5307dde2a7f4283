#pragma once

#include <cstdint>

#include <libusb.h>

#include "VexaExport.h"
#include "device/usb/VexaUSBDeviceType.h"

namespace VexaCore {

// One USB device reached through libusb, as cameras, protocol devices, firmware loaders, the
// device registry and the test bench see it. They borrow it; its lister owns it and never
// deletes it through this interface.
//
// The device has no lock: transfers are serialised per handle by the libusb layer, so each
// write and each read is whole, but keeping a command and its reply together is the callers'
// duty.
class VEXA_API ILibUSBDevice
{
public:
    // Closes the device and gives up the reference it held.
    virtual void Shutdown() = 0;
    virtual bool IsOpen() = 0;
    virtual bool Open() = 0;
    virtual bool Close() = 0;
    virtual bool SetConfiguration(int configuration) = 0;
    virtual bool ClaimInterface(int interfaceNumber) = 0;
    virtual bool ReleaseInterface(int interfaceNumber) = 0;
    virtual bool SetInterfaceAltSetting(int interfaceNumber, int alternateSetting) = 0;
    // libusb's result: bytes moved or a negative libusb error.
    virtual int ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value,
                                uint16_t index, unsigned char* data, uint16_t length,
                                uint32_t timeout) = 0;
    // One libusb transfer.
    virtual bool BulkTransfer(uint8_t endpoint, unsigned char* data, int length,
                              int& transferred, uint32_t timeout) = 0;
    // One libusb transfer; a short write succeeds when libusb reports success.
    virtual bool BulkWrite(uint8_t endpoint, unsigned char* data, int length, int& transferred,
                           uint32_t timeout) = 0;
    // As many transfers as it takes for length bytes; on failure transferred counts the bytes
    // that did arrive.
    virtual bool BulkRead(uint8_t endpoint, unsigned char* data, int length, int& transferred,
                          uint32_t timeout) = 0;
    // Same device: the other is not null and wraps the same libusb_device.
    virtual bool IsTheSameAs(ILibUSBDevice* other) = 0;
    virtual int VID() = 0;
    virtual int PID() = 0;
    // The model's display name from the USB model table.
    virtual const char* Name() = 0;
    virtual VexaUSBDeviceType Type() = 0;
    virtual libusb_device* RawDevice() = 0;
    // True exactly when the device reports USB release 0x0200.
    virtual bool IsUSB2() = 0;
    // The descriptor's serial-number string index, not a serial text.
    virtual uint16_t SerialNumber() = 0;

    // The three bulk forms without a byte count.
    bool BulkTransfer(uint8_t endpoint, unsigned char* data, int length, uint32_t timeout);
    bool BulkWrite(uint8_t endpoint, unsigned char* data, int length, uint32_t timeout);
    bool BulkRead(uint8_t endpoint, unsigned char* data, int length, uint32_t timeout);

    // A vendor request from host to device, without a time limit; true unless libusb failed.
    bool ControlWrite(uint8_t request, uint16_t value, uint16_t index, unsigned char* data,
                      uint16_t length);

    // The bridge command: header and payload to endpoint 0x04, then, when an answer or a reply
    // is wanted, in-length + 4 bytes from 0x86, of which the in-length answer bytes go to in.
    bool BulkTransfer(uint8_t command, bool replyWanted, uint8_t subCode, uint16_t value,
                      uint16_t value2, const unsigned char* out, unsigned char* in,
                      uint32_t outLength, uint32_t inLength, int timeout);

protected:
    ~ILibUSBDevice() = default;
};

} // namespace VexaCore
