/*
 * Drives the exposure control against a fake device and compares the journal of calls with the
 * expected ones. An exposure goes through InitExposure, which configures if needed, waits for the
 * trigger and fires it, then SendReadCCD and DownloadExposure, after which the image is in the
 * control's buffer. The device, the camera control and captured sleeps write to one journal, so
 * the order between them can be checked too. Tests that look at a later exposure clear the journal
 * first, because earlier calls would otherwise count.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera/VexaCameraDetails.h"
#include "camera/control/VexaCameraControlEmpty.h"
#include "exposure/buffers/IImageBuffer.h"
#include "exposure/buffers/ImageBufferAllocator.h"
#include "exposure/flycapture/ExposureControlOstra.h"
#include "exposure/records/IExposureResult.h"
#include "exposure/records/VexaCameraExposureDetails.h"
#include "support/common/CallJournal.h"
#include "support/common/RecordingLog.h"
#include "support/flycapture/FakeFlyCaptureDevice.h"

namespace VexaTest {
namespace {

using VexaCore::ExposureControlOstra;
using VexaCore::VexaCameraExposureDetails;

// The journal prints this address in decimal, as 1580.
constexpr unsigned kTrigger = 0x62C;

// The camera control's manual start, journaled beside the device's calls.
class JournaledCameraControl : public VexaCore::VexaCameraControlEmpty
{
public:
    explicit JournaledCameraControl(CallJournal* journal) : journal_(journal) {}
    bool StartManualExposure(bool dark) override
    {
        journal_->Record("Control", "StartManualExposure", {dark});
        // The answer false does not stop an exposure: InitExposure is still expected to succeed
        // after it.
        return false;
    }

private:
    CallJournal* journal_;
};

// A little-endian frame whose pixel i is (3 i + 1) mod 65536, of width × height pixels.
WireBytes Frame(int width, int height)
{
    WireBytes bytes(static_cast<size_t>(width) * height * 2);
    for (size_t i = 0; i < bytes.size() / 2; ++i) {
        // Neighbouring pixels differ by 3, so a crop shifted by a pixel or a row shows up. The
        // value wraps at pixel 21845, where 3 * 21845 + 1 = 65536 becomes 0.
        const auto pixel = static_cast<uint16_t>(3 * i + 1);
        bytes[2 * i] = static_cast<unsigned char>(pixel & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(pixel >> 8);
    }
    return bytes;
}

// The crop a host expects, computed from the frame alone: rows × columns from (x0, y0) of a
// frame stride pixels wide, zeros for the pixels the frame does not have.
std::vector<unsigned char> Crop(const WireBytes& frame, int stride, int x0, int y0, int columns,
                                int rows)
{
    std::vector<unsigned char> out;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // For x0 = 50, y0 = 25 and stride 648 the first pixel is 25 * 648 + 50 = 16250, at
            // byte 32500. Only the end of the frame is checked, so x0 + columns must not exceed
            // stride, or the crop would run on into the next row.
            const size_t at = (static_cast<size_t>(y0 + r) * stride + x0 + c) * 2;
            out.push_back(at + 1 < frame.size() ? frame[at] : 0);
            out.push_back(at + 1 < frame.size() ? frame[at + 1] : 0);
        }
    return out;
}

class ExposureControlOstraTest : public ::testing::Test
{
protected:
    ExposureControlOstraTest()
    {
        details.SetWidthAndHeight(1296, 964);
        device.Open();
        ReadyAtOnce();
        // Drops the calls made by opening the device, so that a test's journal starts with its own
        // exposure.
        journal.Clear();
    }
    // The fake keeps what the trigger write left (bit 31); a camera clears it once triggered.
    void ReadyAtOnce()
    {
        // The callback takes effect before the read is answered, so the first poll already finds
        // the bit clear. Without it the second exposure would see the bit left by the first
        // trigger and wait until the limit.
        device.Script().OnCall("ReadRegister",
                               [this](FakeCall&) { device.SetRegister(kTrigger, 0); });
    }
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> calls;
        for (const JournalEntry& entry : journal.Entries())
            if (entry.op != "IsOpen")
                calls.push_back(entry.Describe());
        return calls;
    }
    // One exposure up to the retrieval; answers the download.
    const VexaCore::IExposureResult* Expose(VexaCameraExposureDetails& exposure)
    {
        // EXPECT and not ASSERT, since gtest's fatal assertions need a function that returns void.
        EXPECT_TRUE(control.InitExposure(&exposure, 0.05f));
        control.SendReadCCD(0.05f, false, &exposure, false);
        return control.DownloadExposure(nullptr);
    }
    std::vector<unsigned char> Published() const
    {
        const VexaCore::IImageBuffer* buffer = control.GetImageBuffer();
        // A copy, so a test can hold on to the content and compare it after a later exposure.
        return {buffer->Bytes(), buffer->Bytes() + buffer->NmrBytes()};
    }

    // The declaration order matters: the journal is built before the fakes that record into it,
    // and the control comes last, so it is destroyed while the objects it points to still exist.
    CallJournal journal;
    FakeFlyCaptureDevice device{4242, &journal, "Fly"};
    VexaCore::VexaCameraDetails details;
    JournaledCameraControl cameraControl{&journal};
    ExposureControlOstra control{&device, &details, &cameraControl, kTrigger};
};

TEST_F(ExposureControlOstraTest, TheFirstExposureConfiguresArmsAndFiresTheTriggerInOrder)
{
    VexaCameraExposureDetails exposure{100, 50, 400, 300, 2, 2};
    // Puts the sleeps into the same journal, which lets the list below fix their place among the
    // device calls.
    auto sleeps = journal.CaptureSleeps();
    ASSERT_TRUE(control.InitExposure(&exposure, 0.05f));

    // A first capture is started and one frame retrieved before the trigger mode is set. Only then
    // does the real shutter value go in, 0.05 * 1000000 = 50000. The last write sets bit 31,
    // 2147483648, and must follow the poll that found the trigger ready.
    const std::vector<std::string> expected = {
        "Fly.SetExposureModes(100, 50, 1296, 964, 2, 2, 1)",
        "Fly.SetConfigDropFrames(400, 0)",
        "Platform.Sleep(2)",
        "Fly.SetShutterInfo(0, 1, 100000)",
        "Fly.StartCapture()",
        "Fly.SetShutterInfo(0, 1, 100000)",
        "Fly.ReadRegister(1580)",
        "Control.StartManualExposure(0)",
        "Fly.DownloadImage()",
        "Fly.SetShutterInfo(0, 1, 50000)",
        "Fly.SetTriggerMode(1, 0, 0, 7)",
        "Fly.StartCapture()",
        "Fly.SetTriggerMode(1, 0, 0, 7)",
        "Fly.SetShutterInfo(0, 1, 50000)",
        "Fly.ReadRegister(1580)",
        "Platform.Sleep(2)",
        "Fly.WriteRegister(1580, 2147483648, 0)",
    };
    EXPECT_EQ(Calls(), expected);
    // Width and height are in binned pixels, 400 / 2 and 300 / 2, while the start stays in
    // unbinned sensor pixels.
    EXPECT_EQ(control.GetImageInfo()->GetWidth(), 200);
    EXPECT_EQ(control.GetImageInfo()->GetHeight(), 150);
    EXPECT_EQ(control.GetImageInfo()->GetXStart(), 100);
    EXPECT_EQ(control.GetImageInfo()->GetXBin(), 2);
}

// The rows build on each other, since each is compared with the bins the row before left behind.
// The marked row repeats bins 1 x 2, so the mark alone can cause its reconfiguration, and the last
// row shows that the mark is then gone. Reordering the rows changes their expected results.
TEST_F(ExposureControlOstraTest, OnlyAChangeOfTheClampedBinsOrAMarkReconfigures)
{
    struct Row
    {
        const char* name;
        int xBin, yBin;
        bool mark;
        bool reconfigures;
    };
    // After a first exposure at bins 2 x 2.
    const std::vector<Row> rows = {
        {"equal bins", 2, 2, false, false},
        {"bins 3 clamp to 2", 3, 4, false, false},
        {"a bin change", 1, 2, false, true},
        {"a mark", 1, 2, true, true},
        {"the mark is used once", 1, 2, false, false},
    };
    VexaCameraExposureDetails first{0, 0, 1296, 964, 2, 2};
    (void)Expose(first);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        journal.Clear();
        if (row.mark)
            control.MarkForReconfiguration();
        VexaCameraExposureDetails exposure{0, 0, 1296, 964, row.xBin, row.yBin};
        (void)Expose(exposure);
        const std::vector<std::string> calls = Calls();
        EXPECT_EQ(journal.Count("SetExposureModes"), row.reconfigures ? 1u : 0u);
        ASSERT_FALSE(calls.empty());
        // A running capture has to be stopped before the modes change. With unchanged bins the
        // exposure goes straight to the trigger mode.
        if (row.reconfigures)
            EXPECT_EQ(calls.front(), "Fly.StopCapture()");
        else
            EXPECT_EQ(calls.front(), "Fly.SetTriggerMode(1, 0, 0, 7)");
        // The capture is started at every exposure.
        EXPECT_GE(journal.Count("StartCapture"), 1u);
    }
}

TEST_F(ExposureControlOstraTest, TheTriggerWaitEndsAtAClearBitAFailedReadOrTheLimit)
{
    struct Row
    {
        const char* name;
        int busyReads;   // -1: for ever
        bool failRead;
        bool ready;
        // Zero means the number is not checked, because a stuck trigger is polled for as long as
        // the time limit lasts.
        size_t reads;
        bool timeoutLine;
    };
    const std::vector<Row> rows = {
        {"ready at once", 0, false, true, 1, false},
        {"busy for three reads", 3, false, true, 4, false},
        {"a failed read", 0, true, false, 1, false},
        {"stuck", -1, false, false, 0, true},
    };
    // The limit is static and so shared by every control. It is shortened to keep the stuck case
    // quick and put back at the end, or later tests would wait with 20 ms.
    ExposureControlOstra::TriggerReadyLimitMs = 20;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingLog log;
        int reads = 0;
        device.Script().OnCall("ReadRegister", [&](FakeCall&) {
            ++reads;
            // A set TriggerReady bit means the camera is still busy. With busyReads = 3, reads 1
            // to 3 see it set and read 4 sees it clear, which gives the four reads expected.
            device.SetRegister(kTrigger,
                               row.busyReads < 0 || reads <= row.busyReads
                                   ? ExposureControlOstra::TriggerReady
                                   : 0u);
        });
        if (row.failRead)
            device.Script().FailNext("ReadRegister");
        EXPECT_EQ(control.WaitForTriggerReady(), row.ready);
        if (row.reads != 0) {
            EXPECT_EQ(static_cast<size_t>(reads), row.reads);
        }
        EXPECT_EQ(log.Contains("Ostra-WaitForTriggerReady Timeout"), row.timeoutLine);
        // Replaces the callback before the row's local counter, which it holds by reference, goes
        // out of scope.
        ReadyAtOnce();
    }
    ExposureControlOstra::TriggerReadyLimitMs = ExposureControlOstra::DefaultTriggerReadyLimitMs;
}

TEST_F(ExposureControlOstraTest, APendingCaptureDropsOneFrameFirstAndAClosedDeviceIsRefused)
{
    VexaCameraExposureDetails exposure{0, 0, 1296, 964, 1, 1};
    ASSERT_TRUE(control.InitExposure(&exposure, 0.01f));
    journal.Clear();
    // The first exposure was triggered but never retrieved, so its frame must be discarded or it
    // would be taken for this one's. The bins are unchanged, so no reconfiguration adds a
    // DownloadImage of its own.
    ASSERT_TRUE(control.InitExposure(&exposure, 0.01f));
    ASSERT_FALSE(Calls().empty());
    EXPECT_EQ(Calls().front(), "Fly.DownloadImage()");
    EXPECT_EQ(journal.Count("DownloadImage"), 1u);

    // Takes the pending frame, so the closed device is the only thing the next start has to deal
    // with.
    control.SendReadCCD(0.01f, false, &exposure, false);
    device.Close();
    journal.Clear();
    EXPECT_FALSE(control.InitExposure(&exposure, 0.01f));
    EXPECT_EQ(journal.Count("DownloadImage"), 0u) << "nothing was pending";
    EXPECT_EQ(journal.Count("WriteRegister"), 0u);
}

TEST_F(ExposureControlOstraTest, TheDownloadCopiesTheSubframeInsideTheSdkImageOnly)
{
    struct Row
    {
        const char* name;
        int xStart, yStart, xNum, yNum, xBin, yBin;
        int frameWidth, frameHeight;   // 0: no data
        // The expected window in binned pixels: for the first row 100 / 2 = 50, 50 / 2 = 25, 400 /
        // 2 = 200 and 300 / 2 = 150, in a frame 1296 / 2 = 648 wide.
        int x0, y0, stride, columns, rows;
    };
    const std::vector<Row> rows = {
        {"bins 2, subframe", 100, 50, 400, 300, 2, 2, 648, 482, 50, 25, 648, 200, 150},
        {"full frame", 0, 0, 1296, 964, 1, 1, 1296, 964, 0, 0, 1296, 1296, 964},
        // The camera delivers 648 x 482 for bins (2, 1): the rows from 482 on are not there.
        {"bins (2, 1)", 0, 0, 1296, 964, 2, 1, 648, 482, 0, 0, 648, 648, 964},
        {"no data", 0, 0, 64, 32, 1, 1, 0, 0, 0, 0, 1296, 64, 32},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const WireBytes frame =
            row.frameWidth > 0 ? Frame(row.frameWidth, row.frameHeight) : WireBytes{};
        device.FakeImage().SetData(frame);
        VexaCameraExposureDetails exposure{row.xStart, row.yStart, row.xNum,
                                           row.yNum,   row.xBin,   row.yBin};
        const VexaCore::IExposureResult* result = Expose(exposure);
        // Missing image data is not an error: the exposure succeeds and the absent pixels are
        // zero.
        ASSERT_TRUE(result->Success());
        EXPECT_EQ(control.GetDownloadPercent(), 100);
        EXPECT_EQ(Published(), Crop(frame, row.stride, row.x0, row.y0, row.columns, row.rows));
    }
}

TEST_F(ExposureControlOstraTest, ARetrievalWithAnyErrorTypeIsUnsuccessfulAndTouchesNoBuffer)
{
    VexaCameraExposureDetails exposure{0, 0, 64, 32, 1, 1};
    device.FakeImage().SetData(Frame(64, 32));
    ASSERT_TRUE(Expose(exposure)->Success());
    const std::vector<unsigned char> before = Published();

    for (int type : {41, 7}) {
        SCOPED_TRACE(type);
        // Created anew in each pass, so it counts only the allocations of the failing exposure.
        VexaCore::ImageBufferAllocator::Probe probe;
        device.Script().SetFailure("DownloadImage", FakeAnswer::Result(type));
        ASSERT_TRUE(control.InitExposure(&exposure, 0.05f));
        // Armed only after InitExposure, so a DownloadImage made during the setup cannot use up
        // the failure meant for the retrieval.
        device.Script().FailNext("DownloadImage");
        control.SendReadCCD(0.05f, false, &exposure, false);
        const VexaCore::IExposureResult* result = control.DownloadExposure(nullptr);
        EXPECT_FALSE(result->Success());
        EXPECT_EQ(probe.Allocations(), 0);
        EXPECT_EQ(Published(), before);
    }
}

}   // namespace
}   // namespace VexaTest
