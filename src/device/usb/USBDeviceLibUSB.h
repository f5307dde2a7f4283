#pragma once

#include <cstdint>

#include <libusb.h>

#include "VexaExport.h"
#include "core/threading/VexaLock.h"
#include "device/usb/IManageableUSBDeviceLibUSB.h"

namespace VexaCore {

class ILibUSB;

// A device of the exported USB device layer over ILibUSB: opened at construction (IsInit tells
// whether that worked), holding a libusb reference on its device while open. Every operation
// that reaches libusb runs under the device's own recursive lock and fails once the device is
// shut down, so Shutdown waits for a transfer under way and a host thread that still holds
// the pointer afterwards gets false. Borrows the ILibUSB; its manager owns it.
class VEXA_API USBDeviceLibUSB final : public IManageableUSBDeviceLibUSB
{
public:
    // name is kept up to 99 characters; id comes from the manager's id counter.
    USBDeviceLibUSB(ILibUSB* usb, libusb_device* device, libusb_device_descriptor descriptor,
                    const char* name, int id);
    // Shuts down when not yet shut down.
    ~USBDeviceLibUSB();
    USBDeviceLibUSB(const USBDeviceLibUSB&) = delete;
    USBDeviceLibUSB& operator=(const USBDeviceLibUSB&) = delete;

    using IUSBDevice::BulkRead;
    using IUSBDevice::BulkTransfer;
    using IUSBDevice::BulkWrite;
    using IUSBDevice::ControlTransfer;

    int PID() override;
    int VID() override;
    const char* Name() override;
    int DeviceID() override;
    bool IsUSB2() override;
    bool ClaimInterface(int interfaceNumber) override;
    bool SetConfiguration(int configuration) override;
    bool SetAltInterface(int interfaceNumber, int alternateSetting) override;
    bool ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                         unsigned char* data, uint16_t length, int& result,
                         uint32_t timeout) override;
    // With USBDeviceSettings::AllowDebugPrint, a failed transfer logs "BulkTransferError: %d
    // %d" (bytes moved, the handle's low 32 bits) once the lock is released.
    bool BulkTransfer(uint8_t endpoint, unsigned char* data, int length, int& moved,
                      uint32_t timeout) override;
    bool BulkWrite(uint8_t endpoint, unsigned char* data, int length, int& moved,
                   uint32_t timeout) override;
    // Holds the lock across its transfers, so that no other transfer of the device comes
    // between the parts of one read.
    bool BulkRead(uint8_t endpoint, unsigned char* data, int length, int& moved,
                  uint32_t timeout) override;
    void Shutdown() override;
    bool IsPresent() override;
    void SetPresent(bool present) override;
    libusb_device* LibUSBDevice() override;
    libusb_device_handle* LibUSBDeviceHandle() override;

    // Whether the open at construction succeeded.
    bool IsInit() const { return opened_; }

private:
    // One transfer, under the lock held by the caller; false without libusb after shut-down.
    bool TransferLocked(uint8_t endpoint, unsigned char* data, int length, int& moved,
                        uint32_t timeout, bool* attempted);
    void LogFailure(int moved) const;
    bool Usable() const { return opened_ && !shutdown_; }

    ILibUSB* usb_;
    libusb_device* device_;
    libusb_device_handle* handle_ = nullptr;
    int pid_;
    int vid_;
    char name_[100];
    int id_;
    bool usb2_;
    bool opened_ = false;
    bool present_ = true;
    bool shutdown_ = false;
    bool referenced_ = false;
    uint32_t handleBits_ = 0;   // the low 32 bits of the handle, for the failure line
    VexaLock lock_;
};

} // namespace VexaCore
