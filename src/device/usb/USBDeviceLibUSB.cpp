/*
 * Wraps one libusb device for the exported device layer. The constructor opens it and takes a
 * reference; operations then lock the device, check that it is usable and call ILibUSB. Bulk
 * transfers meet in TransferLocked, which tells a refused call from a failed one so that only real
 * failures are logged. Shutdown undoes the constructor's work once, and the destructor runs it if
 * nobody has.
 */
#include "device/usb/USBDeviceLibUSB.h"

#include <algorithm>

#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ScopedLock.h"
#include "core/util/StringHelper.h"
#include "device/usb/BulkReadLimit.h"
#include "device/usb/ILibUSB.h"
#include "device/usb/USBDeviceSettings.h"

namespace VexaCore {

// Only a bcdUSB of exactly 0x0200 counts as USB 2; 0x0210 or 0x0300 does not.
USBDeviceLibUSB::USBDeviceLibUSB(ILibUSB* usb, libusb_device* device,
                                 libusb_device_descriptor descriptor, const char* name, int id)
    : usb_(usb),
      device_(device),
      pid_(descriptor.idProduct),
      vid_(descriptor.idVendor),
      id_(id),
      usb2_(descriptor.bcdUSB == 0x0200)
{
    StringHelper::Copy(name_, name, static_cast<int>(sizeof name_) - 1);
    opened_ = usb_->Open(device_, &handle_);
    if (!opened_) {
        handle_ = nullptr;
        return;
    }
    // Kept apart from handle_ because LogFailure runs without the lock, when Shutdown may already
    // have cleared the handle.
    handleBits_ = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle_));
    // Remembered so that Shutdown drops only a reference that was really taken; a failed open
    // takes none.
    referenced_ = usb_->RefDevice(device_) != nullptr;
}

USBDeviceLibUSB::~USBDeviceLibUSB()
{
    if (!shutdown_)
        Shutdown();
}

int USBDeviceLibUSB::PID()
{
    return pid_;
}

int USBDeviceLibUSB::VID()
{
    return vid_;
}

const char* USBDeviceLibUSB::Name()
{
    return name_;
}

int USBDeviceLibUSB::DeviceID()
{
    return id_;
}

bool USBDeviceLibUSB::IsUSB2()
{
    return usb2_;
}

bool USBDeviceLibUSB::ClaimInterface(int interfaceNumber)
{
    ScopedLock<VexaLock> hold(lock_);
    // Usable is tested under the lock, so Shutdown cannot close the handle between the test and
    // the call.
    return Usable() && usb_->ClaimInterface(handle_, interfaceNumber);
}

bool USBDeviceLibUSB::SetConfiguration(int configuration)
{
    ScopedLock<VexaLock> hold(lock_);
    return Usable() && usb_->SetConfiguration(handle_, configuration);
}

bool USBDeviceLibUSB::SetAltInterface(int interfaceNumber, int alternateSetting)
{
    ScopedLock<VexaLock> hold(lock_);
    return Usable() && usb_->SetInterfaceAltSetting(handle_, interfaceNumber, alternateSetting);
}

bool USBDeviceLibUSB::ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value,
                                      uint16_t index, unsigned char* data, uint16_t length,
                                      int& result, uint32_t timeout)
{
    ScopedLock<VexaLock> hold(lock_);
    if (!Usable())
        return false;
    // Left untouched when the device is unusable; otherwise it holds the byte count or the
    // negative error code.
    result =
        usb_->ControlTransfer(handle_, requestType, request, value, index, data, length, timeout);
    return result >= 0;
}

bool USBDeviceLibUSB::TransferLocked(uint8_t endpoint, unsigned char* data, int length, int& moved,
                                     uint32_t timeout, bool* attempted)
{
    moved = 0;
    *attempted = false;
    if (!Usable())
        return false;
    *attempted = true;
    return usb_->BulkTransfer(handle_, endpoint, data, length, moved, timeout);
}

void USBDeviceLibUSB::LogFailure(int moved) const
{
    if (USBDeviceSettings::AllowDebugPrint.load(std::memory_order_relaxed))
        DebugHelper::App()->WriteLine("BulkTransferError: %d %d", moved,
                                      static_cast<int>(handleBits_));
}

bool USBDeviceLibUSB::BulkTransfer(uint8_t endpoint, unsigned char* data, int length, int& moved,
                                   uint32_t timeout)
{
    bool attempted = false;
    bool ok = false;
    {
        ScopedLock<VexaLock> hold(lock_);
        ok = TransferLocked(endpoint, data, length, moved, timeout, &attempted);
    }
    if (!ok && attempted)
        LogFailure(moved);
    return ok;
}

bool USBDeviceLibUSB::BulkWrite(uint8_t endpoint, unsigned char* data, int length, int& moved,
                                uint32_t timeout)
{
    return BulkTransfer(endpoint, data, length, moved, timeout);
}

bool USBDeviceLibUSB::BulkRead(uint8_t endpoint, unsigned char* data, int length, int& moved,
                               uint32_t timeout)
{
    moved = 0;
    // The loop below would make no transfer for these arguments, so they go through as a single
    // one. A length of 0 succeeds when that transfer does.
    if (data == nullptr || length <= 0)
        return BulkTransfer(endpoint, data, length, moved, timeout) && moved == length;
    bool failed = false;
    int failedMoved = 0;
    int total = 0;
    {
        ScopedLock<VexaLock> hold(lock_);
        // Linux refuses one transfer above the usbfs limit, so a large read goes in parts; a
        // short part ends the read.
        while (total < length) {
            // If the limit were 16384, a read of 40000 bytes would go as 16384, 16384 and 7232.
            // The timeout applies to each part, so the whole read may take three times as long.
            const int part = std::min(length - total, BulkReadLimit::Get());
            int got = 0;
            bool attempted = false;
            if (!TransferLocked(endpoint, data + total, part, got, timeout, &attempted)) {
                // A refusal after shut-down is no transfer failure and is not logged.
                failed = attempted;
                failedMoved = got;
                total += got;
                break;
            }
            total += got;
            if (got < part)
                break;
        }
    }
    // Set on failure too. If 16384 bytes arrive and the next part fails after 512, moved is 16896
    // while the log line says 512.
    moved = total;
    if (failed) {
        LogFailure(failedMoved);
        return false;
    }
    return total == length;
}

void USBDeviceLibUSB::Shutdown()
{
    ScopedLock<VexaLock> hold(lock_);
    if (shutdown_)
        return;
    if (opened_ && handle_ != nullptr)
        usb_->Close(handle_);
    handle_ = nullptr;
    // The handle is closed before the reference goes. device_ keeps its value, but from here on
    // this object no longer keeps the device alive.
    if (referenced_)
        usb_->UnrefDevice(device_);
    referenced_ = false;
    shutdown_ = true;
}

bool USBDeviceLibUSB::IsPresent()
{
    return present_;
}

void USBDeviceLibUSB::SetPresent(bool present)
{
    present_ = present;
}

libusb_device* USBDeviceLibUSB::LibUSBDevice()
{
    return device_;
}

libusb_device_handle* USBDeviceLibUSB::LibUSBDeviceHandle()
{
    // Null after a failed open or a shut-down. The lock ends with the return, so the caller may
    // use the handle only until Shutdown.
    ScopedLock<VexaLock> hold(lock_);
    return handle_;
}

} // namespace VexaCore
