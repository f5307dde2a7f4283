/*
 * Keeps at most one camera rig alive per test: starting a rig ends the one before it, and ending a
 * rig turns its leftovers into bus violations before destroying it.
 */
#include "support/camera/Fx2CameraFixture.h"

#include <gtest/gtest.h>

#include "sim/usb/SimFx2Bridge.h"

namespace VexaTest {

Fx2CameraRig& Fx2CameraFixture::Start(VexaCore::VexaCameraType type)
{
    End();
    rig_ = std::make_unique<Fx2CameraRig>(bus, type);
    EXPECT_TRUE(rig_->Ready()) << rig_->Problem();
    return *rig_;
}

void Fx2CameraFixture::End()
{
    if (rig_ == nullptr)
        return;
    for (const std::string& left : rig_->Leftovers())
        bus.AddViolation("FX2 camera", left);
    rig_->journal.CheckViolations();
    rig_.reset();
}

void Fx2CameraFixture::FailEveryBridgeCommand()
{
    VexaSim::SimFault fault;
    fault.match.kind = VexaSim::SimCallKind::BulkTransfer;
    fault.match.endpoint = VexaSim::SimFx2Bridge::CommandEndpoint;
    fault.times = -1;
    bus.InjectFault(fault);
}

void Fx2CameraFixture::TearDown()
{
    // The rig borrows the bus, so its leftovers must be reported before the base teardown judges
    // the bus.
    End();
    SimBusFixture::TearDown();
}

}   // namespace VexaTest
