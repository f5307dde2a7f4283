/*
 * Runs a simulated camera library through USB1Wrapper, which is constructed with the path the
 * simulation gives. Tests plug cameras into numbered slots on the simulator, get handles from the
 * wrapper and compare its answers with what was plugged. An exposure advances by state polls and
 * not by time, so the expected sequences don't depend on the speed of the machine. Calls that
 * return a result code give 0 for success, 1 for a handle without a camera and 2 for a refused
 * argument.
 */
#include "sim/legacy/SimCorvanLibrary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "device/legacy/USB1Wrapper.h"
#include "sim/usb/SimUsbBus.h"

using VexaCore::USB1Wrapper;
using VexaSim::SimCorvanLibrary;

namespace {

class SimCorvanLibraryTest : public ::testing::Test
{
protected:
    SimCorvanLibraryTest() { corvan.Init(); }

    // Plugs a camera whose exposure spends the given number of polls in each phase, then connects
    // to it. A failed plug is reported but doesn't stop the test, so the handle can still be null.
    void* Connect(int slot, int exposing, int downloading, int aborting)
    {
        VexaSim::SimCorvanCameraSpec spec = sim.Camera("Legacy", "L-" + std::to_string(slot));
        spec.exposingPolls = exposing;
        spec.downloadingPolls = downloading;
        spec.abortingPolls = aborting;
        EXPECT_TRUE(sim.Plug(slot, spec));
        return corvan.Connect(slot);
    }

    // Each poll moves a running exposure on, so calling this uses up polls as well as recording
    // them.
    std::vector<int> States(void* camera, int polls)
    {
        std::vector<int> states;
        for (int i = 0; i < polls; ++i)
            states.push_back(corvan.CameraState(camera));
        return states;
    }

