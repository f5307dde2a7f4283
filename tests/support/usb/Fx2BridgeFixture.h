#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/usb/SimFx2Board.h"
#include "sim/usb/SimFx2Bridge.h"
#include "support/usb/SimBusFixture.h"
#include "support/usb/SimFx2Rig.h"

namespace VexaTest {

// A test of FX2 bridge traffic over a SimFx2Rig. At the end, anything left on the bridge is a
// violation (announce it with ExpectViolation when the test means it), then the bus's checks
// run.
class Fx2BridgeFixture : public SimBusFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Connects the device again with another USB release number (0x0110, 0x0210, ...).
    void Reconnect(uint16_t bcdUSB);

    VexaCore::ILibUSBDevice* Device() const { return rig_->Device(); }
    std::vector<VexaSim::SimBridgeCommand> Commands() const { return bridge->Commands(); }
    // Forgets the commands and the bus trace seen so far.
    void ClearTraffic();
    // Bulk transfers since the last ClearTraffic, all or on one endpoint.
    std::vector<VexaSim::SimCall> Transfers() const;
    std::vector<VexaSim::SimCall> Transfers(int endpoint) const;

    VexaSim::SimFx2Bridge* bridge = nullptr;
    VexaSim::SimFx2Board* board = nullptr;

private:
    std::unique_ptr<SimFx2Rig> rig_;
};

} // namespace VexaTest
