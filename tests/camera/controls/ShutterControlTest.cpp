/*
 * Drives ShutterControlStandard against a simulated FX2 camera and reads the result at both ends:
 * the return code, and what the simulated shutter and the command log received. The two flags
 * passed to the constructor decide what is allowed, and a forbidden call ends with 5 before the
 * I/O lock is taken. The last test needs no camera, only a fake I/O lock, since reading the speed
 * sends nothing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "camera/controls/shutter/ShutterControlStandard.h"
#include "sim/usb/SimFx2ShutterModel.h"
#include "support/camera/Fx2ControlFixture.h"
#include "support/common/FakeCameraIO.h"

using namespace VexaCore;
using namespace VexaTest;

class ShutterControl : public Fx2ControlFixture
{};

TEST_F(ShutterControl, OpensAndClosesWithCommandNineAndSendsTheSpeedWithinItsRange)
{
    Fx2CameraRig& rig = Begin(VexaCameraType::CameraTypeZelk);
    ShutterControlStandard shutter(&rig.io, rig.commands.get(), true, true);
    EXPECT_TRUE(shutter.CanControlShutter());
    EXPECT_TRUE(shutter.CanSetShutterSpeed());

    EXPECT_EQ(shutter.OpenShutter(), 0);
    EXPECT_TRUE(rig.Controller().Shutter().IsOpen());
    EXPECT_EQ(shutter.CloseShutter(), 0);
    EXPECT_FALSE(rig.Controller().Shutter().IsOpen());
    // The two frames differ only in the ninth byte, 01 to open and 00 to close.
    EXPECT_EQ(rig.Steps(),
              (std::vector<std::string>{"Parallel 43 00 4D 00 44 00 09 00 01 00",
                                        "Parallel 43 00 4D 00 44 00 09 00 00 00"}));

    // The caller asks for speed, and sent is what the shutter receives after clamping to 1..200:
    // -5 becomes 1 and 250 becomes 200, both still with result 0.
    struct Row
    {
        int speed;
        int sent;
    };
    for (const Row& row : {Row{0, 1}, Row{-5, 1}, Row{1, 1}, Row{200, 200}, Row{250, 200}}) {
        SCOPED_TRACE(row.speed);
        // Dropping the earlier frames lets the row expect exactly one command.
        rig.ClearTraffic();
        EXPECT_EQ(shutter.SetShutterSpeed(row.speed), 0);
        ASSERT_EQ(rig.Controller().Commands().size(), 1u);
        EXPECT_EQ(rig.Controller().Commands()[0].command, 108);
        EXPECT_EQ(rig.Controller().Shutter().Speed(), row.sent);
    }
    EXPECT_EQ(UnlockedTraffic(), std::vector<std::string>{});
    EXPECT_TRUE(rig.io.Balanced());
}

TEST_F(ShutterControl, TheSpeedReadsMinusOneWithOrWithoutSpeedSupport)
{
    Fx2CameraRig& rig = Begin(VexaCameraType::CameraTypeZelk);
    for (bool canSetSpeed : {false, true}) {
        SCOPED_TRACE(canSetSpeed);
        ShutterControlStandard shutter(&rig.io, rig.commands.get(), true, canSetSpeed);
        // Both rounds share one rig, so its lock count carries over and only the difference
        // belongs to this control.
        const int locks = rig.io.LockCount();

        EXPECT_EQ(shutter.GetShutterSpeed(), -1);
        EXPECT_EQ(shutter.GetShutterSpeed(), -1);

        // With speed support the step runs twice under the lock, and asks the camera nothing.
        EXPECT_EQ(rig.io.LockCount() - locks, canSetSpeed ? 2 : 0);
        EXPECT_EQ(rig.Steps(), std::vector<std::string>{});
    }
}

TEST_F(ShutterControl, WhatTheShutterCannotDoAnswersFiveWithoutTraffic)
{
    Fx2CameraRig& rig = Begin(VexaCameraType::CameraTypeZelk);
    ShutterControlStandard fixed(&rig.io, rig.commands.get(), false, false);
    EXPECT_FALSE(fixed.CanControlShutter());
    EXPECT_FALSE(fixed.CanSetShutterSpeed());
    EXPECT_EQ(fixed.OpenShutter(), 5);
    EXPECT_EQ(fixed.CloseShutter(), 5);
    EXPECT_EQ(fixed.SetShutterSpeed(100), 5);

    // Being able to open and close does not imply speed control: the two flags are checked
    // separately.
    ShutterControlStandard noSpeed(&rig.io, rig.commands.get(), true, false);
    EXPECT_EQ(noSpeed.SetShutterSpeed(100), 5);

    EXPECT_EQ(rig.Steps(), std::vector<std::string>{});
    EXPECT_EQ(rig.io.LockCount(), 0);
}

TEST(ShutterControlCopies, ACopyOwnsItsSpeedTaskAndOutlivesItsSource)
{
    FakeCameraIO io;
    auto source = std::make_unique<ShutterControlStandard>(&io, nullptr, false, true);
    ShutterControlStandard copy(*source);
    // Starts without speed support, so the CanSetShutterSpeed check below can pass only if
    // assignment brings the flag over.
    ShutterControlStandard assigned(&io, nullptr, false, false);
    assigned = *source;
    // With the source gone before the first read, a copy that still used the source's task would
    // touch freed memory.
    source.reset();

    EXPECT_EQ(copy.GetShutterSpeed(), -1);
    EXPECT_EQ(assigned.GetShutterSpeed(), -1);
    EXPECT_TRUE(assigned.CanSetShutterSpeed());
    EXPECT_EQ(io.LockCount(), 2);
    EXPECT_TRUE(io.Balanced());
}
