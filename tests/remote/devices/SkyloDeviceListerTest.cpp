// Listing the remote cameras over a wrapper without traffic: when a listing happens, which
// indexes are probed and in which order, how a listed camera is matched with the known ones,
// and when a device that left is deleted.
#include "remote/devices/SkyloDeviceLister.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "remote/devices/SkyloDevice.h"
#include "remote/devices/SkyloDeviceManager.h"
#include "support/remote/FakeSkyloWrapper.h"
#include "support/remote/RecordingSkyloListener.h"

using VexaCore::ISkyloDevice;
using VexaCore::IVexaList;
using VexaCore::SkyloDevice;
using VexaCore::SkyloDeviceLister;
using VexaCore::SkyloDeviceManager;
using VexaTest::FakeSkyloWrapper;
using VexaTest::RecordingSkyloListener;
using Calls = std::vector<std::string>;

namespace {

constexpr auto Camera = [](auto... identity) { return FakeSkyloWrapper::Named(identity...); };

// "name/serial@index" of each listed device, in list order.
std::vector<std::string> Listed(IVexaList<ISkyloDevice*>* list)
{
    std::vector<std::string> ids;
    for (int i = 0; i < list->Count(); ++i) {
        ISkyloDevice* device = list->Get(i);
        // The cast is unchecked. It holds because the lists passed in here come from
        // SkyloDeviceLister, whose entries are SkyloDevice objects; Index() is needed to show
        // where a camera was first found.
        ids.push_back(RecordingSkyloListener::Id(device) + "@" +
                      std::to_string(static_cast<SkyloDevice*>(device)->Index()));
    }
    return ids;
}

// Joins a recording fake wrapper, the lister and a manager that runs the lister and tells the
// listener. A test prepares the fake first and then calls Build. Each test is also checked for
// leaked devices when it ends.
class SkyloDeviceListerTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The manager was built with a pointer to the lister, so it goes first. Both must be gone
        // before the devices are counted.
        manager.reset();
        lister.reset();
        EXPECT_EQ(SkyloDevice::LiveCount(), liveAtStart) << "the lister deletes every device";
    }

    void Build(bool dropClosed = false)
    {
        lister = std::make_unique<SkyloDeviceLister>(&fake, dropClosed);
        manager = std::make_unique<SkyloDeviceManager>(lister.get(), false);
        manager->AddListener(&listener, false);
    }

    // A listing of the lister alone, freed at once.
    std::vector<std::string> List()
    {
        // The ids are copied into strings before FreeDevices, which may delete devices, so the
        // result does not depend on them.
        std::vector<std::string> ids = Listed(lister->ObtainDevices());
        lister->FreeDevices();
        return ids;
    }

    // The count is compared with its value at the start, so devices that already existed do not
    // disturb the check.
    const int liveAtStart = SkyloDevice::LiveCount();
    FakeSkyloWrapper fake;
    RecordingSkyloListener listener{"A", true};
    std::unique_ptr<SkyloDeviceLister> lister;
    std::unique_ptr<SkyloDeviceManager> manager;
};

TEST_F(SkyloDeviceListerTest, UnconfiguredNothingIsAskedButIsInitUntilAForcedListingFindsNothing)
{
    fake.SetInit(false);
    fake.SetCamera(0, Camera("Cam", "S1"));
    Build();
    // With true, the cycle first asks whether a listing is needed. An unconfigured wrapper ends
    // that question at IsInit.
    manager->Cycle(true);
    EXPECT_EQ(fake.Calls(), (Calls{"IsInit()"}));

    fake.ClearCalls();
    // With false, the cycle skips that question and lists at once: it reads the count and probes
    // all four indexes, even though the count is 0.
    manager->Cycle(false);
    EXPECT_EQ(fake.Calls(),
              (Calls{"RefreshDevicesCount()", "DeviceIsCamera(0)", "DeviceIsCamera(1)",
                     "DeviceIsCamera(2)", "DeviceIsCamera(3)"}));
    EXPECT_TRUE(listener.Calls().empty());

    // The forced listing took the unconfigured count, 0: once configured with the count still
    // 0, nothing needs listing.
    fake.SetInit(true);
    fake.ClearCalls();
    manager->Cycle(true);
    EXPECT_EQ(fake.Calls(), (Calls{"IsInit()", "RefreshDevicesCount()"}));
    // A camera has been set at index 0 from the start; it is the change of the count from 0 to 1
    // that asks for a listing.
    fake.SetCount(1);
    EXPECT_TRUE(lister->NeedsRefresh());
}

