/*
 * Runs LibUSBDeviceManager with a LibUSBDeviceListerWindows on a simulated bus, from plugging a
 * device in to the listener that takes it and the notice when it goes. A cycle lists the allowed
 * devices, offers untracked ones to the listeners in the order they were added and reports
 * vanished ones. The detector's change count decides whether Cycle(true) and DeviceUpdateCount
 * list again; with the FakeDetector a test raises that count by hand. The manager is given a raw
 * pointer to the lister, and the lister one to the detector, so they have to be deleted in that
 * order.
 */
#include "device/usb/LibUSBDeviceManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/detect/IUSBDetector.h"
#include "device/detect/USBDetectorConsole.h"
#include "device/usb/FX3DebugSettings.h"
#include "device/usb/ILibUSBDevice.h"
#include "device/usb/ILibUSBDeviceListener.h"
#include "device/usb/LibUSBDeviceFilterStandard.h"
#include "device/usb/LibUSBDeviceListerWindows.h"
#include "device/usb/VexaUSBVendorID.h"
#include "platform/PlatformSleep.h"
#include "sim/usb/SimFx3Bridge.h"
#include "sim/usb/SimLibUSB.h"
#include "sim/usb/SimUsbPersonalityBase.h"
#include "support/common/RecordingLog.h"
#include "support/usb/FakeDetector.h"
#include "support/usb/SimBusFixture.h"

using VexaCore::ILibUSBDevice;
using VexaCore::LibUSBDeviceListerWindows;
using VexaCore::LibUSBDeviceManager;
using VexaSim::SimCallKind;
using VexaSim::SimFx3Bridge;
using VexaSim::SimGenericDevice;
using VexaTest::FakeDetector;

namespace {

constexpr uint16_t kMaker = VexaCore::VexaUSBVendorID;

// Records what it is offered and told, in one journal shared by the listeners of a test.
class Listener : public VexaCore::ILibUSBDeviceListener
{
public:
    Listener(std::string name, std::vector<std::string>& journal, bool takes)
        : name_(std::move(name)), journal_(journal), takes_(takes)
    {
    }

    // Writes to the journal before deciding, so refused offers are recorded too. The libusb
    // pointer is saved separately because the object may be deleted before a test looks at it.
    bool AddDevice(ILibUSBDevice* device) override
    {
        journal_.push_back(name_ + " add " + Id(device));
        offered.push_back(device);
        raws.push_back(device->RawDevice());
        if (!takes_)
            return false;
        taken.push_back(device);
        return true;
    }
    bool RemoveDevice(ILibUSBDevice* device) override
    {
        // The object still lives while listeners are told.
        journal_.push_back(name_ + " remove " + Id(device));
        removed.push_back(device);
        return true;
    }

    static std::string Id(ILibUSBDevice* device)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%04X:%04X", device->VID(), device->PID());
        return text;
    }

    void SetTakes(bool takes) { takes_ = takes; }

    // None of these pointers is owned. Once a device's removal has been reported, its pointer is
    // good for comparing addresses but not for calls.
    std::vector<ILibUSBDevice*> offered;
    std::vector<libusb_device*> raws;  // of the offered devices, in order
    std::vector<ILibUSBDevice*> taken;
    std::vector<ILibUSBDevice*> removed;

private:
    std::string name_;
    std::vector<std::string>& journal_;
    bool takes_;
};

class LibUSBDeviceManagerTest : public VexaTest::SimBusFixture
{
protected:
    void SetUp() override { Build(false, false); }
    // Pending returns of the bridges are cancelled before anything is taken down. The manager goes
    // before the lister it points to, the static switch is reset for later tests, and the base
    // fixture comes last because the lister works on its bus.
    void TearDown() override
    {
        for (auto& bridge : bridges)
            bridge->CancelReturn();
        manager.reset();
        lister.reset();
        VexaCore::FX3DebugSettings::AllowCypressExamples.store(false);
        VexaTest::SimBusFixture::TearDown();
    }

