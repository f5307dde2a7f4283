// Hot-plug end to end: cameras of every kind come with their plugs and go with their unplugs
// through the system's own detector, listers, device managers and camera managers, over the
// simulated USB bus, the simulated legacy library, the simulated FlyCapture2 bus and a
// simulated remote service on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "camera/IVexaCamera.h"
#include "camera/fx2/VexaCameraBrivo.h"
#include "camera/fx2/VexaCameraSciCam.h"
#include "camera/fx2/VexaCameraSonySci.h"
#include "camera/fx2/VexaCameraVym.h"
#include "camera/fx2/VexaCameraZelk.h"
#include "camera/fx3/VexaCameraE2V.h"
#include "camera/fx3/VexaCameraFX3Blank.h"
#include "camera/fx3/VexaCameraSonyIMX249.h"
#include "camera/fx3/VexaCameraSonyIMX304.h"
#include "camera/fx3/VexaCameraSonyIMX428.h"
#include "camera/fx3/VexaCameraSonyIMX428EC.h"
#include "camera/fx3/VexaCameraSonyIMX455.h"
#include "camera/fx3/VexaCameraTestCamera.h"
#include "camera/fx3/VexaCameraVexaPelda.h"
#include "camera/other/VexaCameraOstra.h"
#include "camera/other/VexaCameraSkylo.h"
#include "camera/other/VexaCameraUSB1.h"
#include "core/CorvanTypes.h"
#include "platform/PlatformSleep.h"
#include "support/camera/CameraHotPlugRig.h"
#include "support/camera/ConnectionStateWatch.h"
#include "support/camera/SimCameraPlug.h"
#include "support/common/ProcessThreads.h"
#include "support/usb/SimBusFixture.h"

namespace VexaTest {
namespace {

using namespace VexaCore;

constexpr std::uintptr_t FirstHandle = 101;
constexpr std::uintptr_t LegacyHandle = 0x7701;
constexpr uint32_t RemoteHandle = 0x40000101;
constexpr unsigned FlyCaptureSerial = 7001;
constexpr int RemoteDisconnectMethod = 213;

void* AsHandle(std::uintptr_t value)
{
    return reinterpret_cast<void*>(value);
}

template <class Camera>
bool Is(IVexaCamera* camera)
{
    return camera != nullptr && typeid(*camera) == typeid(Camera);
}

// One row of the libusb camera factory: the device it is plugged as and the class it gives.
struct FactoryRow
{
    const char* name;
    VexaUSBDeviceType type;
    uint16_t productID;   // 0: the family's usual one
    bool (*isClass)(IVexaCamera*);
    bool blankBridge = false;   // plugged without firmware: the lister boots it first
};

const std::vector<FactoryRow>& Rows()
{
    static const std::vector<FactoryRow> rows = {
        {"blank FX3 camera", USBDeviceTypeFX3, 0xDFC0, Is<VexaCameraFX3Blank>},
        {"Pelda C1", USBDeviceTypeFX3, 0xDFC1, Is<VexaCameraVexaPelda>},
        {"IMX428", USBDeviceTypeFX3, 0xDFC2, Is<VexaCameraSonyIMX428>},
        {"Pelda C3", USBDeviceTypeFX3, 0xDFC3, Is<VexaCameraVexaPelda>},
        {"IMX249", USBDeviceTypeFX3, 0xDFC4, Is<VexaCameraSonyIMX249>},
        {"IMX304", USBDeviceTypeFX3, 0xDFC5, Is<VexaCameraSonyIMX304>},
        {"Pelda C6", USBDeviceTypeFX3, 0xDFC6, Is<VexaCameraVexaPelda>},
        {"IMX428 EC", USBDeviceTypeFX3, 0xDFC7, Is<VexaCameraSonyIMX428EC>},
        {"IMX455", USBDeviceTypeFX3, 0xDFC8, Is<VexaCameraSonyIMX455>},
        {"IMX304 variant", USBDeviceTypeFX3, 0xDFC9, Is<VexaCameraSonyIMX304>},
        {"E2V", USBDeviceTypeFX3, 0xDFCA, Is<VexaCameraE2V>},
        {"IMX249 variant", USBDeviceTypeFX3, 0xDFCB, Is<VexaCameraSonyIMX249>},
        {"IMX428 variant", USBDeviceTypeFX3, 0xDFCC, Is<VexaCameraSonyIMX428>},
        {"Vym", USBDeviceTypeVym, 0, Is<VexaCameraVym>},
        {"Zelk", USBDeviceTypeZelk, 0, Is<VexaCameraZelk>},
        {"Brivo", USBDeviceTypeBrivo, 0, Is<VexaCameraBrivo>},
        {"SciCam", USBDeviceTypeSciCam, 0, Is<VexaCameraSciCam>},
        {"SonySci", USBDeviceTypeSonySci, 0, Is<VexaCameraSonySci>},
        {"test camera", USBDeviceTypeTestCamera, 0, Is<VexaCameraTestCamera>},
        {"IMX455 without firmware", USBDeviceTypeFX3, 0xDFC8, Is<VexaCameraSonyIMX455>, true},
    };
    return rows;
}

// A camera the graph built: which manager has it, its handle, its device, the threads that
// started while it was built, and a host waiting on its connection state.
struct Built
{
    std::string name;
    IVexaCameraManager* manager = nullptr;
    void* handle = nullptr;
    void* device = nullptr;
    std::set<int> threads;
    std::unique_ptr<ConnectionStateWatch> watch;
};

class CameraHotPlugTest : public SimBusFixture
{
protected:
    void SetUp() override
    {
        baselineThreads = CountThreads();
        rig = std::make_unique<CameraHotPlugRig>(bus);
        ASSERT_TRUE(rig->Ready()) << rig->Problem();
        rig->Cycle();   // the first listings: nothing plugged yet
    }
    void TearDown() override
    {
        built.clear();
        rig.reset();
        plugs.clear();
        EXPECT_TRUE(ThreadsSettleAtMost(baselineThreads))
            << CountThreads() << " threads, " << baselineThreads << " before the rig";
        SimBusFixture::TearDown();
    }

