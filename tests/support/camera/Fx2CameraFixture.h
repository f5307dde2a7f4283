#pragma once

#include <memory>

#include "device/VexaCameraType.h"
#include "support/camera/Fx2CameraRig.h"
#include "support/usb/SimBusFixture.h"

namespace VexaTest {

// A test of one FX2 camera's parts on an Fx2CameraRig. Start makes the rig of a family (a
// table of families starts one per row; the previous rig ends first). When a rig ends (at the
// next Start, at End, at teardown), whatever it left behind (unread replies and parallel-bus
// data, uncommitted writes, an open SPI transaction) becomes a bus violation and its journal is
// checked; the bus fixture then fails the test for every violation it did not announce,
// the controller's protocol violations included.
class Fx2CameraFixture : public SimBusFixture
{
protected:
    void TearDown() override;

    // The rig of a family, ready; a rig that could not start fails the test (and is still
    // answered, so that the test can stop).
    Fx2CameraRig& Start(VexaCore::VexaCameraType type);
    void End();
    Fx2CameraRig& Rig() { return *rig_; }
    // From now on every write of a bridge command fails on the bus (the rig's camera refuses
    // recovery, so nothing is sent again); bus.ClearFaults ends it.
    void FailEveryBridgeCommand();

private:
    std::unique_ptr<Fx2CameraRig> rig_;
};

}   // namespace VexaTest
