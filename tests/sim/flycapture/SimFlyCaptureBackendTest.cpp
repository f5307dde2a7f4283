/*
 * Drives a simulated camera backend through the ordinary BusManager and Camera classes, which
 * reach it because the fixture installs it for the length of each test. The tests alter the
 * simulation from the side, by serial number, and then check what the camera classes report. Both
 * cameras are added before a test body runs, so kFirst sits at index 0 and kSecond at index 1
 * until a plug or unplug reorders them.
 */
#include "sim/flycapture/SimFlyCaptureBackend.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/flycapture/BusManager.h"
#include "platform/flycapture/Camera.h"
#include "platform/flycapture/Image.h"
#include "sim/usb/SimUsbBus.h"
#include "support/flycapture/ScopedFlyCaptureBackend.h"

namespace FlyCapture2 = VexaCore::FlyCapture2;
using FlyCapture2::ErrorType;
using VexaSim::SimFlyCaptureBackend;
using VexaSim::SimFlyOp;

namespace {

constexpr unsigned kFirst = 1001;
constexpr unsigned kSecond = 2002;

class SimFlyCaptureBackendTest : public ::testing::Test
{
protected:
    SimFlyCaptureBackendTest()
    {
        sim.AddCamera(kFirst);
        sim.AddCamera(kSecond);
    }

