#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "sim/usb/ISimUsbPersonality.h"

namespace VexaSim {

// The identity part shared by the simulated devices: a device descriptor built from settable
// fields, a layout, a label and the link to the bus. Identity setters take effect at the next
// plug, as a real device shows a new identity only when it enumerates again.
class SimUsbPersonalityBase : public ISimUsbPersonality
{
public:
    SimUsbPersonalityBase(std::string label, uint16_t vendorID, uint16_t productID);

    void Attach(SimDeviceLink* link) override;
    libusb_device_descriptor Descriptor() override;
    SimUsbLayout Layout() override;
    std::string Label() override;
    int Reset(const SimHandleState& handle) override;

    void SetIdentity(uint16_t vendorID, uint16_t productID);
    void SetBcdUSB(uint16_t bcdUSB);
    void SetSerialNumberIndex(uint8_t index);
    void SetLayout(const SimUsbLayout& layout);

    // Null until the device is plugged in.
    SimDeviceLink* Link() const { return link_.load(); }
    // Reports each reason as a violation on the device's link (nothing while unplugged): the
    // sink for the parts of this device (its board, its camera controller and models). It
    // borrows the device, which must outlive whoever holds the sink.
    std::function<void(const std::string& reason)> ViolationSink() const;

private:
    mutable std::mutex identityMutex_;
    std::string label_;
    uint16_t vendorID_;
    uint16_t productID_;
    uint16_t bcdUSB_ = 0x0200;
    uint8_t serialNumberIndex_ = 3;
    SimUsbLayout layout_;
    std::atomic<SimDeviceLink*> link_{nullptr};
};

// A device that does nothing: control requests stall, bulk transfers wait out their time limit.
class SimGenericDevice : public SimUsbPersonalityBase
{
public:
    SimGenericDevice(uint16_t vendorID, uint16_t productID);

    int Control(SimControlRequest& request) override;
    SimBulkResult Bulk(SimBulkRequest& request) override;
};

} // namespace VexaSim