    // Starts over with a new lister and manager. Listeners added to the old manager are not
    // carried over, so a test calls this before AddListener. Without withDetector the lister gets
    // the fixture's FakeDetector.
    void Build(bool openDevices, bool dropClosed, VexaCore::IUSBDetector* withDetector = nullptr)
    {
        manager.reset();
        lister.reset();
        lister = std::make_unique<LibUSBDeviceListerWindows>(withDetector ? withDetector : &detector,
                                                             &usb, &filter, dropClosed);
        manager = std::make_unique<LibUSBDeviceManager>(lister.get(), openDevices);
    }

    int PlugCamera(uint16_t pid = 0xDF29)
    {
        return bus.Plug(std::make_shared<SimGenericDevice>(kMaker, pid));
    }
    // Keeps the bridge so that TearDown can cancel its return. With running false the device is
    // blank, and the listing that finds it boots it.
    std::shared_ptr<SimFx3Bridge> Fx3(uint16_t vid, uint16_t pid, bool running)
    {
        auto bridge = std::make_shared<SimFx3Bridge>(vid, pid, running);
        bridge->ReturnOnRelease();
        bridges.push_back(bridge);
        return bridge;
    }
    int Listings() { return bus.CountCalls(SimCallKind::GetDeviceList); }

    VexaSim::SimLibUSB usb{bus};
    FakeDetector detector;
    VexaCore::LibUSBDeviceFilterStandard filter;
    std::unique_ptr<LibUSBDeviceListerWindows> lister;
    std::unique_ptr<LibUSBDeviceManager> manager;
    std::vector<std::shared_ptr<SimFx3Bridge>> bridges;
    std::vector<std::string> journal;
};

TEST_F(LibUSBDeviceManagerTest, TheFirstListenerThatTakesADeviceGetsIt)
{
    Listener first("first", journal, true);
    Listener second("second", journal, true);
    manager->AddListener(&first, false);
    manager->AddListener(&second, false);
    PlugCamera(0xDF29);
    // The log shows these ids in decimal, 4660 and 22136. The filter refuses the device, so
    // ToProcess stays at 1.
    bus.Plug(std::make_shared<SimGenericDevice>(0x1234, 0x5678));  // not one of ours
    VexaTest::RecordingLog log;
    manager->Cycle(false);
    EXPECT_EQ(journal, std::vector<std::string>{"first add F0C5:DF29"});
    EXPECT_TRUE(second.offered.empty());
    EXPECT_EQ(manager->DeviceUpdateCount(), 1);
    EXPECT_TRUE(log.Contains("Added To Listener"));
    EXPECT_TRUE(log.Contains("LibUSBDevice 4660 22136"));
    EXPECT_TRUE(log.Contains("    Not Allowed"));
    EXPECT_TRUE(log.Contains("    Allowed"));
    EXPECT_TRUE(log.Contains("\tExisting: 0"));
    EXPECT_TRUE(log.Contains("\tToProcess: 1"));
    EXPECT_TRUE(log.Contains("Device: f0c5 df29 "));
    // A device already taken is only seen again.
    log.Clear();
    manager->Cycle(false);
    EXPECT_TRUE(log.Contains("Already In List"));
    EXPECT_EQ(journal.size(), 1u);
    EXPECT_EQ(manager->DeviceUpdateCount(), 1);
}

TEST_F(LibUSBDeviceManagerTest, AnUntakenDeviceIsOfferedAgainAndIsNoChange)
{
    Listener first("first", journal, false);
    Listener second("second", journal, false);
    manager->AddListener(&first, false);
    manager->AddListener(&second, true);  // lists at once
    EXPECT_TRUE(journal.empty());
    PlugCamera();
    VexaTest::RecordingLog log;
    // A refused device isn't tracked, so the second cycle offers it afresh: two listeners over two
    // cycles make four entries.
    manager->Cycle(false);
    manager->Cycle(false);
    EXPECT_EQ(journal, (std::vector<std::string>{"first add F0C5:DF29", "second add F0C5:DF29",
                                                 "first add F0C5:DF29", "second add F0C5:DF29"}));
    EXPECT_EQ(manager->NmrTrackedDevices(), 0);
    EXPECT_EQ(manager->DeviceUpdateCount(), 0);
    EXPECT_EQ(manager->NmrTrackedDevices(), 0);
    EXPECT_TRUE(log.Contains("Not Added To Listener"));
    // The same object each time: a known device keeps it while attached.
    EXPECT_EQ(first.offered[0], first.offered[1]);

    // Opened by someone else meanwhile, it is neither tracked nor offered.
    ASSERT_TRUE(first.offered[0]->Open());
    log.Clear();
    manager->Cycle(false);
    EXPECT_TRUE(log.Contains("Already Open"));
    EXPECT_EQ(first.offered.size(), 2u);
    first.offered[0]->Close();
}