    // Waits for the detector's count to reach target, then cycles, noting the threads that
    // started meanwhile.
    std::set<int> CycleAt(int target)
    {
        EXPECT_TRUE(rig->AwaitChangeCount(target)) << "count " << rig->ChangeCount();
        return CycleNow();
    }
    std::set<int> CycleNow()
    {
        const std::set<int> before = ThreadIds();
        rig->Cycle();
        return NewThreads(before, ThreadIds());
    }

    int Connected() const
    {
        return rig->cameras->NmrCamera() + rig->flyCameras->NmrCamera() +
            rig->legacyCameras->NmrCamera() + rig->remoteCameras->NmrCamera();
    }

    // Records the camera the manager now has under handle, with a host waiting on its state.
    Built& Note(const std::string& name, IVexaCameraManager& manager, void* handle,
                std::set<int> threads)
    {
        auto entry = std::make_unique<Built>();
        entry->name = name;
        entry->manager = &manager;
        entry->handle = handle;
        entry->threads = std::move(threads);
        IVexaCamera* camera = manager.LockCamera(handle);
        if (camera != nullptr) {
            entry->device = static_cast<IVexaCameraEditor*>(camera)->Device();
            manager.ReleaseCamera(camera);
        }
        entry->watch = std::make_unique<ConnectionStateWatch>(manager, handle);
        built.push_back(std::move(entry));
        return *built.back();
    }

    // Checks what an unplug must have left: the state the host saw, the pause that let it leave
    // (recorded on this thread), the camera gone from its manager and its threads ended.
    void ExpectGone(Built& camera)
    {
        SCOPED_TRACE(camera.name);
        EXPECT_EQ(camera.watch->Seen(), CORVAN_REMOVED);
        EXPECT_GE(std::count(sleeps.Sleeps().begin(), sleeps.Sleeps().end(),
                             VexaCameraManagerBase::UnplugPauseMS),
                  1);
        sleeps.Clear();
        EXPECT_FALSE(camera.manager->CameraConnected(camera.handle));
        EXPECT_EQ(camera.manager->LockCamera(camera.handle), nullptr);
        EXPECT_TRUE(ThreadsEnd(camera.threads)) << camera.threads.size() << " threads of it";
    }

