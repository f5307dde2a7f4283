#include <gtest/gtest.h>

#include "sim/usb/SimFx3Bridge.h"
#include "support/camera/Fx3CameraFixture.h"

namespace VexaTest {
namespace {

using namespace VexaCore;

class FX3CameraFromBootTest : public Fx3CameraFixture
{};

// A blank bridge is booted by the lister and returns as the camera its firmware makes of it;
// the camera then starts on the device the lister offers, and leaves the bus clean.
TEST_F(FX3CameraFromBootTest, ABootedBridgeReturnsAsACameraThatStarts)
{
    for (uint16_t pid : {0xDFC2, 0xDFCA}) {
        SCOPED_TRACE(pid);
        rig = std::make_unique<Fx3CameraRig>(bus, pid, Fx3CameraRig::FromBootLoader{});
        EXPECT_EQ(rig->Bridge()->Returns(), 1);
        EXPECT_EQ(rig->Lister()->Fx3Manager().NmrFirmwareUploadSuccess(), 1);
        VexaCameraBase* camera = rig->Build(false);
        EXPECT_TRUE(camera->IsInit());
        EXPECT_TRUE(rig->Sim().Fpga().IsConfigured());
        EXPECT_EQ(rig->Sim().Sensor().Reads().size(), pid == 0xDFC2 ? 214u : 0u);
        rig.reset();
        EXPECT_EQ(bus.NmrOpenHandles(), 0);
    }
}

}   // namespace
}   // namespace VexaTest
