/*
 * Drives the legacy camera manager and its lister against a simulated camera library. A test
 * plugs, moves or unplugs cameras, runs Cycle, and reads from a shared journal what the listeners
 * were told. The lister turns library indexes into device objects and owns them; the manager
 * offers those to the listeners and tracks the ones taken. The simulator does not move the fake
 * detector, so a test calls Change itself before a Cycle(true) that has to list again. The last
 * test uses the real detector on a simulated USB bus instead.
 */
#include "device/legacy/USB1DeviceManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "device/detect/USBDetectorConsole.h"
#include "device/legacy/IUSB1Device.h"
#include "device/legacy/IUSB1DeviceListener.h"
#include "device/legacy/USB1Device.h"
#include "device/legacy/USB1DeviceLister.h"
#include "device/legacy/USB1Wrapper.h"
#include "sim/legacy/SimCorvanLibrary.h"
#include "sim/usb/SimLibUSB.h"
#include "support/device/JournalListener.h"
#include "support/usb/FakeDetector.h"
#include "support/usb/SimBusFixture.h"

using VexaCore::IUSB1Device;
using VexaCore::USB1DeviceLister;
using VexaCore::USB1DeviceManager;
using VexaSim::SimCorvanLibrary;

namespace {

using Listener = VexaTest::JournalListener<VexaCore::IUSB1DeviceListener, IUSB1Device>;

// Gives the text a device has in the journal, such as Legacy/L-0. It reads the device, so the
// device must still be alive when an event is noted.
std::string Id(IUSB1Device* device)
{
    return std::string(device->DeviceName()) + "/" + device->DeviceSerial();
}

class USB1DeviceManagerTest : public ::testing::Test
{
protected:
    // The library must be bound before a lister probes it.
    USB1DeviceManagerTest() { wrapper.Init(); }

    void Build(bool dropAbsent, bool openDevices)
    {
        // The old manager goes first because it holds a plain pointer to the lister that the next
        // line replaces.
        manager.reset();
        lister = std::make_unique<USB1DeviceLister>(&detector, &wrapper, dropAbsent);
        manager = std::make_unique<USB1DeviceManager>(lister.get(), openDevices);
    }

    // All listeners made here write to the one journal, so the order of events across listeners
    // can be checked. A listener with takes false sees each offer but refuses it.
    Listener MakeListener(const std::string& name, bool takes)
    {
        return Listener(name, journal, takes, Id);
    }

