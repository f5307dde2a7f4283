// The remote device manager over a lister and a wrapper without traffic: offering new cameras
// to the listeners, opening them first, reporting the ones that left before they are deleted,
// and what dropClosed does to the devices that listeners still hold.
#include "remote/devices/SkyloDeviceManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "remote/devices/SkyloDevice.h"
#include "remote/devices/SkyloDeviceLister.h"
#include "support/remote/FakeSkyloWrapper.h"
#include "support/remote/RecordingSkyloListener.h"

using VexaCore::ISkyloDevice;
using VexaCore::SkyloDevice;
using VexaCore::SkyloDeviceLister;
using VexaCore::SkyloDeviceManager;
using VexaTest::FakeSkyloWrapper;
using VexaTest::RecordingSkyloListener;
using Trail = std::vector<std::string>;

namespace {

// Generic over its arguments, so a call can give just a name and a serial or add further identity
// values, and Named's own defaults fill the rest.
constexpr auto Camera = [](auto... identity) { return FakeSkyloWrapper::Named(identity...); };

// The fake wrapper and the three listeners write into one trail, which lets a test compare the
// order of service calls and listener calls in a single list.
class SkyloDeviceManagerTest : public ::testing::Test
{
protected:
    // The manager goes before the lister because it was built on the lister's raw pointer. The
    // live count is compared after both are gone, when no device of this test may be left.
    void TearDown() override
    {
        manager.reset();
        lister.reset();
        EXPECT_EQ(SkyloDevice::LiveCount(), liveAtStart);
    }

    // Registration order is the order of asking, so A, B and C are asked in turn. Passing false
    // adds them without a listing, which leaves the first listing to the test's own Cycle.
    void Build(bool dropClosed, bool openBeforeOffering)
    {
        lister = std::make_unique<SkyloDeviceLister>(&fake, dropClosed);
        manager = std::make_unique<SkyloDeviceManager>(lister.get(), openBeforeOffering);
        manager->AddListener(&a, false);
        manager->AddListener(&b, false);
        manager->AddListener(&c, false);
    }

    // Cameras "Cam"/"S<index>" at these indexes, and the count moved.
    void Serve(std::initializer_list<int> indexes)
    {
        for (int index : indexes)
            fake.SetCamera(index, Camera("Cam", "S" + std::to_string(index)));
        // The count is a change signal here, not the number of cameras: Serve({0, 1, 2}) on a new
        // fixture sets it to 1. It has to differ from the last value, or Cycle(true) would list
        // nothing.
        fake.SetCount(++count);
    }
    void Withdraw(int index)
    {
        fake.RemoveCamera(index);
        fake.SetCount(++count);
    }

    // The trail's entries for the listeners and these wrapper operations.
    Trail Filtered(std::initializer_list<const char*> ops) const
    {
        Trail kept;
        for (const std::string& entry : trail) {
            // The listener's letter stands before the dot, so these two are searched for anywhere
            // in the entry.
            bool keep = entry.find(".AddDevice(") != std::string::npos ||
                entry.find(".RemoveDevice(") != std::string::npos;
            // An operation has to match from the first character up to its bracket. "Connect"
            // therefore keeps "Connect(0)" but neither "Disconnect(0x1001)" nor
            // "IsConnected(0x1001)".
            for (const char* op : ops)
                keep = keep || entry.rfind(std::string(op) + "(", 0) == 0;
            if (keep)
                kept.push_back(entry);
        }
        return kept;
    }