    Platform::ScopedSleepRecorder sleeps;   // every wait of a creation or an unplug
    int baselineThreads = 0;
    std::vector<std::unique_ptr<SimCameraPlug>> plugs;
    std::unique_ptr<CameraHotPlugRig> rig;
    std::vector<std::unique_ptr<Built>> built;
};

TEST_F(CameraHotPlugTest, EveryKindOfCameraComesWithItsPlugAndGoesWithItsUnplug)
{
    std::uintptr_t next = FirstHandle;   // every creation takes one generator handle

    // --- One camera per factory row, each built at the cycle after its plug ---
    for (const FactoryRow& row : Rows()) {
        SCOPED_TRACE(row.name);
        SimCameraPlug::Options options;
        options.mode = SimCameraPlug::Mode::BusOnly;
        options.blankBridge = row.blankBridge;
        const int mark = rig->ChangeCount();
        plugs.push_back(std::make_unique<SimCameraPlug>(bus, row.type, row.productID, options));
        SimCameraPlug& plug = *plugs.back();
        ASSERT_TRUE(plug.Ready()) << plug.Problem();
        const int count = rig->cameras->NmrCamera();
        std::set<int> threads = CycleAt(mark + 1);
        if (row.blankBridge) {
            // The listing booted the bridge, which left; no camera yet, and no handle taken.
            ASSERT_EQ(plug.Bridge()->Jumps().size(), 1u);
            EXPECT_EQ(rig->cameras->NmrCamera(), count);
            ASSERT_TRUE(plug.Bridge()->AwaitingReturn());
            plug.Bridge()->Return();
            threads = CycleAt(mark + 3);   // the leave and the return
        }
        ASSERT_EQ(rig->cameras->NmrCamera(), count + 1);
        void* handle = AsHandle(next++);
        IVexaCamera* camera = rig->cameras->LockCamera(handle);
        ASSERT_NE(camera, nullptr) << "no camera with handle " << (next - 1);
        EXPECT_TRUE(row.isClass(camera)) << typeid(*camera).name();
        EXPECT_EQ(camera->GetDeviceType(), row.type);
        EXPECT_EQ(camera->GetHandle(), handle);
        EXPECT_EQ(
            static_cast<ILibUSBDevice*>(static_cast<IVexaCameraEditor*>(camera)->Device())->PID(),
            plug.ProductID());
        rig->cameras->ReleaseCamera(camera);
        Note(row.name, *rig->cameras, handle, std::move(threads));
    }
    EXPECT_TRUE(rig->usbWitness->refused.empty()) << "a device the camera manager refused";

    // --- The foreign kinds ---
    int mark = rig->ChangeCount();
    rig->PlugFlyCapture(FlyCaptureSerial);
    {
        std::set<int> threads = CycleAt(mark + 1);
        void* handle = AsHandle(next++);
        IVexaCamera* camera = rig->flyCameras->LockCamera(handle);
        ASSERT_NE(camera, nullptr);
        EXPECT_TRUE(Is<VexaCameraOstra>(camera));
        EXPECT_EQ(camera->GetDeviceType(), USBDeviceTypeFlyCapture);
        rig->flyCameras->ReleaseCamera(camera);
        Note("FlyCapture", *rig->flyCameras, handle, std::move(threads));
    }
    mark = rig->ChangeCount();
    ASSERT_TRUE(rig->PlugLegacy(0, "Legacy Camera", "L-0101", LegacyHandle));
    {
        std::set<int> threads = CycleAt(mark + 1);
        ++next;   // the creation took one; the camera answers the library's handle
        IVexaCamera* camera = rig->legacyCameras->LockCamera(AsHandle(LegacyHandle));
        ASSERT_NE(camera, nullptr);
        EXPECT_TRUE(Is<VexaCameraUSB1>(camera));
        EXPECT_EQ(camera->GetDeviceType(), USBDeviceTypeUSB1);
        EXPECT_EQ(camera->GetHandle(), AsHandle(LegacyHandle));
        rig->legacyCameras->ReleaseCamera(camera);
        Note("legacy", *rig->legacyCameras, AsHandle(LegacyHandle), std::move(threads));
    }
    rig->PlugRemote(0, "Remote Camera", "R-0101", RemoteHandle);
    {
        std::set<int> threads = CycleNow();   // the keep-alive's poll sees the new count
        ++next;
        IVexaCamera* camera = rig->remoteCameras->LockCamera(AsHandle(RemoteHandle));
        ASSERT_NE(camera, nullptr);
        EXPECT_TRUE(Is<VexaCameraSkylo>(camera));
        EXPECT_EQ(camera->GetDeviceType(), USBDeviceTypeSkylo);
        EXPECT_EQ(camera->GetHandle(), AsHandle(RemoteHandle));
        rig->remoteCameras->ReleaseCamera(camera);
        Note("remote", *rig->remoteCameras, AsHandle(RemoteHandle), std::move(threads));
    }
    EXPECT_EQ(rig->generator.GetNext(), AsHandle(next)) << "one handle per creation, no more";
    ++next;
    EXPECT_EQ(Connected(), static_cast<int>(built.size()));
    for (const auto& camera : built)
        EXPECT_EQ(camera->watch->StateAtStart(), CORVAN_CONNECTED) << camera->name;

    // --- Unplugs: each libusb camera goes at the cycle after its device left the bus ---
    int libusbLeft = static_cast<int>(plugs.size());
    EXPECT_EQ(bus.NmrOpenHandles(), libusbLeft) << "one open handle per libusb camera";
    for (size_t i = 0; i < plugs.size(); ++i) {
        Built& camera = *built[i];
        SCOPED_TRACE(camera.name);
        rig->usbWitness->removals.clear();
        sleeps.Clear();
        mark = rig->ChangeCount();
        bus.Unplug(plugs[i]->BusId());
        CycleAt(mark + 1);
        ASSERT_EQ(rig->usbWitness->removals.size(), 1u);
        const auto& removal = rig->usbWitness->removals[0];
        EXPECT_EQ(static_cast<void*>(removal.device), camera.device);
        EXPECT_FALSE(removal.deviceOpen);
        EXPECT_FALSE(removal.cameraListed);
        ExpectGone(camera);
        EXPECT_EQ(bus.NmrOpenHandles(), --libusbLeft) << "its device is closed";
        for (const std::string& leftover : plugs[i]->Leftovers())
            ADD_FAILURE() << "left on the simulated camera: " << leftover;
    }
    {
        Built& camera = *built[plugs.size()];
        SCOPED_TRACE(camera.name);
        sleeps.Clear();
        mark = rig->ChangeCount();
        rig->UnplugFlyCapture(FlyCaptureSerial);
        CycleAt(mark + 1);
        ASSERT_EQ(rig->flyWitness->removals.size(), 1u);
        EXPECT_EQ(static_cast<void*>(rig->flyWitness->removals[0].device), camera.device);
        EXPECT_FALSE(rig->flyWitness->removals[0].deviceOpen);
        EXPECT_FALSE(rig->flyWitness->removals[0].cameraListed);
        ExpectGone(camera);
    }
    Built& legacy = *built[plugs.size() + 1];
    {
        SCOPED_TRACE("legacy");
        mark = rig->ChangeCount();
        ASSERT_TRUE(rig->UnplugLegacy(0));
        CycleAt(mark + 1);
        EXPECT_TRUE(rig->legacyWitness->removals.empty());
        EXPECT_FALSE(legacy.watch->Changed());
        EXPECT_TRUE(rig->legacyCameras->CameraConnected(legacy.handle)) << "kept until Shutdown";
    }
    {
        Built& camera = *built[plugs.size() + 2];
        SCOPED_TRACE(camera.name);
        sleeps.Clear();
        rig->UnplugRemote(0);
        CycleNow();
        ASSERT_EQ(rig->remoteWitness->removals.size(), 1u);
        EXPECT_EQ(static_cast<void*>(rig->remoteWitness->removals[0].device), camera.device);
        EXPECT_FALSE(rig->remoteWitness->removals[0].cameraListed);
        ExpectGone(camera);
        EXPECT_EQ(rig->RemoteRequests(RemoteDisconnectMethod, RemoteHandle), 1u)
            << "its device is closed";
    }
    EXPECT_EQ(Connected(), 1);

    // --- Shutdown: the legacy camera goes, without a removal state ---
    EXPECT_EQ(legacy.watch->Seen(0), ConnectionStateWatch::NotSeen);
    rig->Shutdown();
    EXPECT_EQ(Connected(), 0);
    EXPECT_TRUE(ThreadsEnd(legacy.threads));
}

}   // namespace
}   // namespace VexaTest
