/*
 * Tests the camera bus wrapper, the device lister and the device manager together on a simulated
 * backend. The manager has the lister enumerate cameras through the wrapper, again only when the
 * detector reports a change, and passes additions and removals to its listeners. All listeners of
 * a test write into one journal, so the order of calls across listeners can be checked. Device
 * pointers stay owned by the lister, which is why tests can still look at a device nobody took.
 * The last test ends a blocked download from a second thread.
 */
#include "device/flycapture/FlyCaptureDeviceManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/flycapture/FlyCaptureDeviceLister.h"
#include "device/flycapture/FlyCaptureWrapper.h"
#include "device/flycapture/IFlyCaptureDevice.h"
#include "device/flycapture/IFlyCaptureDeviceListener.h"
#include "device/flycapture/IManageabeFlyCaptureDevice.h"
#include "sim/flycapture/SimFlyCaptureBackend.h"
#include "support/common/RecordingLog.h"
#include "support/device/JournalListener.h"
#include "support/flycapture/ScopedFlyCaptureBackend.h"
#include "support/usb/FakeDetector.h"

using VexaCore::FlyCaptureDeviceLister;
using VexaCore::FlyCaptureDeviceManager;
using VexaCore::FlyCaptureWrapper;
using VexaCore::IFlyCaptureDevice;
using VexaSim::SimFlyCaptureBackend;
using VexaSim::SimFlyOp;

namespace {

constexpr unsigned kFirst = 1001;
constexpr unsigned kSecond = 2002;

using Listener = VexaTest::JournalListener<VexaCore::IFlyCaptureDeviceListener, IFlyCaptureDevice>;

// Journal lines name a device by serial number alone, so an old and a new object for one camera
// read the same; tests that must tell them apart compare pointers.
std::string Id(IFlyCaptureDevice* device)
{
    return std::to_string(device->SerialNumber());
}

class FlyCaptureDeviceManagerTest : public ::testing::Test
{
protected:
    // The manager holds a raw pointer to the lister, so it is destroyed before the lister is
    // replaced; TearDown keeps the same order. The first flag goes to the lister, the second to
    // the manager.
    void Build(bool dropAbsent, bool openDevices)
    {
        manager.reset();
        lister = std::make_unique<FlyCaptureDeviceLister>(&detector, &wrapper, dropAbsent);
        manager = std::make_unique<FlyCaptureDeviceManager>(lister.get(), openDevices);
    }
    void TearDown() override
    {
        manager.reset();
        lister.reset();
    }

    Listener MakeListener(const std::string& name, bool takes)
    {
        return Listener(name, journal, takes, Id);
    }

    // The simulated backend is declared first, so it exists before it is installed and outlives
    // both the installation and the wrapper.
    SimFlyCaptureBackend sim;
    VexaTest::ScopedFlyCaptureBackend installed{&sim};
    FlyCaptureWrapper wrapper;
    VexaTest::FakeDetector detector;
    std::unique_ptr<FlyCaptureDeviceLister> lister;
    std::unique_ptr<FlyCaptureDeviceManager> manager;
    std::vector<std::string> journal;
};

TEST_F(FlyCaptureDeviceManagerTest, TheWrapperMakesOneBusManagerPerInit)
{
    sim.AddCamera(kFirst);
    VexaTest::RecordingLog log;
    FlyCaptureWrapper bus;
    EXPECT_TRUE(log.Contains("FlyCaptureWrapper"));
    unsigned serial = 0;
    // Before Init the wrapper answers with zero, false and null by itself; the empty call list
    // shows that the backend was not asked.
    EXPECT_EQ(bus.NmrCameras(), 0);
    EXPECT_FALSE(bus.GetCameraSerialNumberFromIndex(0, &serial));
    EXPECT_EQ(bus.CreateFlyCaptureDevice(0, kFirst), nullptr);
    EXPECT_TRUE(sim.Calls().empty());

    bus.Init();
    bus.Init();
    EXPECT_EQ(log.Count("FlyCaptureWrapper - Init"), 2u);
    // The repeated Init is logged a second time but reuses the bus manager that is already there.
    EXPECT_EQ(bus.NmrBusManagersMade(), 1);
    EXPECT_EQ(bus.NmrCameras(), 1);
    EXPECT_TRUE(log.Contains("FlyCaptureWrapper - NmrCameras 1"));
    ASSERT_TRUE(bus.GetCameraSerialNumberFromIndex(0, &serial));
    EXPECT_EQ(serial, kFirst);
    EXPECT_FALSE(bus.GetCameraSerialNumberFromIndex(1, &serial));

    // A device made before Shutdown never reaches the bus manager that Shutdown let go.
    std::unique_ptr<VexaCore::IManageabeFlyCaptureDevice> device(
        bus.CreateFlyCaptureDevice(0, kFirst));
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->IsPresent());
    bus.Shutdown();
    // Counted after Shutdown, so an unchanged figure shows that the device answered without a
    // lookup on the backend.
    const int asked = sim.CountCalls(SimFlyOp::GetCameraFromSerialNumber);
    EXPECT_FALSE(device->IsPresent());
    EXPECT_EQ(sim.CountCalls(SimFlyOp::GetCameraFromSerialNumber), asked);
    EXPECT_EQ(bus.NmrCameras(), 0);

