#pragma once

#include <memory>
#include <vector>

#include <libusb.h>

#include "device/usb/LibUSBDeviceStandard.h"
#include "device/usb/LibUSBStandard.h"
#include "sim/usb/SimFx3Camera.h"
#include "sim/usb/SimLibUSBFunctions.h"
#include "sim/usb/SimUsbBus.h"

namespace VexaTest {

// A simulated FX3 camera plugged into a bus, reached through the system's own libusb layer
// (LibUSBStandard over the bus's function table) and opened as a LibUSBDeviceStandard, as the
// lister would hand it to a camera. Destroying the rig closes the device and ends the context,
// so the bus's teardown checks find nothing left behind.
class SimFx3Rig
{
public:
    explicit SimFx3Rig(VexaSim::SimUsbBus& bus);
    ~SimFx3Rig();
    SimFx3Rig(const SimFx3Rig&) = delete;
    SimFx3Rig& operator=(const SimFx3Rig&) = delete;

    VexaSim::SimFx3Camera& Camera() { return *camera_; }
    VexaSim::SimFx3Stream& Stream() { return camera_->Stream(); }
    VexaCore::LibUSBDeviceStandard& Device() { return *device_; }
    VexaCore::LibUSBStandard& Usb() { return usb_; }
    int DeviceId() const { return deviceId_; }

    // Another simulated FX3 camera on the same bus and libusb context, opened the same way;
    // the rig closes it with the first one.
    struct Extra
    {
        std::shared_ptr<VexaSim::SimFx3Camera> camera;
        std::unique_ptr<VexaCore::LibUSBDeviceStandard> device;
    };
    Extra& AddCamera();

private:
    std::unique_ptr<VexaCore::LibUSBDeviceStandard> Open(int deviceId);

    VexaSim::SimUsbBus& bus_;
    std::shared_ptr<VexaSim::SimFx3Camera> camera_;
    int deviceId_;
    VexaSim::SimLibUSBFunctions functions_;
    VexaCore::LibUSBStandard usb_;
    libusb_context* context_ = nullptr;
    std::unique_ptr<VexaCore::LibUSBDeviceStandard> device_;
    std::vector<std::unique_ptr<Extra>> extras_;
};

}   // namespace VexaTest
