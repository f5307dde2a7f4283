/*
 * Wraps one libusb device and forwards configuration, interface and transfer calls to the borrowed
 * ILibUSB with the handle that Open obtained. open_ and handle_ change together, so the forwarding
 * calls test open_ before they use the handle. Identity data is copied from the descriptor at
 * construction and can be read while the device is closed.
 */
#include "device/usb/LibUSBDeviceStandard.h"

#include <algorithm>

#include "device/usb/BulkReadLimit.h"
#include "platform/PlatformText.h"

namespace VexaCore {

LibUSBDeviceStandard::LibUSBDeviceStandard(ILibUSB* usb, libusb_device* device,
                                           libusb_device_descriptor descriptor,
                                           const char* name, VexaUSBDeviceType type)
    : usb_(usb),
      device_(device),
      vid_(descriptor.idVendor),
      pid_(descriptor.idProduct),
      bcdUSB_(descriptor.bcdUSB),
      serialNumberIndex_(descriptor.iSerialNumber),
      type_(type)
{
    Platform::PlatformText::Format(name_, sizeof name_, "%s", name == nullptr ? "" : name);
    // Remembers whether a reference was really taken, so that Shutdown gives back exactly that
    // one.
    referenced_ = usb_->RefDevice(device_) != nullptr;
}

LibUSBDeviceStandard::~LibUSBDeviceStandard()
{
    Shutdown();
}

// May run twice: the lister calls it before deleting and the destructor calls it again, when both
// flags are already false and nothing is released a second time.
void LibUSBDeviceStandard::Shutdown()
{
    // The handle goes first, while the device it was opened on is still referenced.
    Close();
    if (referenced_) {
        usb_->UnrefDevice(device_);
        referenced_ = false;
    }
}

bool LibUSBDeviceStandard::IsOpen()
{
    return open_;
}

bool LibUSBDeviceStandard::Open()
{
    if (open_)
        return true;
    open_ = usb_->Open(device_, &handle_);
    if (!open_)
        handle_ = nullptr;
    return open_;
}

bool LibUSBDeviceStandard::Close()
{
    if (open_) {
        usb_->Close(handle_);
        handle_ = nullptr;
        open_ = false;
    }
    return true;
}

bool LibUSBDeviceStandard::SetConfiguration(int configuration)
{
    return open_ && usb_->SetConfiguration(handle_, configuration);
}

bool LibUSBDeviceStandard::ClaimInterface(int interfaceNumber)
{
    return open_ && usb_->ClaimInterface(handle_, interfaceNumber);
}

bool LibUSBDeviceStandard::ReleaseInterface(int interfaceNumber)
{
    return open_ && usb_->ReleaseInterface(handle_, interfaceNumber);
}

bool LibUSBDeviceStandard::SetInterfaceAltSetting(int interfaceNumber, int alternateSetting)
{
    return open_ && usb_->SetInterfaceAltSetting(handle_, interfaceNumber, alternateSetting);
}

int LibUSBDeviceStandard::ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value,
                                          uint16_t index, unsigned char* data, uint16_t length,
                                          uint32_t timeout)
{
    if (!open_)
        return LIBUSB_ERROR_INVALID_PARAM;
    return usb_->ControlTransfer(handle_, requestType, request, value, index, data, length,
                                 timeout);
}

bool LibUSBDeviceStandard::BulkTransfer(uint8_t endpoint, unsigned char* data, int length,
                                        int& transferred, uint32_t timeout)
{
    transferred = 0;
    if (!open_)
        return false;
    return usb_->BulkTransfer(handle_, endpoint, data, length, transferred, timeout);
}

bool LibUSBDeviceStandard::BulkWrite(uint8_t endpoint, unsigned char* data, int length,
                                     int& transferred, uint32_t timeout)
{
    return BulkTransfer(endpoint, data, length, transferred, timeout);
}

bool LibUSBDeviceStandard::BulkRead(uint8_t endpoint, unsigned char* data, int length,
                                    int& transferred, uint32_t timeout)
{
    int remaining = length;
    int total = 0;
    transferred = 0;
    if (!open_)
        return false;
    // Splits the request at the limit, which is asked anew for each chunk: with a limit of 16384,
    // a length of 40000 is requested as 16384, 16384 and 7232. A chunk that succeeds short does
    // not end the read; the next one starts right after the bytes received.
    while (remaining > 0) {
        int chunk = std::min(remaining, BulkReadLimit::Get());
        int moved = 0;
        if (!BulkTransfer(endpoint, data + total, chunk, moved, timeout)) {
            // Includes what the failing chunk still moved, so the caller knows how much of data is
            // filled.
            transferred = total + moved;
            return false;
        }
        total += moved;
        remaining -= moved;
    }
    transferred = total;
    return true;
}

bool LibUSBDeviceStandard::IsTheSameAs(ILibUSBDevice* other)
{
    // Compares libusb_device pointers, so two attached units of one model stay distinct.
    return other != nullptr && other->RawDevice() == device_;
}

int LibUSBDeviceStandard::VID()
{
    return vid_;
}

int LibUSBDeviceStandard::PID()
{
    return pid_;
}

const char* LibUSBDeviceStandard::Name()
{
    return name_;
}

VexaUSBDeviceType LibUSBDeviceStandard::Type()
{
    return type_;
}

libusb_device* LibUSBDeviceStandard::RawDevice()
{
    return device_;
}

bool LibUSBDeviceStandard::IsUSB2()
{
    return bcdUSB_ == 0x0200;
}

uint16_t LibUSBDeviceStandard::SerialNumber()
{
    // The descriptor's index of the serial number string, not the serial number itself.
    return serialNumberIndex_;
}

} // namespace VexaCore