    bus.Init();
    EXPECT_EQ(bus.NmrBusManagersMade(), 2);
    // The camera is still on the bus, yet the old device is not revived: it does not pick up the
    // bus manager made by the second Init.
    EXPECT_FALSE(device->IsPresent());
}

TEST_F(FlyCaptureDeviceManagerTest, EnumerationListsOnlyWhileAllowed)
{
    sim.AddCamera(kFirst);
    sim.AddCamera(kSecond);
    Build(true, false);
    Listener only = MakeListener("only", true);
    manager->AddListener(&only, false);
    manager->Allow(false);
    manager->Cycle(false);
    // While listing is not allowed, neither adding a listener nor a cycle touches the backend, and
    // the wrapper is not even initialised.
    EXPECT_TRUE(sim.Calls().empty());
    EXPECT_TRUE(journal.empty());
    EXPECT_FALSE(wrapper.IsInitialised());

    VexaTest::RecordingLog log;
    manager->Allow(true);   // lists at once
    EXPECT_EQ(journal, (std::vector<std::string>{"only add 1001", "only add 2002"}));
    EXPECT_TRUE(log.Contains("FlyCaptureNmrDevice: 2"));
    EXPECT_TRUE(log.Contains("FlyCapture: 2 Devices"));
    // Counts listings that changed something, not devices: two cameras found at once make one
    // update.
    EXPECT_EQ(manager->DeviceUpdateCount(), 1);

    manager->Cycle(true);
    manager->Cycle(true);
    // Two cycles without a detector change cause no new enumeration. After Change() the count goes
    // from 1 to 2, but the same cameras are found, so neither the journal nor the update count
    // moves.
    EXPECT_EQ(sim.CountCalls(SimFlyOp::GetNumOfCameras), 1);
    detector.Change();
    manager->Cycle(true);
    EXPECT_EQ(sim.CountCalls(SimFlyOp::GetNumOfCameras), 2);
    EXPECT_EQ(journal.size(), 2u);
    EXPECT_EQ(manager->DeviceUpdateCount(), 1);
}

TEST_F(FlyCaptureDeviceManagerTest, AnUnpluggedCameraIsRemovedAndAReplugMakesANewDevice)
{
    sim.AddCamera(kFirst);
    Build(true, false);
    Listener first = MakeListener("first", false);
    Listener second = MakeListener("second", true);
    manager->AddListener(&first, false);
    manager->AddListener(&second, true);
    // The camera has been offered by now without a call to Cycle. The first listener refuses it,
    // so the offer went on to the second.
    ASSERT_EQ(second.taken.size(), 1u);
    journal.clear();

    sim.Unplug(kFirst);
    detector.Change();
    manager->Cycle(true);
    // A removal is reported to both listeners, also to the one that refused the device.
    EXPECT_EQ(journal, (std::vector<std::string>{"first remove 1001", "second remove 1001"}));
    EXPECT_EQ(manager->NmrTrackedDevices(), 0);
    EXPECT_EQ(manager->DeviceUpdateCount(), 2);

    journal.clear();
    sim.Plug(kFirst);
    detector.Change();
    manager->Cycle(true);
    EXPECT_EQ(journal, (std::vector<std::string>{"first add 1001", "second add 1001"}));
    // The three updates are the first listing, the removal and the return of the camera.
    EXPECT_EQ(manager->DeviceUpdateCount(), 3);
    EXPECT_EQ(second.taken.size(), 2u);
}

TEST_F(FlyCaptureDeviceManagerTest, WithoutDropAbsentAnUnpluggedCameraStaysListed)
{
    sim.AddCamera(kFirst);
    Build(false, false);
    Listener only = MakeListener("only", true);
    manager->AddListener(&only, true);
    sim.Unplug(kFirst);
    detector.Change();
    manager->Cycle(true);
    EXPECT_TRUE(only.removed.empty());
    EXPECT_EQ(manager->NmrTrackedDevices(), 1);
    // The lister still keeps the device, so the pointer is valid, but the device itself reports
    // that its camera has gone.
    EXPECT_FALSE(only.taken[0]->IsPresent());
}