    // The live count is shared by the whole process, so tests compare it with this starting value
    // instead of with zero.
    const int liveAtStart = SkyloDevice::LiveCount();
    int count = 0;
    // Declared ahead of the fake and the listeners, which hold its address: members are destroyed
    // in reverse order, so the trail outlives them.
    Trail trail;
    FakeSkyloWrapper fake{&trail};
    RecordingSkyloListener a{"A", false, &trail};
    RecordingSkyloListener b{"B", false, &trail};
    RecordingSkyloListener c{"C", false, &trail};
    std::unique_ptr<SkyloDeviceLister> lister;
    std::unique_ptr<SkyloDeviceManager> manager;
};

TEST_F(SkyloDeviceManagerTest, TheFirstListenerThatTakesANewCameraGetsItAndLaterOnesAreNotAsked)
{
    Build(false, false);
    b.SetTakes(true);
    Serve({0});
    // With true the cycle lists only if the count has moved, and Serve has just moved it from 0 to
    // 1.
    manager->Cycle(true);
    EXPECT_EQ(Filtered({}), (Trail{"A.AddDevice(Cam/S0)", "B.AddDevice(Cam/S0)"}));
    EXPECT_EQ(manager->NmrTrackedDevices(), 1);
    // This call runs a cycle of its own, but the count has not moved since the last one, so the
    // result stays at 1.
    EXPECT_EQ(manager->DeviceUpdateCount(), 1);

    // Tracked: a later listing offers it to nobody.
    trail.clear();
    Serve({1});
    manager->Cycle(true);
    EXPECT_EQ(Filtered({}), (Trail{"A.AddDevice(Cam/S1)", "B.AddDevice(Cam/S1)"}));
    EXPECT_EQ(manager->DeviceUpdateCount(), 2);
}

TEST_F(SkyloDeviceManagerTest, AnUntakenCameraIsOfferedAgainUnlessARefusingListenerOpenedIt)
{
    Build(false, false);
    Serve({0});
    manager->Cycle(true);
    EXPECT_EQ(Filtered({}),
              (Trail{"A.AddDevice(Cam/S0)", "B.AddDevice(Cam/S0)", "C.AddDevice(Cam/S0)"}));
    // One update for the cycle that brought S0 and one for the cycle that brought S1.
    EXPECT_EQ(manager->NmrTrackedDevices(), 0);
    EXPECT_EQ(manager->DeviceUpdateCount(), 0) << "an offer nobody took changes nothing";

    // Offered again at the next listing, also without a change of count; this time B opens it
    // and still refuses it.
    trail.clear();
    b.SetOpensOffered(true);
    manager->Cycle(false);
    // B opens the camera before it records the offer, hence Connect(0) ahead of its entry. C is
    // still asked afterwards: being open ends the offers from the next listing on, not within the
    // round already running.
    EXPECT_EQ(
        Filtered({"Connect"}),
        (Trail{"A.AddDevice(Cam/S0)", "Connect(0)", "B.AddDevice(Cam/S0)", "C.AddDevice(Cam/S0)"}));

    // Open now: never offered again.
    trail.clear();
    b.SetOpensOffered(false);
    c.SetTakes(true);
    // C would now take S0, so its absence from the trail below comes from the camera being open
    // and not from a refusal.
    manager->Cycle(false);
    Serve({1});
    manager->Cycle(true);
    EXPECT_EQ(Filtered({}),
              (Trail{"A.AddDevice(Cam/S1)", "B.AddDevice(Cam/S1)", "C.AddDevice(Cam/S1)"}));
    // Only S1 was ever taken. S0 stays open and untracked and adds nothing to the number.
    EXPECT_EQ(manager->DeviceUpdateCount(), 1);
}

TEST_F(SkyloDeviceManagerTest, OpenBeforeOfferingSkipsACameraThatWillNotOpenAndClosesAnUntakenOne)
{
    Build(false, true);
    Serve({0});
    fake.SetConnectFails(true);
    manager->Cycle(true);
    // One attempt to open and nothing more: no listener is asked, and without a handle there is
    // nothing to disconnect.
    EXPECT_EQ(Filtered({"Connect", "Disconnect"}), (Trail{"Connect(0)"}));

    trail.clear();
    fake.SetConnectFails(false);
    manager->Cycle(false);
    // The camera is opened once for the whole round and closed after the last refusal. The handle
    // is 0x1001, the first one, so the failed attempt before used up no handle.
    EXPECT_EQ(Filtered({"Connect", "Disconnect"}),
              (Trail{"Connect(0)", "A.AddDevice(Cam/S0)", "B.AddDevice(Cam/S0)",
                     "C.AddDevice(Cam/S0)", "Disconnect(0x1001)"}));
    // The first cycle made no offer, so entry 0 is the one from this cycle.
    EXPECT_EQ(a.Calls()[0].handle, reinterpret_cast<void*>(FakeSkyloWrapper::FirstHandle))
        << "offered open";
    EXPECT_EQ(fake.NmrConnected(), 0);

    // Taken: it stays open for its taker.
    trail.clear();
    a.SetTakes(true);
    manager->Cycle(false);
    // A takes it, so B and C are not asked and the closing step is left out.
    EXPECT_EQ(Filtered({"Connect", "Disconnect"}), (Trail{"Connect(0)", "A.AddDevice(Cam/S0)"}));
    EXPECT_EQ(fake.NmrConnected(), 1);
    EXPECT_EQ(manager->DeviceUpdateCount(), 1);
}

TEST_F(SkyloDeviceManagerTest, CamerasThatLeaveAreReportedToEveryListenerLastRecordFirstThenDeleted)
{
    Build(false, false);
    a.SetTakes(true);
    Serve({0, 1, 2});
    manager->Cycle(true);
    ASSERT_EQ(a.Taken().size(), 3u);
    // Opening S0 and then S1 gives them the handles 0x1001 and 0x1002, which the disconnects below
    // are told apart by. S2 stays closed.
    ASSERT_TRUE(a.Taken()[0]->Open());
    ASSERT_TRUE(a.Taken()[1]->Open());
    const int live = SkyloDevice::LiveCount();
    const int updates = manager->DeviceUpdateCount();

    // Two go and one comes in one cycle.
    fake.RemoveCamera(0);
    // The cameras are removed straight at the fake, without moving the count. Serve({3}) then
    // moves it once, so a single listing finds both departures and the arrival.
    fake.RemoveCamera(1);
    Serve({3});
    trail.clear();
    manager->Cycle(true);
    // Three phases follow each other: offers, reports, disconnects. S1 is reported before S0, and
    // to B and C as well, although A alone had taken them. No handle is closed until the last
    // report is made, so listeners still see open devices.
    EXPECT_EQ(Filtered({"Disconnect"}),
              (Trail{"A.AddDevice(Cam/S3)", "A.RemoveDevice(Cam/S1)", "B.RemoveDevice(Cam/S1)",
                     "C.RemoveDevice(Cam/S1)", "A.RemoveDevice(Cam/S0)", "B.RemoveDevice(Cam/S0)",
                     "C.RemoveDevice(Cam/S0)", "Disconnect(0x1002)", "Disconnect(0x1001)"}));
    // Each was read whole while it was reported, handle included.
    EXPECT_EQ(b.Calls()[0].handle, reinterpret_cast<void*>(FakeSkyloWrapper::FirstHandle + 1));
    // Two devices were deleted and one was created, which makes one fewer. The tracked number goes
    // the same way: 3 + 1 - 2 = 2.
    EXPECT_EQ(SkyloDevice::LiveCount(), live - 1);
    EXPECT_EQ(manager->NmrTrackedDevices(), 2);
    EXPECT_EQ(manager->DeviceUpdateCount(), updates + 1) << "once per cycle with any change";
}

TEST_F(SkyloDeviceManagerTest, DeviceUpdateCountCyclesFirstAndAddListenerCanListAtOnce)
{
    Build(false, false);
    a.SetTakes(true);
    Serve({0});
    EXPECT_EQ(manager->DeviceUpdateCount(), 1) << "listed by the call itself";
    EXPECT_EQ(a.Taken().size(), 1u);
    fake.ClearCalls();
    EXPECT_EQ(manager->DeviceUpdateCount(), 1);
    // An idle cycle costs two questions, whether the wrapper is initialised and what the count is.
    // No index is probed.
    EXPECT_EQ(fake.Calls(), (Trail{"IsInit()", "RefreshDevicesCount()"}));

    // A late listener listing at once: one listing without a change of count, which probes
    // nothing and offers the untaken camera only.
    fake.SetCamera(1, Camera("Cam", "S1"));
    // Moves the count without placing a camera, so the listing finds the S1 that was set just
    // above.
    Serve({});
    manager->Cycle(true);
    a.SetTakes(false);
    Serve({2});
    manager->Cycle(true);
    // S0, S1 and S2 were each offered to A once. A refused the last, which leaves S2 untaken for
    // the late listener.
    ASSERT_EQ(a.Offered().size(), 3u);
    RecordingSkyloListener late{"D", true, &trail};
    fake.ClearCalls();
    trail.clear();
    manager->AddListener(&late, true);
    // No IsInit here, unlike in the idle cycle above: the listing is forced and works on the
    // devices already known.
    EXPECT_EQ(fake.Calls(), (Trail{"RefreshDevicesCount()"}));
    EXPECT_EQ(Filtered({}),
              (Trail{"A.AddDevice(Cam/S2)", "B.AddDevice(Cam/S2)", "C.AddDevice(Cam/S2)",
                     "D.AddDevice(Cam/S2)"}));
    // S0, S1 and S2 were taken in three separate cycles. The cycle inside this call finds nothing
    // new.
    EXPECT_EQ(manager->DeviceUpdateCount(), 3);
}

TEST_F(SkyloDeviceManagerTest, AServiceLostDuringAListingReportsItsCamerasUntilTheCountMovesAgain)
{
    Build(false, false);
    a.SetTakes(true);
    Serve({0, 1});
    manager->Cycle(true);
    ASSERT_EQ(a.Taken().size(), 2u);

    // Every probe fails once the service is gone: the interface cannot tell that from cameras
    // that left.
    fake.SetCount(++count);
    // The hook fires at the first probe, after the listing has begun, so the service disappears in
    // the middle of it and both cameras count as gone.
    fake.Hook("DeviceIsCamera(0)", [&] { fake.SetInit(false); });
    trail.clear();
    manager->Cycle(false);
    EXPECT_EQ(
        Filtered({}),
        (Trail{"A.RemoveDevice(Cam/S1)", "B.RemoveDevice(Cam/S1)", "C.RemoveDevice(Cam/S1)",
               "A.RemoveDevice(Cam/S0)", "B.RemoveDevice(Cam/S0)", "C.RemoveDevice(Cam/S0)"}));

    fake.SetInit(true);
    // Initialisation coming back is not enough for Cycle(true); the count has to move too before
    // the cameras are listed again, as new devices.
    fake.SetCount(++count);
    trail.clear();
    manager->Cycle(true);
    EXPECT_EQ(Filtered({}), (Trail{"A.AddDevice(Cam/S0)", "A.AddDevice(Cam/S1)"}));
}

// dropClosed parks every closed known device at each listing and lists its camera afresh: the
// old object must be reported removed while it still lives, and deleted once, afterwards.
TEST_F(SkyloDeviceManagerTest, DropClosedReportsADroppedDeviceBeforeItGoesAndOffersItsSuccessor)
{
    struct Row
    {
        const char* name;
        bool dropClosed;
        bool openX;
        bool withdrawX;
        bool removed;
        bool successorOffered;
        // Updates beyond the one that the first listing makes.
        int updates;
    };
    const Row rows[] = {
        {"kept: closed X stays the same object", false, false, false, false, false, 0},
        {"dropped: closed X is reported, X' offered", true, false, false, true, true, 1},
        {"dropped: open X is kept", true, true, false, false, false, 0},
        {"dropped: X gone from the service", true, false, true, true, false, 1},
        {"kept: X gone from the service", false, false, true, true, false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int live = SkyloDevice::LiveCount();
        Trail rowTrail;
        FakeSkyloWrapper wrapper{&rowTrail};
        RecordingSkyloListener registry{"R", true, &rowTrail};
        wrapper.SetCamera(0, Camera("Cam", "X"));
        wrapper.SetCount(1);
        {
            SkyloDeviceLister rowLister(&wrapper, row.dropClosed);
            SkyloDeviceManager rowManager(&rowLister, false);
            // Passing true lists at once, so X is taken here and the update count stands at 1
            // before the step under test.
            rowManager.AddListener(&registry, true);
            ASSERT_EQ(registry.Taken().size(), 1u);
            // Where X is dropped or withdrawn this pointer outlives its device. After the cycle it
            // may be compared as an address but not dereferenced.
            ISkyloDevice* x = registry.Taken()[0];
            if (row.openX) {
                ASSERT_TRUE(x->Open());
            }
            if (row.withdrawX)
                wrapper.RemoveCamera(0);
            // The camera set may be unchanged; the new count alone makes the next cycle list.
            wrapper.SetCount(2);
            rowTrail.clear();
            rowManager.Cycle(true);

            const auto removed = registry.Removed();
            EXPECT_EQ(removed.size(), row.removed ? 1u : 0u);
            if (row.removed) {
                EXPECT_EQ(removed[0], x);
            }
            const auto taken = registry.Taken();
            // The recorder keeps devices that were removed later, so X stays entry 0 and a
            // successor becomes entry 1.
            ASSERT_EQ(taken.size(), row.successorOffered ? 2u : 1u);
            if (row.successorOffered) {
                ISkyloDevice* successor = taken[1];
                EXPECT_NE(successor, x);
                EXPECT_EQ(std::count(rowTrail.begin(), rowTrail.end(), "R.AddDevice(Cam/X)"), 1);
                EXPECT_TRUE(std::find(rowTrail.begin(), rowTrail.end(), "R.AddDevice(Cam/X)") <
                            std::find(rowTrail.begin(), rowTrail.end(), "R.RemoveDevice(Cam/X)"))
                    << "the successor is offered in the same cycle, then X is reported";
                EXPECT_TRUE(successor->Open());
                EXPECT_EQ(successor->GetHandle(),
                          reinterpret_cast<void*>(FakeSkyloWrapper::FirstHandle));
            } else if (!row.removed) {
                ASSERT_EQ(rowLister.ObtainDevices()->Count(), 1);
                EXPECT_EQ(rowLister.ObtainDevices()->Get(0), x);
                rowLister.FreeDevices();
            }
            // The call cycles again, but the count is still 2, so it adds no update of its own.
            EXPECT_EQ(rowManager.DeviceUpdateCount(), 1 + row.updates);
            // A successor takes the place of the X that was deleted, so one device is alive
            // whether X was kept or dropped, and none once the camera is withdrawn.
            const int expectedLive = row.withdrawX ? 0 : 1;
            EXPECT_EQ(SkyloDevice::LiveCount(), live + expectedLive)
                << "a device that left is deleted by the cycle, once";
        }
        // With the row's lister and manager gone, the last device must be gone as well.
        EXPECT_EQ(SkyloDevice::LiveCount(), live);
    }
}

}   // namespace
