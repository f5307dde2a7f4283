#pragma once

#include <string>
#include <vector>

#include "device/VexaCameraType.h"
#include "sim/usb/SimFx2Bridge.h"
#include "support/camera/Fx2CameraFixture.h"
#include "support/common/RecordingLog.h"

namespace VexaTest {

// A test of an FX2 camera's controls (guide port, shutter, I/O lines, lens, gain, ADC) on an
// Fx2CameraRig. Begin starts the rig of a family and clears the log; a test captures its
// thread's sleeps with rig.journal.CaptureSleeps(), so that the waits show among the camera's
// commands (Fx2CameraRig::Steps) and in the lock checks below instead of being spent. Controls
// are built by the test over the rig's members and must go before the rig ends.
class Fx2ControlFixture : public Fx2CameraFixture
{
protected:
    Fx2CameraRig& Begin(VexaCore::VexaCameraType type)
    {
        Fx2CameraRig& rig = Start(type);
        log.Clear();
        return rig;
    }

    // The transfers and camera commands the journal saw without the I/O lock held.
    std::vector<std::string> UnlockedTraffic()
    {
        std::vector<std::string> unlocked;
        for (const JournalEntry& entry : Rig().journal.Entries())
            if (!entry.ioHeld && entry.op != "Sleep")
                unlocked.push_back(entry.Describe());
        return unlocked;
    }

    // The sleeps the journal saw with the I/O lock held.
    std::vector<std::string> LockedSleeps()
    {
        std::vector<std::string> locked;
        for (const JournalEntry& entry : Rig().journal.Entries("Sleep"))
            if (entry.ioHeld)
                locked.push_back(entry.Describe());
        return locked;
    }

    // From now on every write of a bridge command fails on the bus (the camera refuses
    // recovery, so nothing is sent again); ClearFaults ends it.
    void FailEveryBridgeCommand()
    {
        VexaSim::SimFault fault;
        fault.match.kind = VexaSim::SimCallKind::BulkTransfer;
        fault.match.endpoint = VexaSim::SimFx2Bridge::CommandEndpoint;
        fault.times = -1;
        bus.InjectFault(fault);
    }

    RecordingLog log;
};

}   // namespace VexaTest
