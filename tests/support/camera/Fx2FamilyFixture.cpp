/*
 * Powers up a rig for a whole camera, surrounds it with cooler and wheel models and a seeded
 * EEPROM, and takes everything down in dependency order. Power must run before Make, which hands
 * the rig's device to the camera.
 */
#include "support/camera/Fx2FamilyFixture.h"

#include <gtest/gtest.h>

#include "sim/usb/SimFx2I2C.h"
#include "sim/usb/SimFx2Ports.h"

namespace VexaTest {

Fx2CameraRig& Fx2FamilyFixture::Power(VexaCore::VexaCameraType type, uint16_t productID)
{
    EndCamera();
    rig = std::make_unique<Fx2CameraRig>(bus, type, Fx2CameraRig::FromPowerUp{productID});
    EXPECT_TRUE(rig->Ready()) << rig->Problem();
    const VexaSim::SimFx2ViolationSink sink = rig->Bridge().ViolationSink();
    cooler = std::make_unique<VexaSim::SimFx2CoolerModel>(rig->Controller(), rig->Board(), sink);
    wheel = std::make_unique<VexaSim::SimFx2WheelModel>(rig->Controller(), rig->Board(), sink);
    // A SciCam camera shows on port 0 pin 1 that its data is ready; this one always is.
    if (type == VexaCore::VexaCameraType::CameraTypeSciCam)
        rig->Board().WithPorts([](VexaSim::SimFx2Ports& ports) { ports.SetInputs(0, 0x02); });
    // These writes set address 5 to 1 and addresses 6, 8 and 9 to 0; address 7 is not touched.
    Seed(5, {1, 0});
    Seed(8, {0, 0});
    log.Clear();
    return *rig;
}

void Fx2FamilyFixture::Seed(int address, const std::vector<uint8_t>& bytes)
{
    rig->Board().WithI2C([&](VexaSim::SimFx2I2C& i2c) {
        for (size_t i = 0; i < bytes.size(); ++i)
            i2c.Eeprom()[static_cast<size_t>(address) + i] = bytes[i];
    });
}

void Fx2FamilyFixture::EndCamera()
{
    // The camera uses the rig's device, so it goes first, and what its destructor leaves unread is
    // still counted by Leftovers below.
    camera_.reset();
    if (rig == nullptr)
        return;
    for (const std::string& left : rig->Leftovers())
        bus.AddViolation("FX2 camera", left);
    wheel.reset();
    cooler.reset();
    rig.reset();
}

void Fx2FamilyFixture::TearDown()
{
    EndCamera();
    SimBusFixture::TearDown();
}

}   // namespace VexaTest
