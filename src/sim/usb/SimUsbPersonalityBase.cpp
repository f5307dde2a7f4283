/*
 * Serves a simulated device's descriptor, layout and label from fields held under one mutex, so
 * identity can be changed on one thread while another reads it. The bus link is an atomic pointer
 * instead, so reporting a violation needs no identity lock. SimGenericDevice supplies the transfer
 * answers on top of this base.
 */
#include "sim/usb/SimUsbPersonalityBase.h"

namespace VexaSim {

SimUsbPersonalityBase::SimUsbPersonalityBase(std::string label, uint16_t vendorID,
                                             uint16_t productID)
    : label_(std::move(label)), vendorID_(vendorID), productID_(productID)
{
}

void SimUsbPersonalityBase::Attach(SimDeviceLink* link)
{
    link_.store(link);
}

libusb_device_descriptor SimUsbPersonalityBase::Descriptor()
{
    std::lock_guard<std::mutex> hold(identityMutex_);
    // Value initialisation leaves the fields not set below, such as subclass and protocol, at 0.
    libusb_device_descriptor descriptor{};
    descriptor.bLength = LIBUSB_DT_DEVICE_SIZE;
    descriptor.bDescriptorType = LIBUSB_DT_DEVICE;
    descriptor.bcdUSB = bcdUSB_;
    descriptor.bDeviceClass = LIBUSB_CLASS_VENDOR_SPEC;
    descriptor.bMaxPacketSize0 = 64;
    descriptor.idVendor = vendorID_;
    descriptor.idProduct = productID_;
    descriptor.bcdDevice = 0x0001;
    descriptor.iManufacturer = 1;
    descriptor.iProduct = 2;
    descriptor.iSerialNumber = serialNumberIndex_;
    // Follows the layout: the default set {1} gives 1.
    descriptor.bNumConfigurations = static_cast<uint8_t>(layout_.configurations.size());
    return descriptor;
}

SimUsbLayout SimUsbPersonalityBase::Layout()
{
    std::lock_guard<std::mutex> hold(identityMutex_);
    // The copy is made before the lock is released, so a concurrent SetLayout can't tear it.
    return layout_;
}

std::string SimUsbPersonalityBase::Label()
{
    std::lock_guard<std::mutex> hold(identityMutex_);
    return label_;
}

int SimUsbPersonalityBase::Reset(const SimHandleState& /*handle*/)
{
    return LIBUSB_SUCCESS;
}

void SimUsbPersonalityBase::SetIdentity(uint16_t vendorID, uint16_t productID)
{
    std::lock_guard<std::mutex> hold(identityMutex_);
    // Both IDs change under one lock, so Descriptor can't pair a new vendor with an old product.
    vendorID_ = vendorID;
    productID_ = productID;
}

void SimUsbPersonalityBase::SetBcdUSB(uint16_t bcdUSB)
{
    std::lock_guard<std::mutex> hold(identityMutex_);
    bcdUSB_ = bcdUSB;
}

void SimUsbPersonalityBase::SetSerialNumberIndex(uint8_t index)
{
    std::lock_guard<std::mutex> hold(identityMutex_);
    serialNumberIndex_ = index;
}

void SimUsbPersonalityBase::SetLayout(const SimUsbLayout& layout)
{
    std::lock_guard<std::mutex> hold(identityMutex_);
    layout_ = layout;
}

std::function<void(const std::string& reason)> SimUsbPersonalityBase::ViolationSink() const
{
    return [this](const std::string& reason) {
        // The link is looked up at each report, so a sink made before Attach starts reporting once
        // a link is set.
        if (SimDeviceLink* link = Link())
            link->Violation(reason);
    };
}

SimGenericDevice::SimGenericDevice(uint16_t vendorID, uint16_t productID)
    : SimUsbPersonalityBase("generic device", vendorID, productID)
{
}

int SimGenericDevice::Control(SimControlRequest& /*request*/)
{
    return LIBUSB_ERROR_PIPE;
}

SimBulkResult SimGenericDevice::Bulk(SimBulkRequest& /*request*/)
{
    // Leaves request.transferred untouched, so this device adds no bytes before the time limit.
    return SimBulkResult::Pending();
}

} // namespace VexaSim
