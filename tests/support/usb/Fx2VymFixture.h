#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "device/fx2/CommandSenderStandard.h"
#include "device/fx2/CommandSetterStandard.h"
#include "support/usb/Fx2BridgeFixture.h"
#include "support/usb/Fx2Devices.h"
#include "support/usb/ScriptedUSBError.h"

namespace VexaTest {

// A Vym camera's command path over the simulated bridge: the bridge devices, a scripted
// IUSBError for the camera, the "Vym" setter and the I2C sender. The parallel bus is ready (a
// list block is loaded) and the traffic of the set-up is forgotten.
class Fx2VymFixture : public Fx2BridgeFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Answer words the camera will put on the parallel bus.
    void QueueWords(const std::vector<uint16_t>& words);
    // Frames the camera's command port has received.
    size_t PortWrites();
    // Byte counts of the parallel-bus read requests so far.
    std::vector<uint32_t> Requests();

    std::unique_ptr<Fx2Devices> devices;
    ScriptedUSBError camera;
    std::unique_ptr<VexaCore::CommandSetterStandard> setter;
    std::unique_ptr<VexaCore::CommandSenderStandard> sender;
};

} // namespace VexaTest