    // The simulator must come first: members are destroyed in reverse order, so it outlives the
    // wrapper.
    SimCorvanLibrary sim;
    USB1Wrapper corvan{SimCorvanLibrary::FullPath()};
};

TEST_F(SimCorvanLibraryTest, AnExposureExposesThenDownloadsThenHasItsImage)
{
    void* camera = Connect(0, 3, 2, 1);
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(corvan.StartExposure(camera, 0.5f), 0);
    EXPECT_FALSE(corvan.ImageReady(camera));
    EXPECT_EQ(corvan.ExposureTimeRemaining(camera), 0.5f);
    // Three exposing polls and two downloading ones, as asked for in Connect. The two queries
    // above used up none of them, and the image is ready after the fifth poll, before idle has
    // been reported.
    EXPECT_EQ(States(camera, 5), (std::vector<int>{2, 2, 2, 4, 4}));
    EXPECT_TRUE(corvan.ImageReady(camera));
    EXPECT_EQ(corvan.CameraState(camera), 0);
    EXPECT_EQ(corvan.DownloadPercent(camera), 100);
    EXPECT_EQ(corvan.LastExposureDuration(camera), 0.5f);

    // Without polls in between, the exposure is ready at once.
    void* quick = Connect(1, 0, 0, 0);
    ASSERT_EQ(corvan.StartExposure(quick, 0.0f), 0);
    EXPECT_TRUE(corvan.ImageReady(quick));
}

TEST_F(SimCorvanLibraryTest, AnAbortedExposureHasNoImage)
{
    void* camera = Connect(0, 5, 1, 2);
    ASSERT_EQ(corvan.StartExposure(camera, 1.0f), 0);
    EXPECT_EQ(corvan.CameraState(camera), 2);
    ASSERT_EQ(corvan.AbortExposure(camera), 0);
    // The abort drops the four exposing polls left and the download. The two aborting polls
    // follow, then idle.
    EXPECT_EQ(States(camera, 3), (std::vector<int>{5, 5, 0}));
    EXPECT_FALSE(corvan.ImageReady(camera));
    EXPECT_EQ(corvan.ImageBuffer(camera), nullptr);
}

// The image has the binned size of the last subframe and bin, and a known pattern; it is a
// heap block of exactly that size, so a reader that runs past it shows under ASan.
TEST_F(SimCorvanLibraryTest, TheImageIsTheBinnedSubframe)
{
    void* camera = Connect(0, 0, 0, 0);
    ASSERT_EQ(corvan.Subframe(camera, 100, 40, 300, 200), 0);
    ASSERT_EQ(corvan.Bin(camera, 2, 4), 0);
    EXPECT_EQ(corvan.Bin(camera, 5, 1), 2);   // beyond the maximum: refused, unchanged
    // Refused as well, so the subframe and bin set before both stay in force for the exposure.
    EXPECT_EQ(corvan.Subframe(camera, 900, 0, 200, 10), 2);
    ASSERT_EQ(corvan.StartExposure(camera, 0.1f), 0);
    int x = 0, y = 0, width = 0, height = 0, xBin = 0, yBin = 0;
    ASSERT_EQ(corvan.GetImageData(camera, &x, &y, &width, &height, &xBin, &yBin), 0);
    // Position and size are divided by the bin of their axis: 100 / 2 = 50, 40 / 4 = 10, 300 / 2 =
    // 150 and 200 / 4 = 50.
    EXPECT_EQ(std::vector<int>({x, y, width, height, xBin, yBin}),
              std::vector<int>({50, 10, 150, 50, 2, 4}));
    const unsigned short* pixels = corvan.ImageBuffer(camera);
    ASSERT_NE(pixels, nullptr);
    for (int i = 0; i < width * height; ++i)
        ASSERT_EQ(pixels[i], SimCorvanPatternValue(1, i)) << i;
    // Asking again gives the same block, not a new copy.
    EXPECT_EQ(corvan.ImageBuffer(camera), pixels);
}

TEST_F(SimCorvanLibraryTest, UnknownAndUnpluggedHandlesFail)
{
    void* camera = Connect(0, 1, 1, 1);
    void* unknown = reinterpret_cast<void*>(std::uintptr_t{0xBAD});
    for (void* handle : {unknown, static_cast<void*>(nullptr)}) {
        EXPECT_EQ(corvan.StartExposure(handle, 1.0f), 1);
        EXPECT_EQ(corvan.CameraState(handle), 1);
        EXPECT_FALSE(corvan.IsConnected(handle));
        EXPECT_EQ(corvan.ImageBuffer(handle), nullptr);
        EXPECT_EQ(corvan.LastExposureDuration(handle), 0.0f);
        EXPECT_FALSE(corvan.Ping(handle));
    }
    ASSERT_TRUE(sim.Unplug(0));
    EXPECT_FALSE(corvan.IsConnected(camera));
    EXPECT_EQ(corvan.GetMaxBin(camera, nullptr, nullptr), 1);
    EXPECT_FALSE(corvan.DeviceIsCamera(0));
    // The unplug has already ended the connection, so disconnecting answers false, yet no live
    // handle is left behind.
    EXPECT_FALSE(corvan.Disconnect(camera));
    EXPECT_EQ(sim.LiveHandles(), 0);
}

TEST_F(SimCorvanLibraryTest, HandlesAreDistinctAndTheirValueCanBeChosen)
{
    ASSERT_TRUE(sim.Plug(0, "Legacy", "L-0"));
    void* first = corvan.Connect(0);
    void* second = corvan.Connect(0);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(first, second);
    // Later handles count up from the chosen value, one for each successful connect, even to the
    // same camera.
    sim.SetNextHandle(101);
    EXPECT_EQ(corvan.Connect(0), reinterpret_cast<void*>(std::uintptr_t{101}));
    EXPECT_EQ(corvan.Connect(0), reinterpret_cast<void*>(std::uintptr_t{102}));
    EXPECT_EQ(corvan.Connect(5), nullptr);   // no camera there

    // A moved camera answers at its new index and keeps its handles.
    ASSERT_TRUE(sim.Move(0, 9));
    EXPECT_FALSE(corvan.DeviceIsCamera(0));
    EXPECT_TRUE(corvan.DeviceIsCamera(9));
    EXPECT_TRUE(corvan.IsConnected(first));
}

TEST_F(SimCorvanLibraryTest, PlugsCanBeMirroredOntoTheUsbBus)
{
    VexaSim::SimUsbBus bus;
    sim.MirrorOnto(&bus, 0x1278, 0x0507);
    ASSERT_TRUE(sim.Plug(3, "Legacy", "L-3"));
    EXPECT_TRUE(bus.IsAttached(1));
    // A move is not seen as a removal on the bus: device 1 stays attached until the camera is
    // unplugged from its new slot.
    ASSERT_TRUE(sim.Move(3, 4));
    EXPECT_TRUE(bus.IsAttached(1));
    ASSERT_TRUE(sim.Unplug(4));
    EXPECT_FALSE(bus.IsAttached(1));
    EXPECT_TRUE(bus.CheckTeardown().empty());
}

TEST_F(SimCorvanLibraryTest, RecordingCanBeSwitchedOffAndEveryCallIsStillCounted)
{
    ASSERT_TRUE(sim.Plug(0, "Legacy", "L-0"));
    // Starts the count afresh, so the 2 below stands for just the two DeviceIsCamera calls.
    sim.ClearCalls();
    sim.SetRecording(false);
    corvan.DeviceIsCamera(0);
    corvan.DeviceIsCamera(1);
    EXPECT_EQ(sim.NmrCalls(), 2);
    EXPECT_TRUE(sim.Calls().empty());
    // Forcing a result is refused for an unknown entry name or the wrong return type, so a
    // mistyped name shows up as false.
    EXPECT_FALSE(sim.SetResult("CorvanNoSuchEntry", 1));
    EXPECT_FALSE(sim.SetFloatResult("CorvanBin", 1.0f));   // an int entry
}

} // namespace