    // Members are destroyed in reverse order: the manager before its lister, and the lister before
    // the detector and wrapper it points to.
    SimCorvanLibrary sim;
    VexaCore::USB1Wrapper wrapper{SimCorvanLibrary::FullPath()};
    VexaTest::FakeDetector detector;
    std::unique_ptr<USB1DeviceLister> lister;
    std::unique_ptr<USB1DeviceManager> manager;
    std::vector<std::string> journal;
};

TEST_F(USB1DeviceManagerTest, CamerasAreListedInIndexOrderAndSkippedWithoutNameOrSerial)
{
    Build(false, false);
    Listener only = MakeListener("only", true);
    manager->AddListener(&only, false);
    // Plugged as 7 and then 2, so the expected order can only come from the index, not from the
    // order of plugging.
    ASSERT_TRUE(sim.Plug(7, "Legacy Seven", "L-7"));
    ASSERT_TRUE(sim.Plug(2, "Legacy Two", "L-2"));
    VexaSim::SimCorvanCameraSpec nameless = sim.Camera("Nameless", "L-4");
    nameless.failDeviceName = 1;
    ASSERT_TRUE(sim.Plug(4, nameless));
    VexaSim::SimCorvanCameraSpec serialless = sim.Camera("Serialless", "L-5");
    serialless.failDeviceSerial = 1;
    ASSERT_TRUE(sim.Plug(5, serialless));

    manager->Cycle(true);
    EXPECT_EQ(journal,
              (std::vector<std::string>{"only add Legacy Two/L-2", "only add Legacy Seven/L-7"}));
    EXPECT_EQ(manager->DeviceUpdateCount(), 1);
    // Each ObtainDevices is paired with a FreeDevices once the list has been used. The count of 2
    // shows that the two unreadable cameras are left out of the list itself, not just kept from
    // the listeners.
    EXPECT_EQ(static_cast<USB1DeviceLister*>(lister.get())->ObtainDevices()->Count(), 2);
    lister->FreeDevices();
    EXPECT_EQ(static_cast<VexaCore::USB1Device*>(only.taken[0])->Index(), 2);
}

TEST_F(USB1DeviceManagerTest, ARefusedCameraIsOfferedAgainAndCountsNoChange)
{
    Build(false, false);
    Listener first = MakeListener("first", false);
    Listener second = MakeListener("second", false);
    manager->AddListener(&first, false);
    manager->AddListener(&second, false);
    ASSERT_TRUE(sim.Plug(0, "Legacy", "L-0"));
    manager->Cycle(false);
    manager->Cycle(false);   // no change counted: the known camera is offered again
    EXPECT_EQ(journal,
              (std::vector<std::string>{"first add Legacy/L-0", "second add Legacy/L-0",
                                        "first add Legacy/L-0", "second add Legacy/L-0"}));
    // The same object is offered both times: a refusal does not make the lister build a new
    // device.
    EXPECT_EQ(first.offered[0], first.offered[1]);
    // Only a camera that some listener takes counts as an update.
    EXPECT_EQ(manager->DeviceUpdateCount(), 0);

    second.SetTakes(true);
    manager->Cycle(false);
    ASSERT_EQ(second.taken.size(), 1u);
    EXPECT_EQ(manager->DeviceUpdateCount(), 1);
    journal.clear();
    // One taker settles it: the first listener, which still refuses, is not asked again either.
    manager->Cycle(false);
    EXPECT_TRUE(journal.empty());
}

TEST_F(USB1DeviceManagerTest, CyclesProbeTheLibraryOnlyWhenTheDetectorMoved)
{
    Build(false, false);
    Listener only = MakeListener("only", true);
    manager->AddListener(&only, true);   // lists at once
    // A listing asks once for each index, even with no camera plugged, so the number of calls
    // tells how many listings took place.
    EXPECT_EQ(sim.CountCalls("CorvanDeviceIsCamera"), USB1DeviceLister::NmrIndexes);
    manager->Cycle(true);
    manager->Cycle(true);
    EXPECT_EQ(sim.CountCalls("CorvanDeviceIsCamera"), USB1DeviceLister::NmrIndexes);
    EXPECT_FALSE(lister->NeedsRefresh());
    detector.Change();
    EXPECT_TRUE(lister->NeedsRefresh());
    // The count doubles, which means exactly one more listing.
    manager->Cycle(true);
    EXPECT_EQ(sim.CountCalls("CorvanDeviceIsCamera"), 2 * USB1DeviceLister::NmrIndexes);
}

TEST_F(USB1DeviceManagerTest, WithoutDropAbsentACameraStaysListedAndASerialChangeAddsADevice)
{
    Build(false, false);
    Listener only = MakeListener("only", true);
    manager->AddListener(&only, false);
    ASSERT_TRUE(sim.Plug(3, "Legacy", "L-3"));
    manager->Cycle(true);
    ASSERT_EQ(only.taken.size(), 1u);

    ASSERT_TRUE(sim.Unplug(3));
    detector.Change();
    manager->Cycle(true);
    // With dropAbsent off, a camera that has gone is neither reported as removed nor forgotten.
    EXPECT_TRUE(only.removed.empty());
    EXPECT_EQ(manager->NmrTrackedDevices(), 1);

    // Same index and name but another serial, so this is a different camera. It becomes a second
    // device beside the old one, hence two tracked devices and two updates.
    ASSERT_TRUE(sim.Plug(3, "Legacy", "L-3b"));
    detector.Change();
    manager->Cycle(true);
    EXPECT_EQ(journal, (std::vector<std::string>{"only add Legacy/L-3", "only add Legacy/L-3b"}));
    EXPECT_TRUE(only.removed.empty());
    EXPECT_EQ(manager->NmrTrackedDevices(), 2);
    EXPECT_EQ(manager->DeviceUpdateCount(), 2);
}

// The lister compares the library's texts cut as a device keeps them, so a camera with a long
// name is the same camera at the next listing.
TEST_F(USB1DeviceManagerTest, ACameraWithALongNameIsKnownAgainAtTheNextListing)
{
    Build(false, false);
    Listener only = MakeListener("only", true);
    manager->AddListener(&only, false);
    // Both texts are longer than the 99 characters a device keeps. Comparing the full text with
    // the kept one would never match and would add a second device.
    VexaSim::SimCorvanCameraSpec spec = sim.Camera(std::string(255, 'n'), std::string(200, 's'));
    ASSERT_TRUE(sim.Plug(0, spec));
    manager->Cycle(true);
    // Without this the next Cycle(true) would not list again, and the test would prove nothing.
    detector.Change();
    manager->Cycle(true);
    EXPECT_EQ(only.taken.size(), 1u);
    EXPECT_EQ(lister->ObtainDevices()->Count(), 1);
    lister->FreeDevices();
}

// A camera the library renumbers keeps the index it was listed under: the library's
// numbering is its own, and a handle already made keeps working.
TEST_F(USB1DeviceManagerTest, ARenumberedCameraKeepsItsIndexAndHandle)
{
    Build(false, false);
    Listener only = MakeListener("only", true);
    manager->AddListener(&only, false);
    ASSERT_TRUE(sim.Plug(1, "Legacy", "L-1"));
    manager->Cycle(true);
    ASSERT_EQ(only.taken.size(), 1u);
    IUSB1Device* device = only.taken[0];
    ASSERT_TRUE(device->Open());
    ASSERT_TRUE(sim.Move(1, 6));
    detector.Change();
    manager->Cycle(true);
    // Just the first add: the move brings neither a removal nor a new device under index 6.
    EXPECT_EQ(journal.size(), 1u);
    EXPECT_EQ(static_cast<VexaCore::USB1Device*>(device)->Index(), 1);
    EXPECT_TRUE(device->IsOpen());
    device->Close();
}

TEST_F(USB1DeviceManagerTest, WithOpenDevicesAFailedOpenIsSkippedAndAnUntakenCameraClosed)
{
    Build(false, true);
    Listener only = MakeListener("only", false);
    manager->AddListener(&only, false);
    ASSERT_TRUE(sim.Plug(0, "Legacy", "L-0"));
    // A null handle is how the library reports a failed connect. The camera must not reach the
    // listener while it cannot be opened.
    ASSERT_TRUE(sim.SetPointerResult("CorvanConnect", nullptr));
    manager->Cycle(false);
    EXPECT_TRUE(journal.empty());

    ASSERT_TRUE(sim.ClearResult("CorvanConnect"));
    manager->Cycle(false);
    ASSERT_EQ(only.offered.size(), 1u);
    EXPECT_FALSE(only.offered[0]->IsOpen());
    // One disconnect, for the open that succeeded and was then refused; the failed connect has
    // nothing to release.
    EXPECT_EQ(sim.CountCalls("CorvanDisconnect"), 1);
    EXPECT_EQ(sim.LiveHandles(), 0);
}

// With drop-absent, a camera that is not open is dropped and made afresh in the same listing.
// The manager must report the old object removed (while it still lives), offer the new one,
// and never keep a record of the old object, which the lister deletes afterwards.
TEST_F(USB1DeviceManagerTest, WithDropAbsentAClosedCameraIsReplacedAndItsOldObjectReported)
{
    Build(true, false);
    Listener first = MakeListener("first", false);
    Listener second = MakeListener("second", true);
    manager->AddListener(&first, false);
    manager->AddListener(&second, false);
    ASSERT_TRUE(sim.Plug(2, "Legacy", "L-2"));
    manager->Cycle(true);
    ASSERT_EQ(second.taken.size(), 1u);
    IUSB1Device* old = second.taken[0];
    EXPECT_EQ(manager->DeviceUpdateCount(), 1);
    journal.clear();

    // Nobody has opened the camera, so this listing treats it as absent although it is still
    // plugged in.
    detector.Change();
    manager->Cycle(true);
    // The new object is offered before the old one is reported removed. The first listener hears
    // of the removal too, though it never took the camera.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"first add Legacy/L-2", "second add Legacy/L-2",
                                        "first remove Legacy/L-2", "second remove Legacy/L-2"}));
    ASSERT_EQ(second.taken.size(), 2u);
    // Both objects are alive at the same time, so the new one cannot have got the old one's
    // address.
    EXPECT_NE(second.taken[1], old);
    EXPECT_EQ(second.removed, std::vector<IUSB1Device*>{old});
    // The replacement raises the count by one, not by two.
    EXPECT_EQ(manager->DeviceUpdateCount(), 2);
    EXPECT_EQ(manager->NmrTrackedDevices(), 1);

    // An open camera is present and stays.
    ASSERT_TRUE(second.taken[1]->Open());
    journal.clear();
    detector.Change();
    manager->Cycle(true);
    EXPECT_TRUE(journal.empty());
    second.taken[1]->Close();
}

