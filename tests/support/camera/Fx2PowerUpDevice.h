#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <libusb.h>

#include "device/usb/LibUSBDeviceStandard.h"
#include "device/usb/LibUSBStandard.h"
#include "sim/usb/SimFx2Board.h"
#include "sim/usb/SimFx2BootBridge.h"
#include "sim/usb/SimLibUSBFunctions.h"
#include "sim/usb/SimUsbBus.h"

namespace VexaTest {

// An FX2 camera as it powers up: a strict SimFx2BootBridge (firmware not running) with every
// function on its board, plugged on the bus with Vexa's vendor ID and a family's product ID,
// and the system's libusb layer over it. The device's name and type come from the system's
// model table (LibUSBDeviceFilterStandard). Like the registry, it only opens the device: the
// camera claims it and loads the firmware. Borrows the bus, which must outlive it.
class Fx2PowerUpDevice
{
public:
    Fx2PowerUpDevice(VexaSim::SimUsbBus& bus, uint16_t productID);
    ~Fx2PowerUpDevice();
    Fx2PowerUpDevice(const Fx2PowerUpDevice&) = delete;
    Fx2PowerUpDevice& operator=(const Fx2PowerUpDevice&) = delete;

    bool Ready() const { return problem_.empty(); }
    const std::string& Problem() const { return problem_; }
    VexaCore::ILibUSBDevice* Device() const { return device_.get(); }
    int BusId() const { return deviceId_; }
    // Opens the device again, as the registry does before it resumes a suspended camera.
    bool Reopen() { return device_->Open(); }
    std::vector<std::string> Leftovers() const;

    std::shared_ptr<VexaSim::SimFx2BootBridge> bridge;
    std::shared_ptr<VexaSim::SimFx2Board> board;

private:
    bool Fail(const std::string& problem);

    VexaSim::SimUsbBus& bus_;
    std::unique_ptr<VexaSim::SimLibUSBFunctions> functions_;
    std::unique_ptr<VexaCore::LibUSBStandard> usb_;
    libusb_context* context_ = nullptr;
    int deviceId_ = -1;
    std::unique_ptr<VexaCore::LibUSBDeviceStandard> device_;
    std::string problem_;
};

}   // namespace VexaTest
