#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "device/VexaCameraType.h"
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

    // Returns once another thread has asked for the I/O lock, which had been asked for
    // locksBefore times (false after ten seconds without).
    bool WaitUntilAskedForTheLock(int locksBefore)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Rig().io.LockCount() == locksBefore) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    RecordingLog log;
};

}   // namespace VexaTest