TEST_F(LibUSBDeviceManagerTest, WithOpenDevicesAFailedOpenIsSkippedAndAnUntakenDeviceClosed)
{
    Build(true, false);
    Listener only("only", journal, false);
    manager->AddListener(&only, false);
    PlugCamera();
    // With its default count the fault hits one call, so the first cycle's open fails and the
    // second one succeeds.
    VexaSim::SimFault open;
    open.match.kind = SimCallKind::Open;
    open.code = LIBUSB_ERROR_ACCESS;
    bus.InjectFault(open);
    VexaTest::RecordingLog log;
    manager->Cycle(false);
    EXPECT_TRUE(log.Contains("Can't Open"));
    EXPECT_TRUE(journal.empty());
    // Next time it opens, is offered, and is closed again when nobody takes it.
    manager->Cycle(false);
    ASSERT_EQ(only.offered.size(), 1u);
    EXPECT_FALSE(only.offered[0]->IsOpen());
    // One close for the one open that succeeded; the failed open left no handle.
    EXPECT_EQ(bus.CountCalls(SimCallKind::Close), 1);
    EXPECT_EQ(bus.NmrOpenHandles(), 0);
    // A listener that takes it keeps it open.
    only.SetTakes(true);
    manager->Cycle(false);
    EXPECT_TRUE(only.taken.at(0)->IsOpen());
    only.taken[0]->Close();
}

TEST_F(LibUSBDeviceManagerTest, AnUnpluggedDeviceIsReportedToEveryListenerBeforeItGoes)
{
    Listener first("first", journal, false);
    Listener second("second", journal, true);
    manager->AddListener(&first, false);
    manager->AddListener(&second, false);
    int camera = PlugCamera(0xDF29);
    PlugCamera(0xDF2A);
    manager->Cycle(false);
    ASSERT_EQ(second.taken.size(), 2u);
    // Both pointers are saved while the object lives. After the removal leaving is compared by
    // address and not dereferenced.
    ILibUSBDevice* leaving = second.taken[0];
    libusb_device* raw = leaving->RawDevice();
    ASSERT_EQ(Listener::Id(leaving), "F0C5:DF29");
    journal.clear();

    bus.Unplug(camera);
    ++detector.count;
    VexaTest::RecordingLog log;
    // This call runs a listing itself when the detector count has moved, so the removal happens
    // inside it. The result counts listings that changed something, not devices: two cameras added
    // in one cycle make 1, the removal 2 and the return 3.
    EXPECT_EQ(manager->DeviceUpdateCount(), 2);
    EXPECT_EQ(journal, (std::vector<std::string>{"first remove F0C5:DF29", "second remove F0C5:DF29"}));
    EXPECT_EQ(first.removed, std::vector<ILibUSBDevice*>{leaving});
    EXPECT_TRUE(log.Contains("Removing"));
    EXPECT_EQ(manager->NmrTrackedDevices(), 1);
    // Deleted afterwards: its reference on the libusb device is gone.
    EXPECT_LE(bus.ReferenceCount(raw), 0);

    // Plugged in again it is a new device with a new object.
    bus.Plug(camera);
    ++detector.count;
    journal.clear();
    EXPECT_EQ(manager->DeviceUpdateCount(), 3);
    EXPECT_EQ(journal, (std::vector<std::string>{"first add F0C5:DF29", "second add F0C5:DF29"}));
    EXPECT_NE(second.taken.back()->RawDevice(), raw);
}