    // Declared before the guard that takes its address, so the backend is built first and
    // destroyed after the guard.
    SimFlyCaptureBackend sim;
    VexaTest::ScopedFlyCaptureBackend installed{&sim};
};

TEST_F(SimFlyCaptureBackendTest, AnUnpluggedCameraLeavesTheBusAndKeepsItsIdentifier)
{
    FlyCapture2::BusManager bus;
    FlyCapture2::PGRGuid before;
    ASSERT_TRUE(bus.GetCameraFromSerialNumber(kFirst, &before).IsOk());
    FlyCapture2::Camera camera;
    ASSERT_TRUE(camera.Connect(&before).IsOk());

    sim.Unplug(kFirst);
    FlyCapture2::PGRGuid guid;
    EXPECT_EQ(bus.GetCameraFromSerialNumber(kFirst, &guid), ErrorType::NotFound);
    EXPECT_FALSE(camera.IsConnected());
    unsigned value = 0;
    EXPECT_EQ(camera.ReadRegister(0, &value), ErrorType::NotConnected);
    unsigned count = 0;
    ASSERT_TRUE(bus.GetNumOfCameras(&count).IsOk());
    EXPECT_EQ(count, 1u);

    sim.Plug(kFirst);   // back, now last on the bus
    unsigned serial = 0;
    // The unplug left kSecond at index 0, so the returning camera lands at index 1. Checking the
    // serial first makes sure the identifier compared below belongs to the same camera.
    ASSERT_TRUE(bus.GetCameraSerialNumberFromIndex(1, &serial).IsOk());
    EXPECT_EQ(serial, kFirst);
    ASSERT_TRUE(bus.GetCameraFromIndex(1, &guid).IsOk());
    EXPECT_EQ(guid, before);
    EXPECT_FALSE(camera.IsConnected());   // a session connects again after a re-plug
    EXPECT_TRUE(camera.Connect(&guid).IsOk());
}

TEST_F(SimFlyCaptureBackendTest, RetrievalTakesQueuedFramesThenFreeRunsThenTimesOut)
{
    FlyCapture2::Camera camera;
    ASSERT_TRUE(camera.Connect().IsOk());
    FlyCapture2::Image image;
    EXPECT_EQ(camera.RetrieveBuffer(&image), ErrorType::Failed);   // not capturing
    ASSERT_TRUE(camera.StartCapture().IsOk());
    // The queue is served in order: the error uses up one retrieval and the frame the next. The
    // third retrieval finds nothing queued and no free run, so it times out.
    sim.QueueError(kFirst, 17);
    sim.QueueFrame(kFirst, 1, 2, FlyCapture2::PixelFormat::Raw16, {9, 8, 7, 6});
    EXPECT_EQ(camera.RetrieveBuffer(&image).GetType(), 17);
    ASSERT_TRUE(camera.RetrieveBuffer(&image).IsOk());
    // 1 × 2 pixels of 2 bytes each make the 4 bytes queued above.
    EXPECT_EQ(image.GetDataSize(), 4u);
    EXPECT_EQ(image.GetPixelFormat(), FlyCapture2::PixelFormat::Raw16);
    EXPECT_EQ(camera.RetrieveBuffer(&image).GetType(), SimFlyCaptureBackend::TimeoutType);

    // Free run: frames of the configured geometry with the pattern, little-endian.
    FlyCapture2::Format7ImageSettings settings{};
    settings.mode = FlyCapture2::Mode::Mode1;
    settings.width = 4;
    settings.height = 3;
    settings.pixelFormat = FlyCapture2::PixelFormat::Mono16;
    ASSERT_TRUE(camera.SetFormat7Configuration(&settings, 3008).IsOk());
    sim.SetFreeRun(kFirst, true);
    // Free-run numbering starts at 1 although a queued frame was already delivered. Each frame
    // holds 4 × 3 pixels of 2 bytes, which gives the 24 bytes.
    for (int frame = 1; frame <= 2; ++frame) {
        ASSERT_TRUE(camera.RetrieveBuffer(&image).IsOk());
        ASSERT_EQ(image.GetDataSize(), 24u);
        EXPECT_EQ(image.GetRows(), 3u);
        EXPECT_EQ(image.GetCols(), 4u);
        const unsigned char* bytes = image.GetData();
        for (unsigned i = 0; i < 12; ++i) {
            const std::uint16_t pixel =
                static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
            ASSERT_EQ(pixel, SimFlyCaptureBackend::PatternValue(frame, i));
        }
    }
}

TEST_F(SimFlyCaptureBackendTest, AWaitForFramesTimesOutAfterTheGrabTimeOut)
{
    sim.SetWaitForFrames(kFirst, true);
    FlyCapture2::Camera camera;
    ASSERT_TRUE(camera.Connect().IsOk());
    FlyCapture2::FC2Config config{};   // time-out 0
    ASSERT_TRUE(camera.SetConfiguration(&config).IsOk());
    ASSERT_TRUE(camera.StartCapture().IsOk());
    FlyCapture2::Image image;
    EXPECT_EQ(camera.RetrieveBuffer(&image).GetType(), SimFlyCaptureBackend::TimeoutType);
}

TEST_F(SimFlyCaptureBackendTest, ErrorsAreInjectedByCameraOperationAndCall)
{
    // 9 is the error type and 2 the call it strikes. Writes through the first camera don't count
    // towards it: on kSecond, value 3 passes, 4 fails and 5 passes again, so the error is spent
    // after one use.
    sim.InjectError(kSecond, SimFlyOp::WriteRegister, 9, 2);
    FlyCapture2::Camera first;
    FlyCapture2::Camera second;
    FlyCapture2::BusManager bus;
    FlyCapture2::PGRGuid guid;
    ASSERT_TRUE(bus.GetCameraFromIndex(1, &guid).IsOk());
    ASSERT_TRUE(first.Connect().IsOk());
    ASSERT_TRUE(second.Connect(&guid).IsOk());
    EXPECT_TRUE(first.WriteRegister(0x10, 1).IsOk());
    EXPECT_TRUE(first.WriteRegister(0x10, 2).IsOk());
    EXPECT_TRUE(second.WriteRegister(0x10, 3).IsOk());
    EXPECT_EQ(second.WriteRegister(0x10, 4).GetType(), 9);
    EXPECT_TRUE(second.WriteRegister(0x10, 5).IsOk());
    EXPECT_EQ(sim.RegisterValue(kSecond, 0x10), 5u);
    EXPECT_EQ(sim.RegisterAccesses(kSecond).size(), 2u);   // the failed write had no effect

    const auto calls = sim.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().op, SimFlyOp::WriteRegister);
    EXPECT_EQ(calls.back().serial, kSecond);
    EXPECT_EQ(calls.back().record, "address=16 value=5");
}

TEST_F(SimFlyCaptureBackendTest, PlugsCanBeMirroredOntoTheUsbBus)
{
    VexaSim::SimUsbBus bus;
    sim.MirrorOnto(&bus, 0x1E10, 0x2000);
    sim.AddCamera(3003);
    // USB device 1 follows camera 3003, so the two cameras added before mirroring began did not
    // take that number. It keeps the number when plugged again.
    EXPECT_TRUE(bus.IsAttached(1));
    sim.Unplug(3003);
    EXPECT_FALSE(bus.IsAttached(1));
    sim.Plug(3003);
    EXPECT_TRUE(bus.IsAttached(1));
    sim.Unplug(3003);
    // The bus is a local and is destroyed before the fixture's sim, so the mirror is cleared while
    // its pointer still holds.
    sim.MirrorOnto(nullptr, 0, 0);
    EXPECT_TRUE(bus.CheckTeardown().empty());
}

} // namespace
