#pragma once

#include <memory>
#include <vector>

#include <libusb.h>

#include "device/usb/VexaUSBDeviceType.h"

namespace VexaCore {
class ILibUSB;
class LibUSBDeviceStandard;
} // namespace VexaCore

namespace VexaSim {
class SimUsbBus;
struct SimCall;
} // namespace VexaSim

namespace VexaTest {

// Device objects for devices on a simulated bus, as the lister would make them, on a libusb
// context of this helper's own (made at the first Make after construction or Release). Owns the
// objects: they are shut down and deleted, and the context ended, at Release or destruction
// (before the bus's teardown checks).
class SimUsbDevices
{
public:
    SimUsbDevices(VexaSim::SimUsbBus& bus, VexaCore::ILibUSB& usb);
    ~SimUsbDevices();
    SimUsbDevices(const SimUsbDevices&) = delete;
    SimUsbDevices& operator=(const SimUsbDevices&) = delete;

    // The object for an attached bus device (null when it is not listed).
    VexaCore::LibUSBDeviceStandard* Make(int busDevice, VexaCore::VexaUSBDeviceType type,
                                         const char* name = "simulated device");
    void Release();

private:
    VexaSim::SimUsbBus& bus_;
    VexaCore::ILibUSB& usb_;
    libusb_context* context_ = nullptr;
    std::vector<std::unique_ptr<VexaCore::LibUSBDeviceStandard>> devices_;
};

// The traced control transfers with this request code, in order.
std::vector<VexaSim::SimCall> ControlRequests(const VexaSim::SimUsbBus& bus, int request);

} // namespace VexaTest
