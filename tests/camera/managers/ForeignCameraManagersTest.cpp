/*
 * Tests the camera managers for FlyCapture, legacy and remote devices: how a device is matched to
 * its camera, which handle the camera answers to, and how a disconnected camera is resumed.
 * FlyCapture cameras are named by generator handles, the other two by the handle their device
 * already has. One typed suite runs the same tests on the legacy and remote managers over fake
 * wrappers, with scripted failures and a gate to control the creation. The last two tests repeat
 * the quick connect against the simulated library and the simulated service. Handles drawn are
 * counted by asking the generator for its next one at the end.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera/managers/CorvanHandleGenerator.h"
#include "camera/managers/VexaCameraManagerFlyCapture.h"
#include "camera/managers/VexaCameraManagerSkylo.h"
#include "camera/managers/VexaCameraManagerUSB1.h"
#include "camera/other/VexaCameraOstra.h"
#include "camera/other/VexaCameraSkylo.h"
#include "camera/other/VexaCameraUSB1.h"
#include "device/legacy/USB1Device.h"
#include "device/legacy/USB1Wrapper.h"
#include "exposure/threads/IExposureInfo.h"
#include "platform/PlatformSleep.h"
#include "remote/devices/SkyloDevice.h"
#include "sim/legacy/SimCorvanLibrary.h"
#include "support/common/Eventually.h"
#include "support/exposure/ExposureThreadDoubles.h"
#include "support/flycapture/FakeFlyCaptureDevice.h"
#include "support/legacy/FakeUSB1Device.h"
#include "support/legacy/FakeUSB1Wrapper.h"
#include "support/remote/FakeSkyloDevice.h"
#include "support/remote/MockSkyloWrapper.h"
#include "support/remote/SkyloWrapperFixture.h"

namespace VexaTest {
namespace {

using ::testing::_;
using ::testing::NiceMock;
using VexaCore::CorvanHandleGenerator;
using VexaCore::IVexaCamera;
using VexaCore::IVexaCameraEditor;

// The limit in milliseconds for conditions that another thread brings about.
constexpr int WaitMs = 10000;

// Builds the pointer a generator would give: a new one starts at 101, so HandleOf(102) is its
// second handle.
void* HandleOf(uintptr_t value)
{
    return reinterpret_cast<void*>(value);
}

// Takes a plain pointer because a suspended camera can no longer be locked by its handle; the
// tests keep the pointer from AddCamera to read its state.
CORVANCONNECTIONSTATE StateOf(IVexaCamera* camera)
{
    return camera->ConnectionState()->Get();
}

// --- The FlyCapture manager over a fake device

constexpr unsigned IdentityEntry = VexaCore::VexaCameraOstra::IdentityEntryAddress;
// The offset counts words of 4 bytes, so this address lies 16 times 4, or 0x40, bytes past the
// entry. Moving either address means changing the offset in the entry too.
constexpr unsigned IdentityLeaf = 0xFF100468u;   // the entry 0xD1000010 points 16 words on
constexpr unsigned Trigger = VexaCore::VexaCameraOstra::TriggerRegister;

// An open FlyCapture device that passes the Ostra identity check and whose triggered frames
// are ready at once, so the camera's resume exposures finish.
class IdentifiedFlyCaptureDevice : public FakeFlyCaptureDevice
{
public:
    // The device is opened here already, so a test can pass it straight to AddCamera. The script
    // callback keeps a pointer to this object, which must therefore stay where it was built.
    explicit IdentifiedFlyCaptureDevice(int serial) : FakeFlyCaptureDevice(serial)
    {
        (void)Open();
        // The leaf "1234744D": a header of three words, then the text.
        SetRegister(IdentityEntry, 0xD1000010u);
        SetRegister(IdentityLeaf, 3u << 16);
        // Each word holds four characters with the first in the top byte: 0x31323334 is "1234" and
        // the next word, 0x37343444, is "744D".
        SetRegister(IdentityLeaf + 4, 0x31323334u);
        SetRegister(IdentityLeaf + 8, 0x37343444u);
        // A read of the trigger register resets it to 0, so a value the camera wrote there does
        // not stay set and hold up its exposures. Reads of other registers change nothing.
        Script().OnCall("ReadRegister", [this](FakeCall& call) {
            if (static_cast<unsigned>(call.ints.at(0)) == Trigger)
                SetRegister(Trigger, 0);
        });
    }
};

TEST(FlyCaptureCameraManagerTest, ADeviceIsKnownByItsSerialNumberAndItsCamerasTakeGeneratorHandles)
{
    IdentifiedFlyCaptureDevice device(4242);
    IdentifiedFlyCaptureDevice twin(4242);   // the same camera listed again
    twin.SetName("Another name");
    IdentifiedFlyCaptureDevice other(4243);
    CorvanHandleGenerator generator;
    // Declared after the devices and the generator, so it is destroyed before them.
    VexaCore::VexaCameraManagerFlyCapture manager(&generator);
    VexaCore::Platform::ScopedSleepRecorder sleeps;

    // The first try fails the identity check and consumes handle 101; that camera closed the
    // device as it went, and the second try opens it again.
    device.Script().FailNext("ReadRegister");
    IVexaCameraEditor* camera = manager.AddCamera(&device);
    ASSERT_NE(camera, nullptr);
    EXPECT_NE(dynamic_cast<VexaCore::VexaCameraOstra*>(camera), nullptr);
    EXPECT_EQ(camera->GetHandle(), HandleOf(102));
    EXPECT_EQ(camera->Device(), static_cast<VexaCore::IFlyCaptureDevice*>(&device));
    EXPECT_EQ(StateOf(camera), CORVAN_CONNECTED);
    EXPECT_TRUE(device.IsOpen());

    // Only the serial counts: twin is another object with another name, yet it finds the camera,
    // while other, with 4243, finds nothing and its removal leaves the count at 1.
    EXPECT_EQ(manager.FindCamera(&twin), camera);
    EXPECT_EQ(manager.FindCamera(&other), nullptr);
    EXPECT_FALSE(manager.RemoveDevice(&other));
    EXPECT_EQ(manager.NmrCamera(), 1);
    EXPECT_TRUE(manager.RemoveDevice(&twin));
    EXPECT_EQ(manager.NmrCamera(), 0);
    // The failed try took 101 and the camera 102, so 103 shows that the lookups and removals drew
    // nothing.
    EXPECT_EQ(generator.GetNext(), HandleOf(103));
}

TEST(FlyCaptureCameraManagerTest, AConnectAfterADisconnectResumesTheSameCameraWithItsHandle)
{
    IdentifiedFlyCaptureDevice device(4242);
    IdentifiedFlyCaptureDevice twin(4242);
    CorvanHandleGenerator generator;
    VexaCore::VexaCameraManagerFlyCapture manager(&generator);

    IVexaCameraEditor* camera = manager.AddCamera(&device);
    ASSERT_NE(camera, nullptr);
    // Fetched before the disconnect and used again after it, which works because the suspended
    // camera object is kept and resumed, not rebuilt.
    VexaCore::IExposureInfo* info = camera->GetExposureInfo();
    // Removal by handle suspends the camera: it moves to the suspended count, and its state can
    // still be read through the old pointer.
    ASSERT_TRUE(manager.RemoveCamera(camera->GetHandle()));
    EXPECT_EQ(manager.NmrSuspendedCamera(), 1);
    EXPECT_EQ(StateOf(camera), CORVAN_DISCONNECTED);

    {
        // The resume's two short exposures: each recorded wait lets its image arrive.
        VexaCore::Platform::ScopedSleepRecorder sleeps(
            [&](int) { (void)Eventually([&] { return info->GetIsImageReady(); }, WaitMs); });
        // The twin is a different device object with the same serial, so the manager has to
        // recognise the suspended camera by that serial and return it.
        EXPECT_EQ(manager.AddCamera(&twin), camera);
    }
    EXPECT_EQ(camera->GetHandle(), HandleOf(101));
    EXPECT_EQ(StateOf(camera), CORVAN_CONNECTED);
    EXPECT_EQ(manager.NmrCamera(), 1);
    EXPECT_EQ(manager.NmrSuspendedCamera(), 0);
    EXPECT_EQ(generator.GetNext(), HandleOf(102)) << "a resume takes no handle";
    // A ready image does not yet mean that the exposure has ended, so the test also waits for Idle
    // before its locals are destroyed.
    ASSERT_TRUE(Eventually(
        [&] { return info->GetExposureState() == VexaCore::ExposureState::Idle; }, WaitMs));
}

// --- The legacy and remote managers over fakes, one suite for both

// Counts failed creations and holds one on a gate: a creation reads the camera's properties,
// and these run in that call.
struct CreationScript
{
    // Number of coming creations to fail. It is atomic because a quick connect builds its camera
    // on another thread than the one that sets this.
    std::atomic<int> failures{0};
    std::atomic<bool> gated{false};
    StepGate gate;

    // The properties call's verdict: false for a scripted failure.
    bool Properties()
    {
        if (gated.load())
            gate.Pass();
        // Each scripted failure is used up by the call it fails: with failures at 1, the first
        // call answers false and the second true.
        if (failures.load() > 0) {
            --failures;
            return false;
        }
        return true;
    }
};

// Supplies what the shared suite asks of a kind: the manager, camera and device types, the device
// type value, a script, a wrapper and DeviceHandle. RemoteKind has the same names, and a further
// kind would need them as well.
struct LegacyKind
{
    using Manager = VexaCore::VexaCameraManagerUSB1;
    using Camera = VexaCore::VexaCameraUSB1;
    using Device = FakeUSB1Device;
    static constexpr VexaCore::VexaUSBDeviceType Type = VexaCore::USBDeviceTypeUSB1;

    LegacyKind()
    {
        wrapper.Init();
        // Only a scripted failure overrides the result, with 1; otherwise the fake's own answer
        // stands.
        wrapper.Script().OnCall("Properties", [this](FakeCall& call) {
            if (!script.Properties())
                call.answer.result = 1;
        });
    }
    // The library's handle of slot index, as an open device has it.
    void* DeviceHandle(int index) { return wrapper.HandleOf(index); }

    // Declared before the wrapper so that it outlives it, since the wrapper's callback uses it.
    CreationScript script;
    FakeUSB1Wrapper wrapper;
};

struct RemoteKind
{
    using Manager = VexaCore::VexaCameraManagerSkylo;
    using Camera = VexaCore::VexaCameraSkylo;
    using Device = FakeSkyloDevice;
    static constexpr VexaCore::VexaUSBDeviceType Type = VexaCore::USBDeviceTypeSkylo;

    RemoteKind()
    {
        // The record is cleared before the verdict, so its fields are defined even when the call
        // fails. Here 0 means success and 1 failure.
        ON_CALL(wrapper, Properties(_, _)).WillByDefault([this](void*, CORVANPROPERTIES* record) {
            std::memset(record, 0, sizeof *record);
            return script.Properties() ? 0 : 1;
        });
    }
    // The service's handles, apart from the generator's so that a camera's handle shows where
    // it came from.
    void* DeviceHandle(int index) { return HandleOf(201 + static_cast<uintptr_t>(index)); }

    CreationScript script;
    // NiceMock lets the calls that no test set up pass without warnings, with gmock's default
    // answers.
    NiceMock<MockSkyloWrapper> wrapper;
};

// Gives each test a manager over the kind's wrapper and one device, "Camera A" with serial "S-1"
// on slot 0. The base class depends on the type parameter, so the tests must reach these members
// through this->.
template <class Kind>
class WrapperCameraManagerTest : public ::testing::Test
{
protected:
    using Device = typename Kind::Device;

    WrapperCameraManagerTest()
        : device(MakeDevice(0, "Camera A", "S-1")),
          manager(std::make_unique<typename Kind::Manager>(&generator, &kind.wrapper))
    {}
    // The body runs before any member is destroyed, so the sleep recorder, though declared last,
    // is still in place while the manager goes.
    ~WrapperCameraManagerTest() override
    {
        // Cameras go before the devices and the wrapper they borrow.
        manager.reset();
    }
    // A device of the kind with the handle of slot index.
    std::unique_ptr<Device> MakeDevice(int index, std::string name, std::string serial)
    {
        // Two calls with the same index give separate objects with one handle, which is how a test
        // makes the same camera appear again.
        auto made = std::make_unique<Device>(kind.DeviceHandle(index));
        made->name = std::move(name);
        made->serial = std::move(serial);
        return made;
    }

    // The order matters: the device's initializer uses kind, and the manager's uses both kind and
    // generator, so these two must be built first.
    Kind kind;
    CorvanHandleGenerator generator;
    std::unique_ptr<Device> device;
    std::unique_ptr<typename Kind::Manager> manager;
    // The unplug pause.
    VexaCore::Platform::ScopedSleepRecorder sleeps;
};

using Kinds = ::testing::Types<LegacyKind, RemoteKind>;
class KindNames
{
public:
    // GoogleTest asks this for each type in the list and puts the answer in the suite's name in
    // place of the type's index.
    template <class T>
    static std::string GetName(int)
    {
        // Every type other than LegacyKind is called Remote, so a third kind needs a case of its
        // own here.
        return std::is_same_v<T, LegacyKind> ? "Legacy" : "Remote";
    }
};
TYPED_TEST_SUITE(WrapperCameraManagerTest, Kinds, KindNames);

TYPED_TEST(WrapperCameraManagerTest, ADeviceIsKnownByItsNameAndSerial)
{
    IVexaCameraEditor* camera = this->manager->AddCamera(this->device.get());
    ASSERT_NE(camera, nullptr);
    struct Row
    {
        const char* name;
        std::string deviceName;
        std::string serial;
        bool same;
    };
    // The matching row has to come last: its RemoveDevice takes the camera away, and the rows
    // before it expect a count of 1.
    const std::vector<Row> rows = {
        {"another name", "Camera B", "S-1", false},
        {"another serial", "Camera A", "S-2", false},
        {"the same name and serial", "Camera A", "S-1", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // These devices sit on slot 1 while the camera's own is on slot 0. For the remote kind
        // that is handle 202 against 201, so the match in the last row cannot come from the
        // handle.
        auto other = this->MakeDevice(1, row.deviceName, row.serial);
        EXPECT_EQ(this->manager->FindCamera(other.get()), row.same ? camera : nullptr);
        EXPECT_EQ(this->manager->RemoveDevice(other.get()), row.same);
        EXPECT_EQ(this->manager->NmrCamera(), row.same ? 0 : 1);
    }
}

TYPED_TEST(WrapperCameraManagerTest, TheCameraAnswersTheDevicesHandleWhileTriesTakeGeneratorHandles)
{
    // The first try fails on its properties call, so AddCamera must try again within the same call
    // to return a camera.
    this->kind.script.failures = 1;
    IVexaCameraEditor* camera = this->manager->AddCamera(this->device.get());
    ASSERT_NE(camera, nullptr);
    EXPECT_NE(dynamic_cast<typename TypeParam::Camera*>(camera), nullptr);
    EXPECT_EQ(camera->GetDeviceType(), TypeParam::Type);
    void* handle = this->device->GetHandle();
    EXPECT_EQ(camera->GetHandle(), handle);
    EXPECT_EQ(camera->Device(), this->device.get());
    EXPECT_TRUE(this->manager->CameraConnected(handle));
    EXPECT_EQ(this->manager->LockCamera(handle), camera);
    // Each successful lock in these tests is paired with a release.
    EXPECT_TRUE(this->manager->ReleaseCamera(camera));
    // The failed try and the good one each took a handle from the generator; neither names
    // the camera.
    for (uintptr_t taken : {101u, 102u}) {
        EXPECT_FALSE(this->manager->CameraConnected(HandleOf(taken))) << taken;
        EXPECT_EQ(this->manager->LockCamera(HandleOf(taken)), nullptr) << taken;
    }
    EXPECT_EQ(this->generator.GetNext(), HandleOf(103));
}

TYPED_TEST(WrapperCameraManagerTest, AQuickConnectAnswersTheDevicesHandleAndTheBuiltCameraKeepsIt)
{
    // The first try fails, the second is held until the placeholder has been seen.
    this->kind.script.failures = 1;
    this->kind.script.gate.Hold();
    this->kind.script.gated = true;
    // This returns while the creation is still scripted to stop at the gate. The build therefore
    // has to run on another thread, because this one opens the gate only further down.
    void* handle = this->manager->QuickConnectCamera(this->device.get());
    EXPECT_EQ(handle, this->device->GetHandle());

    IVexaCamera* placeholder = this->manager->LockCamera(handle);
    ASSERT_NE(placeholder, nullptr);
    // The unknown type tells the placeholder from a built camera. It can be locked under the final
    // handle, but it does not count in NmrCamera.
    EXPECT_EQ(placeholder->GetDeviceType(), VexaCore::USBDeviceTypeUnknown);
    EXPECT_EQ(placeholder->GetHandle(), handle);
    EXPECT_EQ(StateOf(placeholder), CORVAN_CONNECTING);
    // Given back before the gate opens, so the test no longer holds the placeholder when the built
    // camera replaces it.
    EXPECT_TRUE(this->manager->ReleaseCamera(placeholder));
    EXPECT_EQ(this->manager->NmrCamera(), 0);
    // Cleared before the release, so later properties calls bypass the gate.
    this->kind.script.gated = false;
    this->kind.script.gate.Release();

    // Waits on CameraConnected because a successful lock would prove nothing: the placeholder
    // could already be locked under this handle.
    ASSERT_TRUE(Eventually([&] { return this->manager->CameraConnected(handle); }, WaitMs));
    IVexaCamera* camera = this->manager->LockCamera(handle);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetDeviceType(), TypeParam::Type);
    EXPECT_EQ(camera->GetHandle(), handle);
    EXPECT_EQ(StateOf(camera), CORVAN_CONNECTED);
    EXPECT_TRUE(this->manager->ReleaseCamera(camera));
    EXPECT_EQ(this->manager->NmrCamera(), 1);
    // Unlike AddCamera, whose two tries took 101 and 102, a quick connect leaves the generator
    // untouched even when its first try fails.
    EXPECT_EQ(this->generator.GetNext(), HandleOf(101)) << "the device's handle took none";
}

TYPED_TEST(WrapperCameraManagerTest, AConnectAfterADisconnectResumesTheSameCamera)
{
    IVexaCameraEditor* camera = this->manager->AddCamera(this->device.get());
    ASSERT_NE(camera, nullptr);
    void* handle = camera->GetHandle();
    // Same slot, name and serial as the first device, so both its identity and its handle agree
    // with the suspended camera.
    auto twin = this->MakeDevice(0, "Camera A", "S-1");

    // Once through a connect, once through a quick connect.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "connect" : "quick connect");
        ASSERT_TRUE(this->manager->RemoveCamera(handle));
        EXPECT_EQ(StateOf(camera), CORVAN_DISCONNECTED);
        EXPECT_FALSE(this->manager->CameraConnected(handle));
        EXPECT_EQ(this->manager->LockCamera(handle), nullptr) << "suspended cameras are not lent";
        EXPECT_EQ(this->manager->NmrSuspendedCamera(), 1);
        if (pass == 0)
            EXPECT_EQ(this->manager->AddCamera(twin.get()), camera);
        else
            EXPECT_EQ(this->manager->QuickConnectCamera(twin.get()), handle);
        EXPECT_EQ(camera->GetHandle(), handle);
        // Checked without waiting, even after the quick connect: a resumed camera is connected
        // when the call returns, with no placeholder in between.
        EXPECT_EQ(StateOf(camera), CORVAN_CONNECTED);
        EXPECT_TRUE(this->manager->CameraConnected(handle));
        EXPECT_EQ(this->manager->NmrCamera(), 1);
        EXPECT_EQ(this->manager->NmrSuspendedCamera(), 0);
    }
    EXPECT_EQ(this->generator.GetNext(), HandleOf(102)) << "only the first creation took one";
}

// --- Quick connect on the real simulators

// A foreign handle apart from every generator handle, so the camera's handle shows its origin.
constexpr uintptr_t LegacyForeignHandle = 7001;
constexpr uint32_t RemoteForeignHandle = 7002;

TEST(LegacyCameraManagerSimTest, AQuickConnectAnswersTheLibrarysHandleAndBuildsTheCamera)
{
    VexaSim::SimCorvanLibrary sim;
    VexaCore::USB1Wrapper wrapper{VexaSim::SimCorvanLibrary::FullPath()};
    wrapper.Init();
    ASSERT_TRUE(sim.Plug(0, sim.Camera("Legacy Camera", "L-0101")));
    sim.SetNextHandle(LegacyForeignHandle);
    VexaCore::USB1Device device{0, &wrapper};
    // Opening obtains the library's handle, so SetNextHandle has to come before it for the device
    // to get 7001.
    ASSERT_TRUE(device.Open());
    CorvanHandleGenerator generator;
    VexaCore::VexaCameraManagerUSB1 manager(&generator, &wrapper);

    void* handle = manager.QuickConnectCamera(&device);
    EXPECT_EQ(handle, HandleOf(LegacyForeignHandle));
    ASSERT_TRUE(Eventually([&] { return manager.CameraConnected(handle); }, WaitMs));
    IVexaCamera* camera = manager.LockCamera(handle);
    ASSERT_NE(camera, nullptr);
    EXPECT_NE(dynamic_cast<VexaCore::VexaCameraUSB1*>(camera), nullptr);
    EXPECT_EQ(camera->GetHandle(), handle);
    EXPECT_EQ(StateOf(camera), CORVAN_CONNECTED);
    EXPECT_TRUE(manager.ReleaseCamera(camera));
    EXPECT_EQ(manager.NmrCamera(), 1);
    // Entries without a handle are skipped. The others must carry 7001, which shows that no
    // generator number was passed to the library as a camera handle.
    for (const SimCorvanCall& call : sim.Calls())
        if (call.handle != nullptr) {
            EXPECT_EQ(call.handle, handle) << call.entry;
        }
    // Runs while the device, the wrapper and the simulated library still exist, because the camera
    // works through them.
    manager.Shutdown();
}

// Adds nothing to the fixture; the separate type gives these tests their own suite name.
class RemoteCameraManagerSimTest : public SkyloWrapperFixture
{};

TEST_F(RemoteCameraManagerSimTest, AQuickConnectAnswersTheServicesHandleAndBuildsTheCamera)
{
    VexaSim::SimRemoteDevice record;
    record.handle = RemoteForeignHandle;
    record.width = 320;
    record.height = 240;
    Cameras().SetDevice(0, record);
    StartService();
    VexaCore::SkyloWrapper* wrapper = &ConnectedWrapper();
    VexaCore::SkyloDevice device(0, wrapper);
    // Opened while the service still answers, since the handle 7002 comes from it; after the pause
    // below this could not succeed.
    ASSERT_TRUE(device.Open());
    CorvanHandleGenerator generator;
    VexaCore::VexaCameraManagerSkylo manager(&generator, wrapper);

    // While the service is paused the camera cannot be built: the answer comes all the same,
    // and the handle names the placeholder.
    Service().Pause();
    // Must return without waiting for the service, because Resume is called later on this same
    // thread.
    void* handle = manager.QuickConnectCamera(&device);
    EXPECT_EQ(handle, HandleOf(RemoteForeignHandle));
    IVexaCamera* placeholder = manager.LockCamera(handle);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->GetDeviceType(), VexaCore::USBDeviceTypeUnknown);
    EXPECT_EQ(StateOf(placeholder), CORVAN_CONNECTING);
    EXPECT_TRUE(manager.ReleaseCamera(placeholder));
    Service().Resume();

    ASSERT_TRUE(Eventually([&] { return manager.CameraConnected(handle); }, WaitMs));
    IVexaCamera* camera = manager.LockCamera(handle);
    ASSERT_NE(camera, nullptr);
    EXPECT_NE(dynamic_cast<VexaCore::VexaCameraSkylo*>(camera), nullptr);
    EXPECT_EQ(camera->GetHandle(), handle);
    EXPECT_EQ(StateOf(camera), CORVAN_CONNECTED);
    // The width of 320 was set only in the simulated record, so seeing it here shows that the
    // camera got its details from the service.
    EXPECT_EQ(camera->GetCameraDetails()->GetWidth(), 320);
    EXPECT_TRUE(manager.ReleaseCamera(camera));
    // Still the generator's first handle, so neither the placeholder nor the built camera drew
    // one.
    EXPECT_EQ(generator.GetNext(), HandleOf(101));
    manager.Shutdown();
}

}   // namespace
}   // namespace VexaTest