TEST_F(LibUSBDeviceManagerTest, CyclesListOnlyWhenTheDetectorCountMoved)
{
    Listener only("only", journal, true);
    manager->AddListener(&only, false);
    PlugCamera();
    // The first cycle lists although the count wasn't raised, as nothing has been listed yet.
    // After that an unmoved count adds no listing, Cycle(false) adds one regardless, and a raised
    // count adds one, giving 1, 1, 2, 3.
    manager->Cycle(true);
    EXPECT_EQ(Listings(), 1);
    manager->Cycle(true);
    EXPECT_EQ(manager->DeviceUpdateCount(), 1);
    EXPECT_EQ(Listings(), 1);
    manager->Cycle(false);
    EXPECT_EQ(Listings(), 2);
    ++detector.count;
    EXPECT_EQ(manager->DeviceUpdateCount(), 1);
    EXPECT_EQ(Listings(), 3);
    EXPECT_FALSE(lister->NeedsRefresh());
}

TEST_F(LibUSBDeviceManagerTest, AnFx3DeviceWithFirmwareIsProbedClosedAndOffered)
{
    Listener only("only", journal, true);
    manager->AddListener(&only, false);
    // One probe request finds the firmware running, so no upload is tried, and the listener gets
    // the device closed.
    auto bridge = Fx3(kMaker, 0xDFC0, true);
    bus.Plug(bridge);
    manager->Cycle(false);
    ASSERT_EQ(only.taken.size(), 1u);
    EXPECT_FALSE(only.taken[0]->IsOpen());
    EXPECT_EQ(bridge->ProbeRequests(), 1);
    EXPECT_EQ(lister->Fx3Manager().NmrFirmwareUploadAttempts(), 0);
    EXPECT_EQ(only.taken[0]->Type(), VexaCore::USBDeviceTypeFX3);
}

// A blank FX3 device is booted in the listing that finds it and never offered there; it comes
// back as a new device, which the next listing after the detector moved offers once.
TEST_F(LibUSBDeviceManagerTest, ABlankFx3DeviceIsBootedAndItsSuccessorOffered)
{
    struct Case
    {
        const char* what;
        uint16_t vid;
        uint16_t pid;
        bool cypressExamples;
        // The identity the device returns with: the second case leaves as 04B4:00F3 and comes back
        // as F0C5:DFC0.
        std::string offeredAs;
    };
    const Case cases[] = {
        {"the maker's blank camera", kMaker, 0xDFC0, false, "F0C5:DFC0"},
        {"the chip's boot loader identity", 0x04B4, 0x00F3, true, "F0C5:DFC0"},
    };
    for (const Case& c : cases) {
        journal.clear();
        VexaCore::FX3DebugSettings::AllowCypressExamples.store(c.cypressExamples);
        // A new lister also starts the upload counters at zero, which the expected counts of 1
        // rely on. The switch above must be on before the cycle, or the filter would refuse
        // 04B4:00F3.
        Build(false, false);
        Listener only("only", journal, true);
        manager->AddListener(&only, false);
        auto bridge = Fx3(c.vid, c.pid, false);
        int id = bus.Plug(bridge);
        VexaCore::Platform::ScopedSleepRecorder sleeps;
        manager->Cycle(true);
        EXPECT_TRUE(journal.empty()) << c.what;
        EXPECT_EQ(bridge->Jumps().size(), 1u) << c.what;
        EXPECT_EQ(lister->Fx3Manager().NmrFirmwareUploadSuccess(), 1) << c.what;
        EXPECT_FALSE(bus.IsAttached(id)) << c.what;
        EXPECT_EQ(bus.NmrOpenHandles(), 0) << c.what;

        bridge->Return();
        // One step for the departure and one for the return; with an unmoved count Cycle(true)
        // would not list.
        detector.count += 2;
        manager->Cycle(true);
        EXPECT_EQ(journal, std::vector<std::string>{"only add " + c.offeredAs}) << c.what;
        manager->Cycle(true);
        EXPECT_EQ(journal.size(), 1u) << c.what;
        EXPECT_EQ(lister->Fx3Manager().NmrFirmwareUploadAttempts(), 1) << c.what;
        bus.Unplug(id);
        // The listener is a local of this pass, so the manager that knows it goes first.
        manager.reset();
        lister.reset();
    }
}

