/*
 * Drives the camera control of the remote service and looks at the messages that arrive there. A
 * run of control calls is made, and what was sent since connecting is compared with the two
 * messages expected. The manual start and the read-out must also answer false.
 */
#include "camera/control/VexaCameraControlSkylo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/camera/SensorCommandFixture.h"
#include "support/remote/SkyloWrapperFixture.h"

using namespace VexaCore;
using namespace VexaTest;

class RemoteSensorCommands : public SkyloWrapperFixture
{};

// Only the vertical-register clear and the amplifier reach the service, with the service's
// handle of the camera; nothing else is sent.
TEST_F(RemoteSensorCommands, ReachTheServiceDirectlyWithItsHandle)
{
    StartService();
    Cameras().SetDevice(0, VexaSim::SimRemoteDevice{});
    SkyloWrapper& wrapper = ConnectedWrapper();
    void* handle = wrapper.Connect(0);
    ASSERT_NE(handle, nullptr);
    // Whatever starting and connecting sent is counted here and skipped below.
    const size_t before = Sent().size();
    VexaCameraControlSkylo control(handle, &wrapper);
    PlainExposure exposure;

    control.ClearVReg();
    control.EnableAmplifier(true);
    control.ClearCCD(false);
    control.CleanUpAfterCancel();
    control.ShutdownThreadBasedObjects();
    EXPECT_FALSE(control.StartManualExposure(false));
    EXPECT_FALSE(control.SendReadCCD(&exposure, 100.0f, false, false, false, false));

    const auto sent = Sent();
    ASSERT_EQ(sent.size(), before + 2);
    EXPECT_EQ(sent[before].methodId, 514);
    EXPECT_EQ(sent[before].payload, (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x40, 0, 0, 0, 0}));
    EXPECT_EQ(sent[before + 1].methodId, 603);
    // The same handle bytes come first; the 0x01 after them is the true passed to EnableAmplifier.
    EXPECT_EQ(sent[before + 1].payload,
              (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x40, 0x01, 0, 0, 0, 0}));
}
