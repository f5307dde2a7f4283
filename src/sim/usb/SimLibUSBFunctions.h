#pragma once

#include "device/usb/LibUSBFunctions.h"
#include "sim/usb/SimUsbBus.h"

namespace VexaSim {

// A libusb function table over a simulated bus, so that the system's own LibUSBStandard runs on
// simulated devices. A plain function table carries no bus, so the functions reach the bus of
// the one SimLibUSBFunctions alive in the process; its lifetime must cover every use of the
// table (and of any LibUSBStandard built on it).
class SimLibUSBFunctions
{
public:
    explicit SimLibUSBFunctions(SimUsbBus& bus);
    ~SimLibUSBFunctions();
    SimLibUSBFunctions(const SimLibUSBFunctions&) = delete;
    SimLibUSBFunctions& operator=(const SimLibUSBFunctions&) = delete;

    const VexaCore::LibUSBFunctions& Table() const;
};

} // namespace VexaSim
