#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <libusb.h>

#include "device/usb/LibUSBDeviceStandard.h"
#include "device/usb/LibUSBStandard.h"
#include "sim/usb/SimFx2Board.h"
#include "sim/usb/SimFx2Bridge.h"
#include "sim/usb/SimLibUSBFunctions.h"
#include "sim/usb/SimUsbBus.h"

namespace VexaTest {

// One FX2 camera's USB device on a simulated bus: the system's own LibUSBStandard and
// LibUSBDeviceStandard over the bus, a simulated FX2 bridge (firmware running, every function
// on the board) opened, interface 0 claimed and alternate setting 1 selected, as the FX2
// cameras do. The bridge is strict: a read with nothing to deliver is a violation and fails at
// once. Borrows the bus, which must outlive the rig.
class SimFx2Rig
{
public:
    explicit SimFx2Rig(VexaSim::SimUsbBus& bus, uint16_t bcdUSB = 0x0200);
    ~SimFx2Rig();
    SimFx2Rig(const SimFx2Rig&) = delete;
    SimFx2Rig& operator=(const SimFx2Rig&) = delete;

    // False (with the reason in Problem) when the device could not be set up.
    bool Ready() const { return problem_.empty(); }
    const std::string& Problem() const { return problem_; }

    // Connects the device again with another USB release number (0x0110, 0x0210, ...).
    bool Reconnect(uint16_t bcdUSB);

    VexaCore::ILibUSBDevice* Device() const { return device_.get(); }
    // What the bridge holds that nobody collected: unread replies and parallel-bus data,
    // uncommitted writes, an open SPI transaction.
    std::vector<std::string> Leftovers() const;

    std::shared_ptr<VexaSim::SimFx2Bridge> bridge;
    std::shared_ptr<VexaSim::SimFx2Board> board;

private:
    bool Open(uint16_t bcdUSB);
    void Close();
    bool Fail(const std::string& problem);

    VexaSim::SimUsbBus& bus_;
    std::unique_ptr<VexaSim::SimLibUSBFunctions> functions_;
    std::unique_ptr<VexaCore::LibUSBStandard> usb_;
    libusb_context* context_ = nullptr;
    int deviceId_ = -1;
    std::unique_ptr<VexaCore::LibUSBDeviceStandard> device_;
    std::string problem_;
};

} // namespace VexaTest
