/*
 * Runs the FlyCapture2 wrapper classes over two backends: the built-in default, which knows no
 * cameras, and a simulator that the fixture fills with two. The installed backend is shared state,
 * read through App() and replaced through SetApp(), so whatever installs the simulator must take
 * it out again before the simulator is destroyed. The camera tests install it through a scoped
 * member, and one test calls SetApp by hand. The streaming test shows the order of calls: connect,
 * configure, start capture, then retrieve.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "platform/flycapture/BusManager.h"
#include "platform/flycapture/Camera.h"
#include "platform/flycapture/FlyCapture2BackendNone.h"
#include "platform/flycapture/IFlyCapture2Backend.h"
#include "platform/flycapture/Image.h"
#include "sim/flycapture/SimFlyCaptureBackend.h"
#include "support/flycapture/ScopedFlyCaptureBackend.h"

namespace FlyCapture2 = VexaCore::FlyCapture2;
using FlyCapture2::ErrorType;
using VexaSim::SimFlyCaptureBackend;
using VexaSim::SimFlyOp;

namespace {

constexpr unsigned kFirst = 1001;
constexpr unsigned kSecond = 2002;

TEST(FlyCapture2Test, TheDefaultBackendHasNoCamerasAndFailsEveryCameraCall)
{
    // Ends the test here if another backend is still installed, because the expectations below
    // hold only for the default one.
    ASSERT_EQ(FlyCapture2::IFlyCapture2Backend::App(), &FlyCapture2::FlyCapture2BackendNone::App);
    FlyCapture2::BusManager bus;
    // Starts at 7 so that the 0 expected below has to come from the call.
    unsigned count = 7;
    EXPECT_TRUE(bus.GetNumOfCameras(&count).IsOk());
    EXPECT_EQ(count, 0u);
    unsigned serial = 0;
    FlyCapture2::PGRGuid guid;
    EXPECT_FALSE(bus.GetCameraSerialNumberFromIndex(0, &serial).IsOk());
    EXPECT_FALSE(bus.GetCameraFromIndex(0, &guid).IsOk());
    EXPECT_FALSE(bus.GetCameraFromSerialNumber(1, &guid).IsOk());

    FlyCapture2::Camera camera;
    EXPECT_EQ(camera.Connect(nullptr), ErrorType::NotFound);
    EXPECT_FALSE(camera.IsConnected());
    FlyCapture2::Image image;
    FlyCapture2::Property property{};
    unsigned value = 0;
    EXPECT_NE(camera.StartCapture().GetType(), 0);
    EXPECT_NE(camera.RetrieveBuffer(&image).GetType(), 0);
    EXPECT_NE(camera.GetProperty(&property).GetType(), 0);
    EXPECT_NE(camera.ReadRegister(0x1048, &value).GetType(), 0);
    EXPECT_NE(camera.Disconnect().GetType(), 0);
}

TEST(FlyCapture2Test, SetAppInstallsABackendAndNullRestoresTheDefault)
{
    SimFlyCaptureBackend sim;
    FlyCapture2::IFlyCapture2Backend::SetApp(&sim);
    EXPECT_EQ(FlyCapture2::IFlyCapture2Backend::App(), &sim);
    // This has to happen before sim leaves its scope, or the installed pointer would outlive the
    // object.
    FlyCapture2::IFlyCapture2Backend::SetApp(nullptr);
    EXPECT_EQ(FlyCapture2::IFlyCapture2Backend::App(), &FlyCapture2::FlyCapture2BackendNone::App);
}

class FlyCapture2CameraTest : public ::testing::Test
{
protected:
    FlyCapture2CameraTest()
    {
        sim.AddCamera(kFirst);
        sim.AddCamera(kSecond);
    }

    SimFlyCaptureBackend sim;
    // Declared after sim, so it is built once sim exists and destroyed while sim is still there.
    // The constructor body adds the cameras after that.
    VexaTest::ScopedFlyCaptureBackend installed{&sim};
};

TEST_F(FlyCapture2CameraTest, ANullIdentifierMeansTheFirstCameraAndAConnectRebinds)
{
    FlyCapture2::Camera camera;
    ASSERT_TRUE(camera.Connect(nullptr).IsOk());
    FlyCapture2::CameraInfo info{};
    ASSERT_TRUE(camera.GetCameraInfo(&info).IsOk());
    EXPECT_EQ(info.serialNumber, kFirst);

    FlyCapture2::BusManager bus;
    FlyCapture2::PGRGuid guid;
    ASSERT_TRUE(bus.GetCameraFromIndex(1, &guid).IsOk());
    // Index 1 is the second camera added, so this moves the connected object from serial 1001 to
    // 2002 without a Disconnect in between.
    ASSERT_TRUE(camera.Connect(&guid).IsOk());
    ASSERT_TRUE(camera.GetCameraInfo(&info).IsOk());
    EXPECT_EQ(info.serialNumber, kSecond);

    FlyCapture2::PGRGuid unknown;
    unknown.value[0] = 42;
    EXPECT_EQ(camera.Connect(&unknown), ErrorType::NotFound);
}

TEST_F(FlyCapture2CameraTest, ANullArgumentNeverReachesTheBackend)
{
    FlyCapture2::Camera camera;
    ASSERT_TRUE(camera.Connect().IsOk());
    // Drops what Connect recorded, so that the empty list at the end speaks only for the calls
    // with a null argument.
    sim.ClearCalls();
    bool flag = false;
    FlyCapture2::Format7PacketInfo packets{};
    EXPECT_EQ(camera.RetrieveBuffer(nullptr), ErrorType::InvalidArgument);
    EXPECT_EQ(camera.GetProperty(nullptr), ErrorType::InvalidArgument);
    EXPECT_EQ(camera.SetTriggerMode(nullptr), ErrorType::InvalidArgument);
    EXPECT_EQ(camera.ReadRegister(0, nullptr), ErrorType::InvalidArgument);
    // One null among several pointers is enough for the refusal; the other two are valid here.
    EXPECT_EQ(camera.ValidateFormat7Settings(nullptr, &flag, &packets), ErrorType::InvalidArgument);
    FlyCapture2::BusManager bus;
    EXPECT_EQ(bus.GetNumOfCameras(nullptr), ErrorType::InvalidArgument);
    EXPECT_TRUE(sim.Calls().empty());
}

// Disconnect and StopCapture from another thread end a retrieval that waits for a frame.
TEST_F(FlyCapture2CameraTest, AWaitingRetrievalEndsOnDisconnectOrStopCapture)
{
    // Pairs a way of ending the wait with the error that the waiting RetrieveBuffer then returns,
    // which differs between the two.
    struct Case
    {
        const char* what;
        std::function<FlyCapture2::Error(FlyCapture2::Camera&)> release;
        ErrorType answer;
    };
    const Case cases[] = {
        {"Disconnect", [](FlyCapture2::Camera& c) { return c.Disconnect(); },
         ErrorType::NotConnected},
        {"StopCapture", [](FlyCapture2::Camera& c) { return c.StopCapture(); }, ErrorType::Failed},
    };
    sim.SetWaitForFrames(kFirst, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlyCapture2::Camera camera;
        ASSERT_TRUE(camera.Connect().IsOk());
        FlyCapture2::FC2Config config{};
        // A grab timeout of -1 waits without limit, so only the release can end the retrieval.
        config.grabTimeout = -1;
        ASSERT_TRUE(camera.SetConfiguration(&config).IsOk());
        ASSERT_TRUE(camera.StartCapture().IsOk());
        FlyCapture2::Image image;
        FlyCapture2::Error retrieved;
        std::thread waiting([&] { retrieved = camera.RetrieveBuffer(&image); });
        // Waits up to ten seconds until the retrieval is really blocked; otherwise the release
        // could run before RetrieveBuffer has begun.
        ASSERT_TRUE(sim.WaitForWaitingRetrievals(1, 10000));
        EXPECT_TRUE(c.release(camera).IsOk());
        // The other thread writes retrieved, so it may be read only after the join.
        waiting.join();
        EXPECT_EQ(retrieved, c.answer);
    }
}

} // namespace