// The simulated library can show its plugs on the simulated USB bus, so that the real change
// detector counts them and the manager lists at its next Cycle(true).
class USB1DeviceManagerBusTest : public VexaTest::SimBusFixture
{
protected:
    SimCorvanLibrary sim;
    VexaSim::SimLibUSB usb{bus};
    VexaCore::USB1Wrapper wrapper{SimCorvanLibrary::FullPath()};
};

TEST_F(USB1DeviceManagerBusTest, ThePlugOfALegacyCameraMovesTheRealDetector)
{
    wrapper.Init();
    // Mirroring has to be on before the plug, or the plug would not show on the bus.
    sim.MirrorOnto(&bus, 0x1278, 0x0507);
    std::vector<std::string> journal;
    // Declared outside the block so that it outlives the manager, which keeps a pointer to it.
    Listener only("only", journal, true, Id);
    {
        // The gate is set up before the detector exists, so that the detector's first event call
        // cannot slip past unseen.
        VexaSim::SimGate pumping = bus.Gate({VexaSim::SimCallKind::HandleEvents}, false);
        VexaCore::USBDetectorConsole detector(&usb, false);
        ASSERT_TRUE(pumping.WaitEntered(1));   // its hot-plug callback is registered
        USB1DeviceLister lister(&detector, &wrapper, false);
        USB1DeviceManager manager(&lister, false);
        // Lists at once and finds nothing. This uses up the first listing, so the later add can
        // only come from the detector's change.
        manager.AddListener(&only, true);
        EXPECT_TRUE(journal.empty());
        EXPECT_FALSE(lister.NeedsRefresh());

        // Read before the plug; taken afterwards it might already include the change and the loop
        // would wait in vain.
        const int start = detector.ChangeCount();
        ASSERT_TRUE(sim.Plug(0, "Legacy", "L-0"));
        // The change arrives from the detector's own side at no fixed time, so the loop watches
        // the counter itself. The deadline turns a lost event into a failure instead of a hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (detector.ChangeCount() == start && std::chrono::steady_clock::now() < deadline)
            detector.WaitForDeviceChanged(100);
        ASSERT_NE(detector.ChangeCount(), start);
        manager.Cycle(true);
        EXPECT_EQ(journal, std::vector<std::string>{"only add Legacy/L-0"});
    }
    ASSERT_TRUE(sim.Unplug(0));
}

} // namespace