// The same through the real detector, with the boot loader's successor arriving after the
// listing and while it still runs: either way the next Cycle(true) finds it.
TEST_F(LibUSBDeviceManagerTest, TheRealDetectorSeesABootedDeviceComeBack)
{
    for (bool duringListing : {false, true}) {
        journal.clear();
        // Waiting for the detector's first HandleEvents call makes sure it is pumping events
        // before anything is plugged in.
        VexaSim::SimGate pumping = bus.Gate({SimCallKind::HandleEvents}, false);
        VexaCore::USBDetectorConsole real(&usb, false);
        ASSERT_TRUE(pumping.WaitEntered(1));
        Build(false, false, &real);
        Listener only("only", journal, true);
        manager->AddListener(&only, false);
        auto bridge = Fx3(kMaker, 0xDFC0, false);
        // Waits up to 20 seconds and reads the count again after each wait, so an early wake-up
        // does no harm. The last read after the loop still accepts a change that came right at the
        // deadline.
        auto countReached = [&real](int target) {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (real.ChangeCount() < target && std::chrono::steady_clock::now() < deadline)
                real.WaitForDeviceChanged(100);
            return real.ChangeCount() >= target;
        };
        // Targets are relative to this value: +1 is the blank device arriving, +2 its departure
        // for the boot and +3 its return.
        const int start = real.ChangeCount();
        if (duringListing) {
            // Back when the lister closes the device object it discards after the boot; the
            // detector counts the removal and the arrival before the listing goes on.
            bridge->ReturnAtCall({SimCallKind::Close}, 1, [&] { ASSERT_TRUE(countReached(start + 3)); });
        }
        int id = bus.Plug(bridge);
        ASSERT_TRUE(countReached(start + 1));
        manager->Cycle(true);
        EXPECT_TRUE(journal.empty());
        if (!duringListing) {
            ASSERT_TRUE(countReached(start + 2));
            bridge->Return();
            ASSERT_TRUE(countReached(start + 3));
        }
        // Holds in both orders: changes counted while a listing runs must not pass as seen by it,
        // or in the second pass the returned camera would not be offered.
        EXPECT_TRUE(lister->NeedsRefresh()) << "during: " << duringListing;
        manager->Cycle(true);
        EXPECT_EQ(journal, std::vector<std::string>{"only add F0C5:DFC0"}) << "during: " << duringListing;
        bus.Unplug(id);
        // The lister points to real, a local of this pass, so it has to be gone before real is.
        manager.reset();
        lister.reset();
        bus.SetCallHook(nullptr);
    }
}

// A change counted while a listing runs makes the next cycle list again.
TEST_F(LibUSBDeviceManagerTest, AChangeDuringTheListingIsNotLost)
{
    Listener only("only", journal, true);
    manager->AddListener(&only, false);
    PlugCamera();
    // Raises the count in the middle of a listing, as a device arriving just then would. With the
    // hook removed, the second cycle ends on an unmoved count and NeedsRefresh turns false.
    bus.SetCallHook([this](const VexaSim::SimCall& call) {
        if (call.kind == SimCallKind::GetDeviceList)
            ++detector.count;
    });
    manager->Cycle(true);
    bus.SetCallHook(nullptr);
    EXPECT_TRUE(lister->NeedsRefresh());
    manager->Cycle(true);
    EXPECT_FALSE(lister->NeedsRefresh());
}

