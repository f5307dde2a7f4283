#include "facade/CameraManagerFace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/IVexaCameraEditor.h"
#include "camera/managers/CorvanHandleGenerator.h"
#include "camera/managers/VexaCameraManager.h"
#include "camera/managers/VexaCameraManagerFlyCapture.h"
#include "camera/managers/VexaCameraManagerSkylo.h"
#include "camera/managers/VexaCameraManagerUSB1.h"
#include "camera/other/VexaCameraOstra.h"
#include "support/camera/Fx2FamilyFixture.h"
#include "support/common/Eventually.h"
#include "support/flycapture/FakeFlyCaptureDevice.h"
#include "support/legacy/FakeUSB1Device.h"
#include "support/legacy/FakeUSB1Wrapper.h"
#include "support/remote/FakeSkyloDevice.h"
#include "support/remote/MockSkyloWrapper.h"

namespace VexaTest {
namespace {

using VexaCore::CameraManagerFace;
using VexaCore::IVexaCamera;
using VexaCore::IVexaCameraEditor;
using VexaCore::VexaUSBDeviceType;

// The value every foreign camera below carries: the first handle this library's own generator
// hands out, as a remote service running this library numbers its cameras too.
void* const Foreign101 = reinterpret_cast<void*>(uintptr_t{101});

// Runs body on a thread of its own and answers whether it ended (a guard against a hang, not a
// measurement: every body here must finish at once).
template <class Body>
bool OnAnotherThread(Body body)
{
    auto done = std::async(std::launch::async, body);
    return done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

// The identity leaf an Ostra camera reads at construction: the entry points at a leaf whose
// header gives its length in words (itself included), then the text four characters a word.
void SeedOstraIdentity(FakeFlyCaptureDevice& device, const std::string& text)
{
    constexpr unsigned Leaf = 0xFF100468u;   // the entry 0xD1000010 points 16 words on
    device.SetRegister(VexaCore::VexaCameraOstra::IdentityEntryAddress, 0xD1000010u);
    const unsigned words = static_cast<unsigned>((text.size() + 3) / 4) + 1;
    device.SetRegister(Leaf, words << 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned address = Leaf + 4 * static_cast<unsigned>(i / 4 + 1);
        const unsigned byte = static_cast<unsigned char>(text[i]);
        device.SetRegister(address, device.Register(address) | byte << (24 - 8 * (i % 4)));
    }
}

// A gate the foreign cameras' creations wait at while it is shut (shut only when a test says).
class CreationGate
{
public:
    void Shut()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        open_ = false;
    }
    void Open()
    {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void Pass()
    {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait(hold, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
};

// The four camera managers as the registry holds them, sharing one generator, with the face
// over them. The libusb camera is a Vym from power-up on the simulated bus (through the real
// factory), the FlyCapture one an Ostra over a fake device, the legacy and remote ones over
// fake devices whose handle is 101 and fake wrappers.
class CameraManagerFaceTest : public Fx2FamilyFixture
{
protected:
    struct Cameras
    {
        IVexaCameraEditor* libusb = nullptr;
        IVexaCameraEditor* flyCapture = nullptr;
        IVexaCameraEditor* legacy = nullptr;
        IVexaCameraEditor* remote = nullptr;
    };
    struct Hosts
    {
        void* libusb = nullptr;
        void* flyCapture = nullptr;
        void* legacy = nullptr;
        void* remote = nullptr;
    };

    CameraManagerFaceTest()
    {
        legacyWrapper.Init();
        // The foreign cameras read their description first: there they wait while the gate is
        // shut.
        legacyWrapper.Script().OnCall("Properties", [this](FakeCall&) { gate.Pass(); });
        ON_CALL(remoteWrapper, Properties(::testing::_, ::testing::_))
            .WillByDefault([this](void*, CORVANPROPERTIES*) {
                gate.Pass();
                return 0;
            });
        flyDevice.Open();
        SeedOstraIdentity(flyDevice, "1234744D");
    }

    void TearDown() override
    {
        // The cameras go before the devices and the simulated bus.
        gate.Open();
        ShutdownManagers();
        Fx2FamilyFixture::TearDown();
    }

    void ShutdownManagers()
    {
        libusb.Shutdown();
        flyCapture.Shutdown();
        legacy.Shutdown();
        remote.Shutdown();
    }

    // The Vym camera's device, powered up as the registry leaves it (open).
    VexaCore::ILibUSBDevice* PlugVym()
    {
        Power(VexaCore::VexaCameraType::CameraTypeVym);
        return rig->Device();
    }

    // One camera of each kind, connected in the order libusb, FlyCapture, legacy, remote, with
    // the host handles the registry would answer.
    void ConnectAll()
    {
        cameras.libusb = libusb.AddCamera(PlugVym());
        cameras.flyCapture = flyCapture.AddCamera(&flyDevice);
        cameras.legacy = legacy.AddCamera(&legacyDevice);
        cameras.remote = remote.AddCamera(&remoteDevice);
        ASSERT_NE(cameras.libusb, nullptr);
        ASSERT_NE(cameras.flyCapture, nullptr);
        ASSERT_NE(cameras.legacy, nullptr);
        ASSERT_NE(cameras.remote, nullptr);
        hosts.libusb =
            face.HostHandle(cameras.libusb->GetDeviceType(), cameras.libusb->GetHandle());
        hosts.flyCapture =
            face.HostHandle(cameras.flyCapture->GetDeviceType(), cameras.flyCapture->GetHandle());
        hosts.legacy =
            face.HostHandle(cameras.legacy->GetDeviceType(), cameras.legacy->GetHandle());
        hosts.remote =
            face.HostHandle(cameras.remote->GetDeviceType(), cameras.remote->GetHandle());
    }

    CreationGate gate;
    VexaCore::CorvanHandleGenerator generator;
    FakeUSB1Wrapper legacyWrapper;
    ::testing::NiceMock<MockSkyloWrapper> remoteWrapper;
    FakeFlyCaptureDevice flyDevice{4242};
    FakeUSB1Device legacyDevice{Foreign101};
    FakeSkyloDevice remoteDevice{Foreign101};
    VexaCore::VexaCameraManager libusb{&generator};
    VexaCore::VexaCameraManagerFlyCapture flyCapture{&generator};
    VexaCore::VexaCameraManagerUSB1 legacy{&generator, &legacyWrapper};
    VexaCore::VexaCameraManagerSkylo remote{&generator, &remoteWrapper};
    CameraManagerFace face{&libusb, &flyCapture, &legacy, &remote, &generator};
    Cameras cameras;
    Hosts hosts;
};

TEST_F(CameraManagerFaceTest, CamerasSharingTheHandleValue101GetHostHandlesOfTheirOwn)
{
    ConnectAll();
    // Every try takes a generator handle, foreign ones included: 101 libusb, 102 FlyCapture,
    // 103 and 104 the legacy and remote tries; the foreign cameras keep their device's 101.
    EXPECT_EQ(cameras.libusb->GetDeviceType(), VexaCore::USBDeviceTypeVym);
    EXPECT_EQ(cameras.libusb->GetHandle(), Foreign101);
    EXPECT_EQ(cameras.legacy->GetHandle(), Foreign101);
    EXPECT_EQ(cameras.remote->GetHandle(), Foreign101);
    EXPECT_EQ(hosts.libusb, Foreign101);
    EXPECT_EQ(hosts.flyCapture, reinterpret_cast<void*>(uintptr_t{102}));
    EXPECT_EQ(hosts.legacy, reinterpret_cast<void*>(uintptr_t{105}));
    EXPECT_EQ(hosts.remote, reinterpret_cast<void*>(uintptr_t{106}));

    // Asking again (a repeated connect, a found camera) answers the same host handle.
    EXPECT_EQ(face.HostHandle(VexaCore::USBDeviceTypeUSB1, Foreign101), hosts.legacy);
    EXPECT_EQ(face.HostHandle(VexaCore::USBDeviceTypeSkylo, Foreign101), hosts.remote);
    EXPECT_EQ(face.HostHandle(VexaCore::USBDeviceTypeVym, Foreign101), Foreign101);
    EXPECT_EQ(face.HostHandle(VexaCore::USBDeviceTypeSkylo, nullptr), nullptr);
    EXPECT_EQ(face.HostHandle(VexaCore::USBDeviceTypeUSB1, nullptr), nullptr);
}

TEST_F(CameraManagerFaceTest, EachHostHandleLocksItsOwnCameraAndOnlyIt)
{
    ConnectAll();
    struct Row
    {
        const char* name;
        void* host;
        IVexaCameraEditor* camera;
    };
    const std::vector<Row> rows = {
        {"libusb", hosts.libusb, cameras.libusb},
        {"FlyCapture", hosts.flyCapture, cameras.flyCapture},
        {"legacy", hosts.legacy, cameras.legacy},
        {"remote", hosts.remote, cameras.remote},
    };
    for (const Row& held : rows) {
        SCOPED_TRACE(held.name);
        // Asked before the lock: a caller holding a camera lock never asks a manager again
        // (the manager lock comes first).
        EXPECT_TRUE(face.CameraConnected(held.host));
        IVexaCamera* camera = face.LockCamera(held.host);
        ASSERT_EQ(camera, held.camera);
        // While this thread holds it, another thread locks and releases each of the others.
        std::vector<IVexaCamera*> others;
        ASSERT_TRUE(OnAnotherThread([&] {
            for (const Row& row : rows) {
                if (row.host == held.host)
                    continue;
                IVexaCamera* other = face.LockCamera(row.host);
                others.push_back(other);
                face.ReleaseCamera(other);
            }
        }));
        std::vector<IVexaCamera*> expected;
        for (const Row& row : rows)
            if (row.host != held.host)
                expected.push_back(row.camera);
        EXPECT_EQ(others, expected);
        EXPECT_TRUE(face.ReleaseCamera(camera));
    }
}

TEST_F(CameraManagerFaceTest, HandlesThatNameNoCameraFindNothing)
{
    ConnectAll();
    // 103 and 104 were consumed by the foreign managers' tries and name no camera; nor does a
    // handle never handed out, nor null.
    for (uintptr_t value : {uintptr_t{0}, uintptr_t{103}, uintptr_t{104}, uintptr_t{999}}) {
        SCOPED_TRACE(value);
        void* handle = reinterpret_cast<void*>(value);
        EXPECT_EQ(face.LockCamera(handle), nullptr);
        EXPECT_FALSE(face.CameraConnected(handle));
        EXPECT_FALSE(face.RemoveCamera(handle));
    }
    EXPECT_FALSE(face.ReleaseCamera(nullptr));
    EXPECT_EQ(face.NmrCamera(), 4);
    EXPECT_EQ(face.NmrSuspendedCamera(), 0);
}

TEST_F(CameraManagerFaceTest, AForeignHandleItselfNamesNoForeignCamera)
{
    // Only the legacy and remote cameras, both with the handle 101: a host never holds a
    // foreign handle, so 101 (unmapped) goes to the libusb and FlyCapture managers alone.
    IVexaCameraEditor* legacyCamera = legacy.AddCamera(&legacyDevice);
    IVexaCameraEditor* remoteCamera = remote.AddCamera(&remoteDevice);
    ASSERT_NE(legacyCamera, nullptr);
    ASSERT_NE(remoteCamera, nullptr);
    ASSERT_EQ(legacyCamera->GetHandle(), Foreign101);
    ASSERT_EQ(remoteCamera->GetHandle(), Foreign101);
    EXPECT_EQ(face.LockCamera(Foreign101), nullptr);
    EXPECT_FALSE(face.CameraConnected(Foreign101));
    EXPECT_FALSE(face.RemoveCamera(Foreign101));
    EXPECT_EQ(face.NmrCamera(), 2);
    EXPECT_EQ(face.NmrSuspendedCamera(), 0);
}

TEST_F(CameraManagerFaceTest, DisconnectingSuspendsOnlyItsOwnCameraAndReconnectingKeepsTheHandle)
{
    ConnectAll();
    struct Row
    {
        const char* name;
        void* host;
        IVexaCameraEditor* camera;
        std::function<IVexaCameraEditor*()> reconnect;
    };
    const std::vector<Row> rows = {
        {"libusb", hosts.libusb, cameras.libusb,
         [this] {
             // The registry opens the device again before it resumes the camera.
             EXPECT_TRUE(rig->PowerUp()->Reopen());
             return libusb.AddCamera(rig->Device());
         }},
        {"FlyCapture", hosts.flyCapture, cameras.flyCapture,
         [this] {
             EXPECT_TRUE(flyDevice.Open());
             return flyCapture.AddCamera(&flyDevice);
         }},
        {"legacy", hosts.legacy, cameras.legacy,
         [this] { return legacy.AddCamera(&legacyDevice); }},
        {"remote", hosts.remote, cameras.remote,
         [this] { return remote.AddCamera(&remoteDevice); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(face.RemoveCamera(row.host));
        EXPECT_EQ(face.NmrCamera(), 3);
        EXPECT_EQ(face.NmrSuspendedCamera(), 1);
        EXPECT_FALSE(face.CameraConnected(row.host));
        EXPECT_EQ(face.LockCamera(row.host), nullptr);
        EXPECT_FALSE(face.RemoveCamera(row.host));
        for (const Row& other : rows) {
            if (other.host == row.host)
                continue;
            SCOPED_TRACE(other.name);
            EXPECT_TRUE(face.CameraConnected(other.host));
        }

        IVexaCameraEditor* again = row.reconnect();
        ASSERT_EQ(again, row.camera);
        EXPECT_EQ(face.HostHandle(again->GetDeviceType(), again->GetHandle()), row.host);
        EXPECT_TRUE(face.CameraConnected(row.host));
        IVexaCamera* locked = face.LockCamera(row.host);
        EXPECT_EQ(locked, row.camera);
        EXPECT_TRUE(face.ReleaseCamera(locked));
        EXPECT_EQ(face.NmrCamera(), 4);
        EXPECT_EQ(face.NmrSuspendedCamera(), 0);
    }
}

TEST_F(CameraManagerFaceTest, AnUnpluggedForeignCameraTakesItsHostHandleWithIt)
{
    ConnectAll();
    struct Row
    {
        const char* name;
        VexaUSBDeviceType type;
        void* host;
        std::function<bool()> unplug;
        std::function<IVexaCameraEditor*()> plugAnother;
    };
    FakeUSB1Device otherLegacy{Foreign101};
    otherLegacy.serial = "L-0002";
    FakeSkyloDevice otherRemote{Foreign101};
    otherRemote.serial = "R-0002";
    const std::vector<Row> rows = {
        {"legacy", VexaCore::USBDeviceTypeUSB1, hosts.legacy,
         [this] { return face.RemoveDevice(&legacyDevice); },
         [&] { return legacy.AddCamera(&otherLegacy); }},
        {"remote", VexaCore::USBDeviceTypeSkylo, hosts.remote,
         [this] { return face.RemoveDevice(&remoteDevice); },
         [&] { return remote.AddCamera(&otherRemote); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(row.unplug());
        EXPECT_EQ(face.LockCamera(row.host), nullptr);
        EXPECT_FALSE(face.CameraConnected(row.host));
        EXPECT_FALSE(face.RemoveCamera(row.host));
        // The libusb camera, whose own handle is 101 too, is untouched.
        EXPECT_TRUE(face.CameraConnected(hosts.libusb));

        // A new camera with the same foreign handle is another camera: a new host handle, and
        // the old one still names nothing.
        IVexaCameraEditor* next = row.plugAnother();
        ASSERT_NE(next, nullptr);
        ASSERT_EQ(next->GetHandle(), Foreign101);
        void* nextHost = face.HostHandle(row.type, next->GetHandle());
        EXPECT_NE(nextHost, row.host);
        EXPECT_NE(nextHost, Foreign101);
        IVexaCamera* locked = face.LockCamera(nextHost);
        EXPECT_EQ(locked, next);
        EXPECT_TRUE(face.ReleaseCamera(locked));
        EXPECT_EQ(face.LockCamera(row.host), nullptr);
    }
    // Devices the managers do not know: nothing found, no host handle dropped.
    FakeUSB1Device strangerLegacy{reinterpret_cast<void*>(uintptr_t{555})};
    strangerLegacy.serial = "L-0009";
    FakeSkyloDevice strangerRemote{reinterpret_cast<void*>(uintptr_t{555})};
    strangerRemote.serial = "R-0009";
    EXPECT_FALSE(face.RemoveDevice(&strangerLegacy));
    EXPECT_FALSE(face.RemoveDevice(&strangerRemote));
    EXPECT_EQ(face.NmrCamera(), 4);
}

TEST_F(CameraManagerFaceTest,
       AQuickConnectedForeignCameraIsReachedByItsHostHandleFromThePlaceholderOn)
{
    cameras.libusb = libusb.AddCamera(PlugVym());
    ASSERT_NE(cameras.libusb, nullptr);
    struct Row
    {
        const char* name;
        VexaUSBDeviceType type;
        std::function<void*()> quickConnect;
    };
    const std::vector<Row> rows = {
        {"legacy", VexaCore::USBDeviceTypeUSB1,
         [this] { return legacy.QuickConnectCamera(&legacyDevice); }},
        {"remote", VexaCore::USBDeviceTypeSkylo,
         [this] { return remote.QuickConnectCamera(&remoteDevice); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        gate.Shut();
        // The quick connect answers the device's own handle, which the registry maps.
        void* foreign = row.quickConnect();
        ASSERT_EQ(foreign, Foreign101);
        void* host = face.HostHandle(row.type, foreign);
        ASSERT_NE(host, Foreign101);

        // While the camera is being made, the host handle names the placeholder, and only it:
        // the libusb camera with the handle 101 stays apart.
        IVexaCamera* placeholder = face.LockCamera(host);
        ASSERT_NE(placeholder, nullptr);
        EXPECT_EQ(placeholder->GetDeviceType(), VexaCore::USBDeviceTypeUnknown);
        EXPECT_NE(placeholder, cameras.libusb);
        EXPECT_FALSE(face.ReleaseCamera(nullptr));
        EXPECT_TRUE(face.ReleaseCamera(placeholder));
        EXPECT_FALSE(face.CameraConnected(host));

        gate.Open();
        ASSERT_TRUE(Eventually([&] { return face.CameraConnected(host); }));
        IVexaCamera* camera = face.LockCamera(host);
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->GetDeviceType(), row.type);
        EXPECT_EQ(camera->GetHandle(), Foreign101);
        EXPECT_EQ(face.HostHandle(row.type, camera->GetHandle()), host);
        EXPECT_TRUE(face.ReleaseCamera(camera));
        EXPECT_EQ(face.LockCamera(Foreign101), cameras.libusb);
        face.ReleaseCamera(cameras.libusb);
    }
    EXPECT_EQ(face.NmrCamera(), 3);
}

TEST_F(CameraManagerFaceTest, TheSumsCountEveryManager)
{
    EXPECT_EQ(face.NmrCamera(), 0);
    EXPECT_EQ(face.NmrSuspendedCamera(), 0);
    ConnectAll();
    EXPECT_EQ(face.NmrCamera(), 4);
    ASSERT_TRUE(face.RemoveCamera(hosts.legacy));
    ASSERT_TRUE(face.RemoveCamera(hosts.flyCapture));
    EXPECT_EQ(face.NmrCamera(), 2);
    EXPECT_EQ(face.NmrSuspendedCamera(), 2);
    EXPECT_EQ(libusb.NmrCamera() + remote.NmrCamera(), 2);
    EXPECT_EQ(legacy.NmrSuspendedCamera() + flyCapture.NmrSuspendedCamera(), 2);
}

TEST_F(CameraManagerFaceTest, ReleaseGoesByTheCamerasTypeAndUnlocksIt)
{
    ConnectAll();
    for (void* host : {hosts.libusb, hosts.flyCapture, hosts.legacy, hosts.remote}) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(host));
        IVexaCamera* camera = face.LockCamera(host);
        ASSERT_NE(camera, nullptr);
        ASSERT_TRUE(face.ReleaseCamera(camera));
        // Released: another thread takes it at once.
        IVexaCamera* again = nullptr;
        ASSERT_TRUE(OnAnotherThread([&] {
            again = face.LockCamera(host);
            face.ReleaseCamera(again);
        }));
        EXPECT_EQ(again, camera);
    }
}

// Four threads lock and release through the face by host handle while this thread plugs,
// disconnects, reconnects and unplugs the foreign cameras. Whatever a locker gets is the camera
// its host handle names, and it holds it until it releases it.
TEST_F(CameraManagerFaceTest, LockersAndPlugChurnShareTheFace)
{
    constexpr int Cycles = 40;
    constexpr int LockerThreads = 4;
    constexpr int MinimumRounds = 200;

    cameras.libusb = libusb.AddCamera(PlugVym());
    ASSERT_NE(cameras.libusb, nullptr);
    hosts.libusb = cameras.libusb->GetHandle();

    // The host handles the lockers pick from: the libusb camera's, then the newest legacy and
    // remote ones (null until the first plug).
    std::atomic<void*> targets[3] = {hosts.libusb, nullptr, nullptr};
    std::atomic<bool> churning{true};
    std::atomic<int> wrong{0};
    std::atomic<int> found{0};

    auto locker = [&](int seed) {
        int rounds = 0;
        while (churning.load() || rounds < MinimumRounds) {
            void* host = targets[(seed + rounds) % 3].load();
            ++rounds;
            if (host == nullptr)
                continue;
            IVexaCamera* camera = face.LockCamera(host);
            if (camera == nullptr)
                continue;
            ++found;
            // Held: its manager cannot unplug it, so its host handle still maps to it.
            if (face.HostHandle(camera->GetDeviceType(), camera->GetHandle()) != host)
                ++wrong;
            if (!face.ReleaseCamera(camera))
                ++wrong;
        }
    };
    std::vector<std::thread> lockers;
    for (int i = 0; i < LockerThreads; ++i)
        lockers.emplace_back(locker, i);

    for (int cycle = 0; cycle < Cycles; ++cycle) {
        // Fresh devices each cycle, as a lister makes a new device object for a new arrival;
        // the old one is deleted only after its removal, as the lister does.
        auto legacyNow = std::make_unique<FakeUSB1Device>(Foreign101);
        legacyNow->serial = "L-" + std::to_string(cycle);
        auto remoteNow = std::make_unique<FakeSkyloDevice>(Foreign101);
        remoteNow->serial = "R-" + std::to_string(cycle);

        IVexaCameraEditor* legacyCamera = legacy.AddCamera(legacyNow.get());
        IVexaCameraEditor* remoteCamera = remote.AddCamera(remoteNow.get());
        ASSERT_NE(legacyCamera, nullptr);
        ASSERT_NE(remoteCamera, nullptr);
        void* legacyHost = face.HostHandle(legacyCamera->GetDeviceType(), Foreign101);
        void* remoteHost = face.HostHandle(remoteCamera->GetDeviceType(), Foreign101);
        targets[1].store(legacyHost);
        targets[2].store(remoteHost);

        EXPECT_TRUE(face.RemoveCamera(legacyHost));
        EXPECT_EQ(legacy.AddCamera(legacyNow.get()), legacyCamera);
        EXPECT_TRUE(face.RemoveCamera(remoteHost));
        EXPECT_EQ(remote.AddCamera(remoteNow.get()), remoteCamera);
        EXPECT_TRUE(face.CameraConnected(hosts.libusb));

        EXPECT_TRUE(face.RemoveDevice(legacyNow.get()));
        EXPECT_TRUE(face.RemoveDevice(remoteNow.get()));
        EXPECT_EQ(face.LockCamera(legacyHost), nullptr);
        EXPECT_EQ(face.LockCamera(remoteHost), nullptr);
    }
    churning.store(false);
    for (std::thread& thread : lockers)
        thread.join();

    EXPECT_EQ(wrong.load(), 0);
    // The libusb camera stays all along, so every locker found something.
    EXPECT_GE(found.load(), LockerThreads * MinimumRounds / 3);
    EXPECT_EQ(face.NmrCamera(), 1);
    EXPECT_EQ(face.NmrSuspendedCamera(), 0);
}

}   // namespace
}   // namespace VexaTest
