#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device/VexaCameraType.h"
#include "device/eeprom/EEPDevice.h"
#include "sim/usb/SimFx2CoolerModel.h"
#include "sim/usb/SimFx2WheelModel.h"
#include "support/camera/Fx2CameraFixture.h"
#include "support/common/RecordingLog.h"

namespace VexaTest {

// An Fx2CameraFixture whose camera has a cooler and a filter wheel: StartCamera starts the rig
// of a family and attaches a SimFx2CoolerModel and a SimFx2WheelModel to its controller (their
// violations go to the bus, like the controller's), and an EEPDevice over the rig's I2C for the
// SciCam heater byte. Every log line is recorded.
//
// Steps() reads the rig's journal as the camera saw it: each camera command as "I2C 36",
// "Parallel 87", "SPI 38" (with " unlocked" when the sending thread did not hold the rig's I/O
// lock) and each captured sleep as "Sleep 500". The models and the EEPROM device go before the
// rig (at the next StartCamera, at EndCamera and at teardown).
class Fx2CoolingFixture : public Fx2CameraFixture
{
protected:
    void TearDown() override;

    Fx2CameraRig& StartCamera(VexaCore::VexaCameraType type);
    void EndCamera();

    std::vector<std::string> Steps();
    // The log without the transport's own lines (parallel bus, reader, sender).
    std::vector<std::string> Lines() const;
    // Steps() from the last ClearTraffic on, then the traffic is cleared again.
    std::vector<std::string> TakeSteps();

    RecordingLog log;
    std::unique_ptr<VexaSim::SimFx2CoolerModel> cooler;
    std::unique_ptr<VexaSim::SimFx2WheelModel> wheel;
    std::unique_ptr<VexaCore::EEPDevice> eeprom;
};

}   // namespace VexaTest
