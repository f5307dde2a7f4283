// A quick connect of a real FX3 camera whose device is unplugged while its creation runs on
// the manager's worker: the unplug waits for the creation, and the camera made for the
// departing device is shut down and deleted without ever being connected, so the device
// object can go as soon as the unplug returns.
#include "camera/managers/VexaCameraManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "camera/IVexaCamera.h"
#include "camera/managers/CorvanHandleGenerator.h"
#include "core/CorvanTypes.h"
#include "support/camera/SimCameraPlug.h"
#include "support/common/ProcessThreads.h"
#include "support/common/RecordingLog.h"
#include "support/usb/SimBusFixture.h"

namespace VexaTest {
namespace {

using namespace VexaCore;

constexpr int WaitMs = 20000;   // only a failure waits this long
constexpr const char* WaitingLine =
    "BaseRemoveDevice - waiting for the quick connect of the device";

class Fx3QuickConnectUnplugTest : public SimBusFixture
{};

TEST_F(Fx3QuickConnectUnplugTest, AnUnplugDuringTheHeldCreationWaitsAndTheCameraIsNeverConnected)
{
    RecordingLog log;
    const std::set<int> before = ThreadIds();
    auto plug = std::make_unique<SimCameraPlug>(bus, USBDeviceTypeFX3, 0xDFC2);
    ASSERT_TRUE(plug->Ready()) << plug->Problem();
    ILibUSBDevice* device = plug->Device();
    const int busId = plug->BusId();
    CorvanHandleGenerator generator;
    auto manager = std::make_unique<VexaCameraManager>(&generator);

    // The creation is held at its first exchange with the camera.
    VexaSim::SimCallMatch exchange;
    exchange.kind = VexaSim::SimCallKind::ControlTransfer;
    exchange.device = busId;
    VexaSim::SimGate gate = bus.Gate(exchange, true);

    void* handle = manager->QuickConnectCamera(device);
    EXPECT_EQ(handle, reinterpret_cast<void*>(101));
    ASSERT_TRUE(gate.WaitEntered(1, WaitMs)) << "the worker never reached the camera";
    {
        IVexaCamera* placeholder = manager->LockCamera(handle);
        ASSERT_NE(placeholder, nullptr);
        EXPECT_EQ(placeholder->ConnectionState()->Get(), CORVAN_CONNECTING);
        EXPECT_EQ(placeholder->GetDeviceType(), USBDeviceTypeUnknown);
        manager->ReleaseCamera(placeholder);
    }

    std::atomic<bool> returned{false};
    bool found = false;
    std::thread unplug([&] {
        found = manager->RemoveDevice(device);
        returned.store(true);
    });
    // The unplug has marked the creation cancelled and waits for it.
    ASSERT_TRUE(log.WaitFor(WaitingLine, WaitMs));
    EXPECT_FALSE(returned.load());
    gate.Release();
    unplug.join();
    EXPECT_TRUE(found);

    // The camera that was made went with the creation: never listed, shut down (its device
    // closed) and deleted, its threads ended; the placeholder went too.
    EXPECT_EQ(manager->NmrCamera(), 0);
    EXPECT_FALSE(manager->CameraConnected(handle));
    EXPECT_EQ(manager->LockCamera(handle), nullptr);
    EXPECT_FALSE(device->IsOpen());
    // It was a whole camera, built after the unplug had begun to wait, and its placeholder went
    // last.
    const std::vector<std::string> lines = log.Lines();
    auto at = [&lines](const std::string& text) {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].find(text) != std::string::npos)
                return static_cast<int>(i);
        }
        return -1;
    };
    EXPECT_GE(at(WaitingLine), 0);
    EXPECT_GT(at("** Cooling Initialise"), at(WaitingLine));
    EXPECT_GT(at("ET_ThreadMain - nConnecting: 1"), at("** Cooling Initialise"));
    // Only the manager's worker is left of what the quick connect started.
    EXPECT_TRUE(ThreadsSettleAtMost(static_cast<int>(before.size()) + 1));

    // The lister may delete the device object at once.
    plug.reset();
    bus.Unplug(busId);
    EXPECT_EQ(generator.GetNext(), reinterpret_cast<void*>(102)) << "one try, one handle";
    manager.reset();
    EXPECT_TRUE(ThreadsSettleAtMost(static_cast<int>(before.size())));
}

}   // namespace
}   // namespace VexaTest
