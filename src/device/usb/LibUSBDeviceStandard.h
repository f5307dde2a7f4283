#pragma once

#include "VexaExport.h"
#include "device/usb/ILibUSB.h"
#include "device/usb/ILibUSBDevice.h"

namespace VexaCore {

// An ILibUSBDevice over ILibUSB. The libusb lister makes one per allowed device and owns it.
// Borrows the ILibUSB; holds one reference on the libusb_device from construction until
// Shutdown (or destruction), and the handle while open. Operations on a closed device make no
// libusb call.
class VEXA_API LibUSBDeviceStandard : public ILibUSBDevice
{
public:
    // name is the model's display name (at most 99 characters are kept).
    LibUSBDeviceStandard(ILibUSB* usb, libusb_device* device, libusb_device_descriptor descriptor,
                         const char* name, VexaUSBDeviceType type);
    ~LibUSBDeviceStandard();
    LibUSBDeviceStandard(const LibUSBDeviceStandard&) = delete;
    LibUSBDeviceStandard& operator=(const LibUSBDeviceStandard&) = delete;

    using ILibUSBDevice::BulkRead;
    using ILibUSBDevice::BulkTransfer;
    using ILibUSBDevice::BulkWrite;

    void Shutdown() override;
    bool IsOpen() override;
    bool Open() override;
    bool Close() override;
    bool SetConfiguration(int configuration) override;
    bool ClaimInterface(int interfaceNumber) override;
    bool ReleaseInterface(int interfaceNumber) override;
    bool SetInterfaceAltSetting(int interfaceNumber, int alternateSetting) override;
    int ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        unsigned char* data, uint16_t length, uint32_t timeout) override;
    bool BulkTransfer(uint8_t endpoint, unsigned char* data, int length, int& transferred,
                      uint32_t timeout) override;
    bool BulkWrite(uint8_t endpoint, unsigned char* data, int length, int& transferred,
                   uint32_t timeout) override;
    // Each libusb transfer asks at most BulkReadLimit::Get() bytes.
    bool BulkRead(uint8_t endpoint, unsigned char* data, int length, int& transferred,
                  uint32_t timeout) override;
    bool IsTheSameAs(ILibUSBDevice* other) override;
    int VID() override;
    int PID() override;
    const char* Name() override;
    VexaUSBDeviceType Type() override;
    libusb_device* RawDevice() override;
    bool IsUSB2() override;
    uint16_t SerialNumber() override;

    // The lister's bookkeeping across listings.
    bool IsPresent() const { return present_; }
    void SetIsPresent(bool present) { present_ = present; }
    libusb_device* Device() const { return device_; }
    // Replaces the stored device pointer; references are not touched.
    void UpdateDevice(libusb_device* device) { device_ = device; }

private:
    bool open_ = false;
    ILibUSB* usb_;
    libusb_device* device_;
    libusb_device_handle* handle_ = nullptr;
    int vid_;
    int pid_;
    uint16_t bcdUSB_;
    uint16_t serialNumberIndex_;
    char name_[100];
    VexaUSBDeviceType type_;
    bool present_ = true;
    bool referenced_ = false;
};

} // namespace VexaCore