TEST_F(SkyloDeviceListerTest, WithTheCountUnchangedObtainDevicesOnlyReadsTheCount)
{
    fake.SetCount(1);
    fake.SetCamera(0, Camera("Cam", "S1"));
    Build();
    IVexaList<ISkyloDevice*>* first = lister->ObtainDevices();
    ASSERT_EQ(first->Count(), 1);
    ISkyloDevice* device = first->Get(0);
    lister->FreeDevices();
    EXPECT_FALSE(lister->NeedsRefresh());

    fake.SetCamera(1, Camera("Other", "S2"));   // the count stays: not noticed
    fake.ClearCalls();
    IVexaList<ISkyloDevice*>* again = lister->ObtainDevices();
    EXPECT_EQ(fake.Calls(), (Calls{"RefreshDevicesCount()"}));
    EXPECT_EQ(again, first);
    ASSERT_EQ(again->Count(), 1);
    // The same object comes back, so a pointer kept from the first listing still names the camera.
    EXPECT_EQ(again->Get(0), device);
    lister->FreeDevices();
}

TEST_F(SkyloDeviceListerTest, AListingProbesIndexesZeroToThreeAndMatchesByExactNameAndSerial)
{
    // Describes the cameras by index, the ids the listing must give in order, and calls that must
    // be missing from the wrapper's record.
    struct Row
    {
        const char* name;
        std::map<int, FakeSkyloWrapper::Camera> cameras;
        std::vector<std::string> listed;
        std::vector<std::string> neverAsked;
    };
    auto nameFails = Camera("NoName", "S-1");
    nameFails.nameFails = true;
    auto serialFails = Camera("NoSerial", "S-2");
    serialFails.serialFails = true;
    auto notCamera = Camera("Wheel", "W-0");
    notCamera.isCamera = false;
    // A name of 99 characters is still accepted in the last row, whereas the serial of 120 is not.
    const std::string longName(99, 'n');
    const Row rows[] = {
        {"cameras at 0 and 5: index 4 and up are never probed",
         {{0, Camera("Cam", "S0")}, {5, Camera("Cam", "S5")}},
         {"Cam/S0@0"},
         {"DeviceIsCamera(4)", "DeviceIsCamera(5)", "DeviceName(5)"}},
        {"a failed name or serial skips the index, the serial is not asked after the name",
         {{0, Camera("Cam", "S0")}, {1, nameFails}, {2, serialFails}, {3, Camera("Cam", "S3")}},
         {"Cam/S0@0", "Cam/S3@3"},
         {"DeviceSerial(1)", "DeviceGetVIDPID(1)", "DeviceGetVIDPID(2)"}},
        {"a device that is not a camera is not asked its name",
         {{0, notCamera}, {1, Camera("Cam", "S1")}},
         {"Cam/S1@1"},
         {"DeviceName(0)"}},
        {"the same name and serial twice are one device, at the first index",
         {{0, Camera("Cam", "S1")}, {2, Camera("Cam", "S1")}},
         {"Cam/S1@0"},
         {"DeviceGetVIDPID(2)"}},
        {"names differing in case are two cameras",
         {{0, Camera("Cam", "S1")}, {1, Camera("cam", "S1")}},
         {"Cam/S1@0", "cam/S1@1"},
         {}},
        {"a trailing space makes another serial",
         {{0, Camera("Cam", "S1")}, {1, Camera("Cam", "S1 ")}},
         {"Cam/S1@0", "Cam/S1 @1"},
         {}},
        {"a serial of 120 characters is refused and its index skipped",
         {{0, Camera("Cam", std::string(120, 's'))}, {1, Camera(longName, "S1")}},
         {longName + "/S1@1"},
         {"DeviceGetVIDPID(0)"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own wrapper and lister, so devices known from an earlier row cannot
        // take part in the matching.
        FakeSkyloWrapper wrapper;
        for (const auto& [index, camera] : row.cameras)
            wrapper.SetCamera(index, camera);
        // The count only tells that something changed; it does not bound the probing. The first
        // row has a count of 2, yet four indexes are asked and the camera at 5 stays unseen.
        wrapper.SetCount(static_cast<int>(row.cameras.size()));
        SkyloDeviceLister rowLister(&wrapper, false);
        EXPECT_EQ(Listed(rowLister.ObtainDevices()), row.listed);
        rowLister.FreeDevices();
        EXPECT_EQ(wrapper.Calls("DeviceIsCamera"),
                  (Calls{"DeviceIsCamera(0)", "DeviceIsCamera(1)", "DeviceIsCamera(2)",
                         "DeviceIsCamera(3)"}));
        for (const std::string& call : row.neverAsked)
            EXPECT_THAT(wrapper.Calls(), testing::Not(testing::Contains(call)));
    }
}

TEST_F(SkyloDeviceListerTest, ANewCameraCostsItsThreeProbesAndThreeMoreCallsInItsConstructor)
{
    fake.SetCount(1);
    fake.SetCamera(1, Camera("Cam", "S1"));
    Build();
    List();
    // DeviceName(1) and DeviceSerial(1) appear twice on purpose. The first pair is the lister
    // looking for a known device; the second pair and DeviceGetVIDPID(1) come from the
    // constructor, which runs before index 2 is probed.
    EXPECT_EQ(fake.Calls(),
              (Calls{"RefreshDevicesCount()", "DeviceIsCamera(0)", "DeviceIsCamera(1)",
                     "DeviceName(1)", "DeviceSerial(1)", "DeviceName(1)", "DeviceSerial(1)",
                     "DeviceGetVIDPID(1)", "DeviceIsCamera(2)", "DeviceIsCamera(3)"}));

    // Known again: only the probes.
    fake.SetCount(2);
    fake.ClearCalls();
    List();
    // The count changed, so the indexes are probed again, but the match by name and serial finds
    // the existing device and no constructor runs.
    EXPECT_EQ(
        fake.Calls(),
        (Calls{"RefreshDevicesCount()", "DeviceIsCamera(0)", "DeviceIsCamera(1)", "DeviceName(1)",
               "DeviceSerial(1)", "DeviceIsCamera(2)", "DeviceIsCamera(3)"}));
}

TEST_F(SkyloDeviceListerTest, ACameraTheServiceMovesKeepsItsObjectAndFirstIndex)
{
    fake.SetCount(1);
    fake.SetCamera(1, Camera("Cam", "S1"));
    Build();
    manager->Cycle(true);
    ASSERT_EQ(listener.Taken().size(), 1u);
    ISkyloDevice* device = listener.Taken()[0];

    fake.MoveCamera(1, 0);
    fake.SetCamera(3, Camera("New", "S3"));
    // The move alone would go unnoticed, because a cycle lists only when the count differs; going
    // from 1 to 2 makes it look.
    fake.SetCount(2);
    manager->Cycle(true);
    EXPECT_EQ(Listed(lister->ObtainDevices()), (Calls{"Cam/S1@1", "New/S3@3"}))
        << "the same object, in order of discovery";
    lister->FreeDevices();
    EXPECT_TRUE(listener.Removed().empty());
    // Only the new camera is offered to the listener; the moved one is not offered a second time.
    EXPECT_EQ(listener.Taken().size(), 2u);

    // Its Open asks for the index it was first listed under; the service has no camera there.
    fake.ClearCalls();
    // The camera now sits at index 0, but the device keeps 1 from its discovery, so Connect(1)
    // finds nothing and Open returns false.
    EXPECT_FALSE(device->Open());
    EXPECT_EQ(fake.Calls(), (Calls{"Connect(1)"}));
}

TEST_F(SkyloDeviceListerTest, ACountThatMovesDuringAListingMakesTheNextCycleListAgain)
{
    fake.SetCount(1);
    fake.SetCamera(0, Camera("Cam", "S0"));
    Build();
    // The service gains a camera while the listing is past its index.
    fake.Hook("DeviceIsCamera(2)", [&] {
        fake.SetCamera(1, Camera("Late", "S1"));
        fake.SetCount(2);
    });
    manager->Cycle(true);
    EXPECT_EQ(listener.Taken().size(), 1u);
    // The lister must remember the count read before the probes, here 1. Had it taken the 2 seen
    // at the end, the late camera at index 1, already passed by, would stay unlisted until the
    // count changed again.
    EXPECT_TRUE(lister->NeedsRefresh());
    manager->Cycle(true);
    ASSERT_EQ(listener.Taken().size(), 2u);
    EXPECT_STREQ(listener.Taken()[1]->DeviceName(), "Late");
    EXPECT_FALSE(lister->NeedsRefresh());
}

TEST_F(SkyloDeviceListerTest, ADeviceThatLeftLivesUntilFreeDevicesWhichClosesIt)
{
    fake.SetCount(2);
    fake.SetCamera(0, Camera("Cam", "S0"));
    fake.SetCamera(1, Camera("Cam", "S1"));
    Build();
    IVexaList<ISkyloDevice*>* list = lister->ObtainDevices();
    ASSERT_EQ(list->Count(), 2);
    ISkyloDevice* leaving = list->Get(1);
    lister->FreeDevices();
    // Opened so that the later deletion has a connection to close.
    ASSERT_TRUE(leaving->Open());
    const int live = SkyloDevice::LiveCount();

    fake.RemoveCamera(1);
    fake.SetCount(1);
    fake.ClearCalls();
    EXPECT_EQ(Listed(lister->ObtainDevices()), (Calls{"Cam/S0@0"}));
    EXPECT_EQ(SkyloDevice::LiveCount(), live) << "parked, not deleted";
    // The pointer may still be used here because the device is only parked. After the next
    // FreeDevices it dangles.
    EXPECT_FALSE(leaving->IsPresent());
    EXPECT_EQ(fake.Count("Disconnect"), 0u);
    lister->FreeDevices();
    EXPECT_EQ(SkyloDevice::LiveCount(), live - 1);
    // Deleting the parked device closes its open connection, once; until then no Disconnect was
    // sent.
    EXPECT_EQ(fake.Calls("Disconnect"), (Calls{"Disconnect(0x1001)"}));
    lister->FreeDevices();
    EXPECT_EQ(SkyloDevice::LiveCount(), live - 1) << "deleted once";
}

TEST_F(SkyloDeviceListerTest, TheListerGoesWithoutAWrapperCall)
{
    fake.SetCount(2);
    fake.SetCamera(0, Camera("Cam", "S0"));
    fake.SetCamera(1, Camera("Cam", "S1"));
    Build();
    IVexaList<ISkyloDevice*>* list = lister->ObtainDevices();
    ASSERT_EQ(list->Count(), 2);
    lister->FreeDevices();
    ASSERT_TRUE(list->Get(0)->Open());
    // One open device parked and not yet freed when the lister goes.
    fake.RemoveCamera(0);
    fake.SetCount(1);
    // Not followed by FreeDevices on purpose, so the open device is still parked when the lister
    // is destroyed.
    lister->ObtainDevices();
    // Cleared here so that the check below covers only the two destructions.
    fake.ClearCalls();
    manager.reset();
    lister.reset();
    // FreeDevices disconnects an open device that left, but the lister's destruction must not call
    // the wrapper, not even for Disconnect. The devices themselves are still deleted, as the next
    // check shows.
    EXPECT_TRUE(fake.Calls().empty());
    EXPECT_EQ(SkyloDevice::LiveCount(), liveAtStart);
}

}   // namespace
