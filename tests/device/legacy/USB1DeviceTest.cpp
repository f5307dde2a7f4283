/*
 * Tests a single legacy camera object against the simulated library: its connection and its two
 * texts. The handle is the state behind Open, IsOpen and Close, and counted library calls show
 * when the device answers by itself. Name and serial are cut to a fixed length and together decide
 * whether two devices are the same camera. The fixture binds the wrapper first, since the devices
 * reach the library through it.
 */
#include "device/legacy/USB1Device.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "device/legacy/USB1Wrapper.h"
#include "sim/legacy/SimCorvanLibrary.h"

using VexaCore::USB1Device;
using VexaCore::USB1Wrapper;
using VexaSim::SimCorvanLibrary;

namespace {

class USB1DeviceTest : public ::testing::Test
{
protected:
    USB1DeviceTest() { wrapper.Init(); }

    SimCorvanLibrary sim;
    USB1Wrapper wrapper{SimCorvanLibrary::FullPath()};
};

TEST_F(USB1DeviceTest, OpenConnectsOnceAndCloseAnswersTheLibrarysVerdict)
{
    ASSERT_TRUE(sim.Plug(5, "Legacy Five", "L-0005"));
    sim.SetNextHandle(101);   // a value the registry's own handles also take
    USB1Device device(5, &wrapper);
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(device.GetHandle(), nullptr);

    ASSERT_TRUE(device.Open());
    EXPECT_EQ(device.GetHandle(), reinterpret_cast<void*>(std::uintptr_t{101}));
    // Opening an open device succeeds without a second connect, which would otherwise leave a
    // handle that nobody releases.
    EXPECT_TRUE(device.Open());
    EXPECT_EQ(sim.CountCalls("CorvanConnect"), 1);
    EXPECT_TRUE(device.IsOpen());
    EXPECT_TRUE(device.IsPresent());

    // The library reports a failed disconnect. Close passes that on but drops the handle all the
    // same, so it cannot be used or released twice.
    ASSERT_TRUE(sim.SetResult("CorvanDisconnect", 0));
    EXPECT_FALSE(device.Close());
    EXPECT_EQ(device.GetHandle(), nullptr);
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(sim.LiveHandles(), 0);
    // Nothing held: true without asking the library.
    EXPECT_TRUE(device.Close());
    EXPECT_EQ(sim.CountCalls("CorvanDisconnect"), 1);
}

TEST_F(USB1DeviceTest, AFailedConnectLeavesTheDeviceClosed)
{
    ASSERT_TRUE(sim.Plug(0, "Legacy Zero", "L-0000"));
    USB1Device device(0, &wrapper);
    ASSERT_TRUE(sim.SetPointerResult("CorvanConnect", nullptr));
    EXPECT_FALSE(device.Open());
    EXPECT_FALSE(device.IsOpen());
    // With no handle held, Close has nothing to do and counts as success.
    EXPECT_TRUE(device.Close());
    EXPECT_EQ(sim.CountCalls("CorvanDisconnect"), 0);
}

TEST_F(USB1DeviceTest, AnUnpluggedCameraIsNeitherOpenNorPresent)
{
    ASSERT_TRUE(sim.Plug(1, "Legacy One", "L-0001"));
    USB1Device device(1, &wrapper);
    ASSERT_TRUE(device.Open());
    ASSERT_TRUE(sim.Unplug(1));
    // IsOpen needs more than a handle: the handle is still held here, yet the answer is false
    // because the camera has gone.
    EXPECT_FALSE(device.IsOpen());
    EXPECT_FALSE(device.IsPresent());
    EXPECT_NE(device.GetHandle(), nullptr);   // until Close
    // Shutdown lets go of the handle even though the camera is no longer there.
    device.Shutdown();
    EXPECT_EQ(device.GetHandle(), nullptr);
}

// The library may fill the whole text buffer without a terminator: the device reads no byte
// past the buffer (AddressSanitizer watches) and keeps 99 characters.
TEST_F(USB1DeviceTest, NameAndSerialKeepAtMost99Characters)
{
    struct Case
    {
        const char* what;
        std::string name;
        std::string serial;
        bool unterminated;
        std::string keptName;
        std::string keptSerial;
    };
    // 99 characters is the longest text kept whole; 255 and 256 are both cut to 99.
    const Case cases[] = {
        {"short texts", "Legacy", "L-1", false, "Legacy", "L-1"},
        {"99 characters", std::string(99, 'n'), std::string(99, 's'), false, std::string(99, 'n'),
         std::string(99, 's')},
        {"255 characters, unterminated", std::string(255, 'n'), std::string(255, 's'), true,
         std::string(99, 'n'), std::string(99, 's')},
        {"the whole buffer, unterminated", std::string(256, 'n'), std::string(256, 's'), true,
         std::string(99, 'n'), std::string(99, 's')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Frees index 2, which the row before has used, so that the next Plug can succeed.
        sim.Reset();
        VexaSim::SimCorvanCameraSpec spec = sim.Camera(c.name, c.serial);
        spec.unterminatedText = c.unterminated ? 1 : 0;
        ASSERT_TRUE(sim.Plug(2, spec));
        USB1Device device(2, &wrapper);
        EXPECT_EQ(std::string(device.DeviceName()), c.keptName);
        EXPECT_EQ(std::string(device.DeviceSerial()), c.keptSerial);

        char text[USB1Device::MaxTextLength + 1];
        // Filled with x so that a missing terminator shows: the text would then run on past the
        // kept characters.
        std::memset(text, 'x', sizeof text);
        EXPECT_TRUE(USB1Device::ReadName(&wrapper, 2, text));
        EXPECT_EQ(std::string(text), c.keptName);
    }
}

TEST_F(USB1DeviceTest, AFailedTextReadGivesAnEmptyText)
{
    VexaSim::SimCorvanCameraSpec spec = sim.Camera("Legacy", "L-7");
    spec.failDeviceSerial = 1;
    ASSERT_TRUE(sim.Plug(7, spec));
    USB1Device device(7, &wrapper);
    EXPECT_STREQ(device.DeviceName(), "Legacy");
    EXPECT_STREQ(device.DeviceSerial(), "");
    // The old content must go: a failed read returns false and also empties the buffer, so no
    // stale serial is taken for this camera's.
    char text[USB1Device::MaxTextLength + 1] = "old";
    EXPECT_FALSE(USB1Device::ReadSerial(&wrapper, 7, text));
    EXPECT_STREQ(text, "");
}

TEST_F(USB1DeviceTest, TheSameCameraHasTheSameNameAndSerial)
{
    // Cameras 0 and 1 share both texts and differ only in index, which must not matter. Cameras 2
    // and 3 each change one text, which is enough to make them different.
    ASSERT_TRUE(sim.Plug(0, "Legacy", "L-1"));
    ASSERT_TRUE(sim.Plug(1, "Legacy", "L-1"));
    ASSERT_TRUE(sim.Plug(2, "Legacy", "L-2"));
    ASSERT_TRUE(sim.Plug(3, "Other", "L-1"));
    USB1Device first(0, &wrapper);
    USB1Device twin(1, &wrapper);
    USB1Device otherSerial(2, &wrapper);
    USB1Device otherName(3, &wrapper);
    EXPECT_TRUE(first.IsTheSameAs(&twin));
    EXPECT_FALSE(first.IsTheSameAs(&otherSerial));
    EXPECT_FALSE(first.IsTheSameAs(&otherName));
    EXPECT_FALSE(first.IsTheSameAs(nullptr));
}

} // namespace
