#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "camera/IVexaCameraEditor.h"
#include "device/VexaCameraType.h"
#include "platform/PlatformSleep.h"
#include "sim/usb/SimFx2CoolerModel.h"
#include "sim/usb/SimFx2StartupModel.h"
#include "sim/usb/SimFx2WheelModel.h"
#include "support/camera/Fx2CameraRig.h"
#include "support/common/RecordingLog.h"
#include "support/usb/SimBusFixture.h"

namespace VexaTest {

// A test of a whole FX2 camera, built by the test from power-up on an Fx2CameraRig of its
// family, with the controller's start-up, cooler and wheel models behind the bridge, a log
// sink and a sleep recorder on the test's thread. The EEPROM holds an identity (1, 0, 0, 0)
// unless the test seeds another; a SciCam camera's data-ready pin (port 0 pin 1) is high. When the camera ends (at the next Power, at EndCamera, at
// teardown) it is deleted first; whatever the camera left behind becomes a bus violation and
// the bus fixture checks the rest.
class Fx2FamilyFixture : public SimBusFixture
{
protected:
    void TearDown() override;

    // The rig of a family from power-up (productID 0: the family's usual one).
    Fx2CameraRig& Power(VexaCore::VexaCameraType type, uint16_t productID = 0);
    // Makes the camera on the rig's device; the camera is the test's until EndCamera.
    template <class Camera>
    Camera& Make()
    {
        auto* camera = new Camera(&handle_, rig->Device());
        camera_.reset(camera);
        return *camera;
    }
    void DeleteCamera() { camera_.reset(); }
    void EndCamera();
    void Seed(int address, const std::vector<uint8_t>& bytes);
    VexaSim::SimFx2StartupModel& Startup() { return rig->Controller().Startup(); }
    VexaCore::IVexaCameraEditor* Camera() { return camera_.get(); }

    RecordingLog log;
    VexaCore::Platform::ScopedSleepRecorder sleeps;
    std::unique_ptr<Fx2CameraRig> rig;
    std::unique_ptr<VexaSim::SimFx2CoolerModel> cooler;
    std::unique_ptr<VexaSim::SimFx2WheelModel> wheel;

private:
    int handle_ = 0;
    std::unique_ptr<VexaCore::IVexaCameraEditor> camera_;
};

}   // namespace VexaTest