// A listing that fails says nothing about the devices: none is removed, and the next cycle
// tries again.
TEST_F(LibUSBDeviceManagerTest, AFailedListingRemovesNothing)
{
    Listener only("only", journal, true);
    manager->AddListener(&only, false);
    PlugCamera(0xDF29);
    PlugCamera(0xDF2A);
    manager->Cycle(true);
    ASSERT_EQ(manager->NmrTrackedDevices(), 2);
    VexaSim::SimFault listing;
    listing.match.kind = SimCallKind::GetDeviceList;
    listing.code = LIBUSB_ERROR_NO_MEM;
    bus.InjectFault(listing);
    ++detector.count;
    VexaTest::RecordingLog log;
    // The raised count makes this call list; the listing fails and the update count stays at 1.
    // The logged -11 is LIBUSB_ERROR_NO_MEM.
    EXPECT_EQ(manager->DeviceUpdateCount(), 1);
    EXPECT_TRUE(log.Contains("LibUSB GetDeviceList Failed: -11"));
    EXPECT_TRUE(only.removed.empty());
    EXPECT_EQ(manager->NmrTrackedDevices(), 2);
    EXPECT_TRUE(lister->NeedsRefresh());
    journal.clear();
    // Lists again without a new detector step, because the failure left NeedsRefresh true. The
    // fault is used up and both cameras are already tracked, so the listener hears nothing.
    EXPECT_EQ(manager->DeviceUpdateCount(), 1);
    EXPECT_TRUE(journal.empty());
    EXPECT_FALSE(lister->NeedsRefresh());
}

TEST_F(LibUSBDeviceManagerTest, WithoutALibusbContextListingsAreEmpty)
{
    VexaSim::SimFault init;
    init.match.kind = SimCallKind::Init;
    init.code = LIBUSB_ERROR_OTHER;
    // Keeps the fault on for repeated Init calls. It is set after SetUp built the lister and still
    // takes effect, so the context is first asked for by a listing. One Init over two cycles shows
    // that the failure is not retried.
    init.times = -1;
    bus.InjectFault(init);
    Listener only("only", journal, true);
    manager->AddListener(&only, false);
    PlugCamera();
    manager->Cycle(false);
    ++detector.count;
    manager->Cycle(true);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(Listings(), 0);
    EXPECT_EQ(bus.CountCalls(SimCallKind::Init), 1);
    EXPECT_FALSE(lister->NeedsRefresh());
}

// With drop-closed the lister makes a new object for a closed device at each listing; the
// listeners hear of the old object's removal before it is deleted and are offered the new one.
TEST_F(LibUSBDeviceManagerTest, DropClosedReplacesTheObjectsOfClosedDevices)
{
    Build(false, true);
    Listener only("only", journal, true);
    manager->AddListener(&only, false);
    PlugCamera();
    manager->Cycle(false);
    manager->Cycle(false);
    ASSERT_EQ(only.taken.size(), 2u);
    // The old object is deleted by now, so just its address is compared. The saved libusb pointers
    // are equal because the device itself stayed on the bus.
    EXPECT_EQ(only.removed, std::vector<ILibUSBDevice*>{only.taken[0]});
    EXPECT_NE(only.taken[0], only.taken[1]);
    EXPECT_EQ(only.raws[0], only.raws[1]);
    // An open device keeps its object.
    ASSERT_TRUE(only.taken[1]->Open());
    manager->Cycle(false);
    EXPECT_EQ(only.taken.size(), 2u);
    only.taken[1]->Close();
}

TEST_F(LibUSBDeviceManagerTest, ShutdownReleasesEveryDevice)
{
    Listener only("only", journal, true);
    manager->AddListener(&only, false);
    PlugCamera(0xDF29);
    int leaving = PlugCamera(0xDF2A);
    manager->Cycle(false);
    ASSERT_TRUE(only.taken[0]->Open());
    bus.Unplug(leaving);
    // Listed but not freed: the shutdown frees the held list and the vanished device too.
    lister->ObtainDevices();
    lister->Shutdown();
    EXPECT_EQ(bus.NmrOpenHandles(), 0);
    // Deleting both after the shutdown must not release anything again; equal Init and Exit counts
    // show that the context was ended once.
    manager.reset();
    lister.reset();
    EXPECT_EQ(bus.CountCalls(SimCallKind::Init), bus.CountCalls(SimCallKind::Exit));
}

} // namespace
