#pragma once

#include <cstdint>
#include <memory>

#include "support/camera/Fx3CameraRig.h"
#include "support/common/RecordingLog.h"
#include "support/usb/SimBusFixture.h"

namespace VexaTest {

// A test of one FX3 camera on the simulated bus with a capturing log. MakeRig plugs the
// seeded camera (or the one given); the rig, and with it the camera, goes before the bus's
// teardown checks run.
class Fx3CameraFixture : public SimBusFixture
{
protected:
    Fx3CameraRig& MakeRig(uint16_t productID,
                          std::shared_ptr<VexaSim::SimFx3Camera> camera = nullptr)
    {
        rig = std::make_unique<Fx3CameraRig>(bus, productID, std::move(camera));
        return *rig;
    }
    void TearDown() override
    {
        rig.reset();
        SimBusFixture::TearDown();
    }

    RecordingLog log;
    std::unique_ptr<Fx3CameraRig> rig;
};

}   // namespace VexaTest