// The bus lists the camera by index while it says the serial number is not on the bus: the
// lister drops the device and makes a new one in the same listing. The old object must be
// reported removed while it still lives and the new one offered, and no record may keep the
// old object, which the lister deletes afterwards.
TEST_F(FlyCaptureDeviceManagerTest, ADeviceReplacedInOneListingIsReportedAndTheNewOneOffered)
{
    sim.AddCamera(kFirst);
    sim.AddCamera(kSecond);
    Build(true, false);
    Listener first = MakeListener("first", false);
    Listener second = MakeListener("second", true);
    manager->AddListener(&first, false);
    manager->AddListener(&second, true);
    ASSERT_EQ(second.taken.size(), 2u);
    // Cameras are listed in the order they were added, so the first one taken is 1001, the camera
    // that gets the error below.
    IFlyCaptureDevice* old = second.taken[0];
    journal.clear();

    sim.InjectError(kFirst, SimFlyOp::GetCameraFromSerialNumber, 3, 1);
    detector.Change();
    manager->Cycle(true);
    // The new object is offered before the old one is reported removed. Camera 2002 is unaffected
    // and has no line here.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"first add 1001", "second add 1001", "first remove 1001",
                                        "second remove 1001"}));
    EXPECT_EQ(second.removed, std::vector<IFlyCaptureDevice*>{old});
    ASSERT_EQ(second.taken.size(), 3u);
    EXPECT_NE(second.taken[2], old);
    // The addition and the removal belong to one listing and count as one update, from 1 to 2. The
    // number of tracked devices stays at 2, as one object took the place of another.
    EXPECT_EQ(manager->DeviceUpdateCount(), 2);
    EXPECT_EQ(manager->NmrTrackedDevices(), 2);
    EXPECT_TRUE(second.taken[2]->IsPresent());
}

TEST_F(FlyCaptureDeviceManagerTest, WithOpenDevicesAnUntakenCameraIsClosedAgain)
{
    sim.AddCamera(kFirst);
    Build(true, true);
    Listener only = MakeListener("only", false);
    manager->AddListener(&only, true);
    ASSERT_EQ(only.offered.size(), 1u);
    EXPECT_FALSE(only.offered[0]->IsOpen());
    // IsOpen() would also be false for a camera that was never opened; one Connect and one
    // Disconnect show that it was opened and then closed.
    EXPECT_EQ(sim.CountCalls(SimFlyOp::Connect), 1);
    EXPECT_EQ(sim.CountCalls(SimFlyOp::Disconnect), 1);
}

TEST_F(FlyCaptureDeviceManagerTest, WithTheDefaultBackendNothingIsListed)
{
    VexaCore::FlyCapture2::IFlyCapture2Backend::SetApp(nullptr);
    {
        // The inner scope destroys the manager, lister and wrapper, in that order, before the
        // simulated backend is put back, so none of them lives through the switch.
        FlyCaptureWrapper none;
        FlyCaptureDeviceLister noneLister(&detector, &none, true);
        FlyCaptureDeviceManager noneManager(&noneLister, false);
        Listener only = MakeListener("only", true);
        VexaTest::RecordingLog log;
        noneManager.AddListener(&only, true);
        EXPECT_TRUE(journal.empty());
        EXPECT_TRUE(log.Contains("FlyCaptureNmrDevice: 0"));
    }
    VexaCore::FlyCapture2::IFlyCapture2Backend::SetApp(&sim);
}

// A Close on the facade's thread ends a download that waits on the exposure thread.
TEST_F(FlyCaptureDeviceManagerTest, CloseFromAnotherThreadReleasesAWaitingDownload)
{
    sim.AddCamera(kFirst);
    sim.SetWaitForFrames(kFirst, true);
    Build(true, false);
    Listener only = MakeListener("only", true);
    manager->AddListener(&only, true);
    IFlyCaptureDevice* device = only.taken.at(0);
    ASSERT_TRUE(device->Open());
    ASSERT_TRUE(device->SetConfigDropFrames(-1, false));   // wait without a limit
    ASSERT_TRUE(device->StartCapture());

    // Both variables are written by the exposure thread and read here only after join(). They
    // start at 0 and true, the opposite of what is expected, so the checks cannot pass on
    // untouched values.
    int error = 0;
    bool downloaded = true;
    std::thread exposure([&] { downloaded = device->DownloadImage(&error); });
    // Close must come while the download is already waiting. Without this step it could run first,
    // and the download would fail without ever having blocked.
    ASSERT_TRUE(sim.WaitForWaitingRetrievals(1, 10000));
    EXPECT_TRUE(device->Close());
    exposure.join();
    EXPECT_FALSE(downloaded);
    EXPECT_EQ(error, static_cast<int>(VexaCore::FlyCapture2::ErrorType::NotConnected));
}

} // namespace
