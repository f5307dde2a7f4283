#pragma once

#include <string>

#include <libusb.h>

#include "sim/usb/SimUsbTypes.h"

namespace VexaSim {

class SimUsbBus;

// What the bus offers the device behind one personality. Safe to call from a personality's own
// handlers (the bus never holds its lock while it calls a personality), from tests and from any
// thread, but not while the personality holds a lock that its handlers take.
class SimDeviceLink
{
public:
    SimDeviceLink(SimUsbBus* bus, int device) : bus_(bus), device_(device) {}

    int Device() const { return device_; }
    SimUsbBus& Bus() const { return *bus_; }

    // New data or state: pending transfers of the device ask the personality again.
    void Kick();
    // A protocol error seen by the device.
    void Violation(const std::string& reason);
    // The device leaves the bus; Plug brings it back with new device pointers everywhere.
    void Unplug();
    void Plug();

private:
    SimUsbBus* bus_;
    int device_;
};

// The behaviour of one simulated device. The bus calls it on the calling thread, without any
// bus lock held, possibly from several threads at once: a personality guards its own state.
class ISimUsbPersonality
{
public:
    virtual ~ISimUsbPersonality() = default;

    // Once, when the device is first plugged in; the link lives as long as the bus.
    virtual void Attach(SimDeviceLink* link) = 0;
    // Read at every plug: a device keeps the identity it had when it arrived.
    virtual libusb_device_descriptor Descriptor() = 0;
    virtual SimUsbLayout Layout() = 0;
    virtual std::string Label() = 0;

    virtual int Reset(const SimHandleState& handle) = 0;
    // Bytes moved (at most request.length) or a negative libusb code.
    virtual int Control(SimControlRequest& request) = 0;
    virtual SimBulkResult Bulk(SimBulkRequest& request) = 0;
};

} // namespace VexaSim
