/*
 * Takes the camera fake through its life: closed, absent from the bus, open, suspended and shut
 * down, then compared and deleted through an interface pointer. While it is open, the script
 * decides how calls end, and registers and the image keep what the test puts in them. The order
 * matters, since most of the later calls rely on the device having been opened.
 */
#include "support/flycapture/FakeFlyCaptureDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/common/CallJournal.h"

using namespace VexaTest;

TEST(FakeFlyCaptureDevice, AnswersOnlyWhileOpenWithTheScriptedErrorTypes)
{
    CallJournal journal;
    FakeFlyCaptureDevice device(4711, &journal);
    EXPECT_EQ(device.SerialNumber(), 4711);
    EXPECT_STREQ(device.Name(), "Ostra 4711");
    EXPECT_TRUE(device.IsPresent());
    EXPECT_FALSE(device.IsOpen());

    // Closed: false, no error type written.
    int error = 99;
    // The preset 99 shows that a closed device leaves the error output alone.
    EXPECT_FALSE(device.StartCapture(&error));
    EXPECT_EQ(error, 99);
    EXPECT_FALSE(device.IsColour());

    // A camera that left the bus does not open.
    device.SetPresent(false);
    EXPECT_FALSE(device.Open());
    device.SetPresent(true);
    ASSERT_TRUE(device.Open());

    EXPECT_TRUE(device.StartCapture(&error));
    EXPECT_EQ(error, 0);
    // A nonzero scripted result is an error type: the call returns false and hands out 41.
    device.Script().Push("DownloadImage", FakeAnswer::Result(41));
    EXPECT_FALSE(device.DownloadImage(&error));
    EXPECT_EQ(error, 41);
    // Both overloads share this script name, so the one without the error pointer uses up the
    // failure and the next call succeeds.
    device.Script().FailNext("SetTriggerMode");
    EXPECT_FALSE(device.SetTriggerMode(true, 0, 0, 3));   // the overload without the type
    EXPECT_TRUE(device.SetTriggerMode(true, 0, 0, 3, &error));
    EXPECT_EQ(journal.Entries("FlyCapture.SetTriggerMode").back().ints,
              (std::vector<int64_t>{1, 0, 0, 3}));

    // Registers.
    unsigned value = 7;
    // A register never written reads 0, replacing the preset 7.
    EXPECT_TRUE(device.ReadRegister(0x1A0, &value, &error));
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(device.WriteRegister(0x1A0, 0xBEEF, false, &error));
    EXPECT_EQ(device.Register(0x1A0), 0xBEEFu);
    // The refused write must leave 0xBEEF stored, which the read after it confirms.
    device.Script().FailNext("WriteRegister");
    EXPECT_FALSE(device.WriteRegister(0x1A0, 1, false));
    EXPECT_TRUE(device.ReadRegister(0x1A0, &value));
    EXPECT_EQ(value, 0xBEEFu);

    // The image the test sets; a hook inside the download can fill it.
    EXPECT_EQ(device.Image()->GetData(), nullptr);
    EXPECT_EQ(device.Image()->GetDataSize(), 0u);
    // The hook runs before the download returns, so the image is already filled when the caller
    // looks at it.
    device.Script().OnCall("DownloadImage", [&](FakeCall&) {
        device.FakeImage().SetData({1, 2, 3, 4});
    });
    EXPECT_TRUE(device.DownloadImage());
    EXPECT_EQ(device.Image()->GetDataSize(), 4u);
    EXPECT_EQ(device.Image()->GetData()[3], 4);
    // The reported size is set apart from the data, so a test can present a size that differs from
    // the four bytes held.
    device.FakeImage().SetDataSize(100);
    EXPECT_EQ(device.Image()->GetDataSize(), 100u);

    device.SetColour(true);
    EXPECT_TRUE(device.IsColour());
    EXPECT_TRUE(device.Suspend());
    EXPECT_FALSE(device.IsOpen());
    EXPECT_TRUE(device.Resume());
    // Opened again so that the closed state after Shutdown is a change.
    EXPECT_TRUE(device.Open());
    device.Shutdown();
    EXPECT_FALSE(device.IsOpen());

    // Same camera by serial; the lister deletes it through the manageable interface.
    std::unique_ptr<VexaCore::IManageabeFlyCaptureDevice> owned =
        std::make_unique<FakeFlyCaptureDevice>(4711);
    FakeFlyCaptureDevice other(1);
    // These are two separate objects with serial 4711, so the match cannot come from comparing
    // pointers.
    EXPECT_TRUE(owned->IsTheSameAs(&device));
    EXPECT_FALSE(owned->IsTheSameAs(&other));
    owned.reset();
}
