/*
 * Drives exposures through a rig of fakes and checks what the host finds afterwards: a fixed-up,
 * published and announced image, a failed one, or none. A test scripts the fakes, lets the rig
 * make the thread, starts an exposure and waits; then it compares the journal of fake calls with
 * the thread's getters. Two signals mark the end of a cycle: Idle comes first, and the
 * "ExposureThreadTime" line follows when an image is published. Checks on the message therefore
 * wait for the line, while a dropped image leaves just Idle to wait for. Table tests build a fresh
 * rig for each row.
 */
#include "exposure/threads/ExposureThreadStandard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "exposure/buffers/IImageBuffer.h"
#include "exposure/fixups/ImageSignature.h"
#include "exposure/records/IImageInfo.h"
#include "support/common/ErrorReportProbe.h"
#include "support/common/RecordingLog.h"
#include "support/exposure/ExposureStateTrail.h"
#include "support/exposure/ExposureThreadRig.h"

namespace VexaTest {
namespace {

using VexaCore::ExposureState;
// An upper bound of ten seconds for one wait, not a delay: a wait ends as soon as its condition
// holds.
constexpr int TimeoutMs = 10000;

// The ops of the fix-ups, the message and the cycle's end, in the order they came.
std::vector<std::string> PublicationOps(const CallJournal& journal)
{
    std::vector<std::string> ops;
    // Entries of other fakes, such as Control, are left out, so a test can compare the whole
    // vector and so catch a missing, extra or misplaced step.
    for (const JournalEntry& entry : journal.Entries())
        if (entry.fake == "HotPixels" || entry.fake == "Columns" || entry.fake == "Post" ||
            entry.fake == "WindowMessage")
            ops.push_back(entry.fake + "." + entry.op);
    return ops;
}

// A test scripts the rig first, then assigns thread from MakeAndStart, and then calls RunOne,
// which needs thread to be set.
class ExposureThreadPublicationTest : public ::testing::Test
{
protected:
    // One exposure of seconds, to the end of its cycle (the message's line, or Idle).
    void RunOne(float seconds, bool published = true)
    {
        // The log keeps its lines for the whole test, so the wait is for one line more than were
        // there before the start: with 1 line present it waits for 2.
        const size_t lines = log.Count("ExposureThreadTime");
        // Made before the start so that no state change is missed. The Idle the thread was already
        // in is not counted, so the first one seen is the end of this exposure.
        ExposureStateTrail trail(thread);
        ASSERT_TRUE(rig.StartExposure(seconds));
        ASSERT_TRUE(trail.WaitForIdle(1, TimeoutMs)) << trail.Describe();
        if (published) {
            ASSERT_TRUE(log.WaitForCount("ExposureThreadTime", lines + 1, TimeoutMs));
        }
    }

    // Declared before the rig and so destroyed after it: the worker may write lines until the rig
    // is gone.
    RecordingLog log;
    ExposureThreadRig rig;
    // Points to the thread the rig made; the test does not delete it.
    TestableExposureThread* thread = nullptr;
};

TEST_F(ExposureThreadPublicationTest,
       TheImageIsFixedUpInOrderStampedPublishedAndAnnouncedAfterTheLock)
{
    rig.control.PushDownload({true, true, false, false});
    thread = &rig.MakeAndStart();
    EXPECT_EQ(thread->GetImageBuffer(), nullptr);
    EXPECT_EQ(thread->GetImageInfo(), nullptr);
    // The download's progress is the control's; the message is the one given.
    EXPECT_EQ(thread->DownloadPercentChanged(), rig.control.DownloadPercentChanged());
    EXPECT_EQ(thread->GetWindowMessage(), &rig.message);
    EXPECT_FALSE(thread->IsPerforming());

    // Stays -1 if the message never fires, so the check for 1 tells a missing message and a held
    // lock (0) from a free one.
    std::atomic<int> lockFreeAtFire{-1};
    rig.message.onFire = [&] {
        // Asked from another thread: the worker's own try would pass on a recursive lock.
        std::thread probe([&] {
            const bool free = thread->ImageLock().TryLock();
            if (free)
                thread->ImageLock().Unlock();
            lockFreeAtFire = free ? 1 : 0;
        });
        // Joined inside the callback, so the probe has finished with the lock and the flag before
        // the worker goes on. TryLock does not block, so a held lock gives 0 and not a hang.
        probe.join();
        EXPECT_TRUE(thread->GetIsImageReady()) << "published before the message";
    };
    RunOne(1.0f);

    EXPECT_EQ(PublicationOps(rig.journal),
              (std::vector<std::string>{"HotPixels.RemoveHotPixels", "Columns.RepairColumns",
                                        "Post.Process", "WindowMessage.Fire"}));
    // All three steps must see the same first pixel, that of the scripted download: they work on
    // the downloaded data itself, one after the other.
    const int64_t first = ScriptedExposureControl::PatternPixel(1, 0);
    EXPECT_EQ(rig.journal.Entries("HotPixels.RemoveHotPixels")[0].ints,
              (std::vector<int64_t>{64, 48, first}));
    EXPECT_EQ(rig.journal.Entries("Columns.RepairColumns")[0].ints,
              (std::vector<int64_t>{64, 48, first}));
    // An info copy and the downloaded pixels, no banding fix for a timed exposure, the
    // result's resolution.
    EXPECT_EQ(rig.journal.Entries("Post.Process")[0].ints,
              (std::vector<int64_t>{64, 48, 0, 1, first}));
    for (const char* op : {"HotPixels.RemoveHotPixels", "Columns.RepairColumns", "Post.Process"})
        EXPECT_FALSE(rig.journal.Entries(op)[0].ioHeld) << op << " runs without the I/O lock";
    EXPECT_EQ(lockFreeAtFire.load(), 1);

    const VexaCore::IImageBuffer* buffer = thread->GetImageBuffer();
    const VexaCore::IImageInfo* info = thread->GetImageInfo();
    ASSERT_NE(buffer, nullptr);
    ASSERT_NE(info, nullptr);
    // The buffer is shared with the control while the info is copied. The control rewrites its one
    // info record in the next InitExposure but takes another buffer for the pixels, so just the
    // info needs a copy.
    EXPECT_EQ(buffer, rig.control.GetImageBuffer());
    EXPECT_NE(info, rig.control.GetImageInfo()) << "a copy, not the control's own record";
    EXPECT_EQ(info->GetWidth(), 64);
    EXPECT_EQ(info->GetHeight(), 48);
    EXPECT_TRUE(VexaCore::VerifyImageSignature(buffer->Pixels(), 64, 48));
    // Pixel 200 still holds the downloaded pattern, so the stamp checked above has not touched it.
    EXPECT_EQ(buffer->Pixels()[200], ScriptedExposureControl::PatternPixel(1, 200));
    EXPECT_TRUE(thread->GetIsImageReady());
    EXPECT_FALSE(thread->GetImageFailed());
}

TEST_F(ExposureThreadPublicationTest,
       ABiasIsProcessedWithoutTheBandingFixAndAnEightBitImageNotAtAll)
{
    // Each row gives the exact list of steps expected. The 8-bit row differs from the bias row by
    // one entry, Post.Process; the hot-pixel and column repairs run in both.
    struct Row
    {
        const char* name;
        float seconds;
        bool eightBit;
        std::vector<std::string> ops;
    };
    const std::vector<Row> rows = {
        {"a bias frame",
         0.0f,
         false,
         {"HotPixels.RemoveHotPixels", "Columns.RepairColumns", "Post.Process",
          "WindowMessage.Fire"}},
        {"8-bit mode",
         1.0f,
         true,
         {"HotPixels.RemoveHotPixels", "Columns.RepairColumns", "WindowMessage.Fire"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExposureThreadRig local;
        // Set for both rows, so that the camera offers the mode either way and the rows differ in
        // whether it is switched on.
        local.Details().SetHas8BitMode(true);
        ASSERT_EQ(local.Settings().SetIn8BitMode(row.eightBit), 0);
        auto& own = local.MakeAndStart();
        ExposureStateTrail trail(&own);
        const size_t lines = log.Count("ExposureThreadTime");
        ASSERT_TRUE(local.StartExposure(row.seconds));
        ASSERT_TRUE(log.WaitForCount("ExposureThreadTime", lines + 1, TimeoutMs));
        EXPECT_EQ(PublicationOps(local.journal), row.ops);
        // The third recorded value is the banding flag. The guard is needed because the 8-bit row
        // has no Post.Process entry to index.
        if (!row.eightBit) {
            EXPECT_EQ(local.journal.Entries("Post.Process")[0].ints[2], 0) << "no banding fix";
        }
        EXPECT_TRUE(own.GetIsImageReady());
    }
}

TEST_F(ExposureThreadPublicationTest, AHotPixelFailureDropsTheImageWithoutAMessage)
{
    // A result other than 0 is a failure. It ends the chain at the first step, so the column
    // repair, the publication and the message are all skipped.
    rig.hotPixels.result = 7;
    thread = &rig.MakeAndStart();
    RunOne(1.0f, false);
    EXPECT_EQ(thread->GetExposureState(), ExposureState::Idle);
    EXPECT_FALSE(thread->GetIsImageReady());
    EXPECT_EQ(thread->GetImageBuffer(), nullptr);
    EXPECT_EQ(rig.message.FireCount(), 0);
    EXPECT_EQ(rig.journal.Count("Columns.RepairColumns"), 0u);
    EXPECT_EQ(log.Count("ExposureThreadTime"), 0u);

    // The next image goes through.
    rig.hotPixels.result = 0;
    RunOne(1.0f);
    EXPECT_TRUE(thread->GetIsImageReady());
    EXPECT_EQ(rig.message.FireCount(), 1);
}

TEST_F(ExposureThreadPublicationTest, ThePublishedImageStaysAsItWasWhileTheNextExposureIsPrepared)
{
    thread = &rig.MakeAndStart();
    RunOne(1.0f);
    const VexaCore::IImageInfo* info = thread->GetImageInfo();
    const VexaCore::IImageBuffer* buffer = thread->GetImageBuffer();

    // The next exposure at bin 2: its InitExposure rewrites the control's info and makes the
    // other buffer current; the host still reads the first image.
    rig.Settings().SetBinning(2, 2);
    // Stops the worker at the read-out, after InitExposure has prepared the second image and
    // before anything of it can be published.
    rig.control.readGate.Hold();
    ASSERT_TRUE(rig.StartExposure(1.0f));
    ASSERT_TRUE(rig.control.readGate.WaitUntilHeld(TimeoutMs));
    // 64 pixels at bin 2 give 32. This proves that the control's own record has already changed;
    // without it, the checks on the first image could pass just because nothing had happened yet.
    ASSERT_EQ(rig.control.GetImageInfo()->GetWidth(), 32);
    EXPECT_EQ(thread->GetImageInfo(), info);
    EXPECT_EQ(info->GetWidth(), 64);
    EXPECT_EQ(info->GetHeight(), 48);
    EXPECT_EQ(info->GetXBin(), 1);
    EXPECT_EQ(thread->GetImageBuffer(), buffer);
    EXPECT_EQ(buffer->Pixels()[200], ScriptedExposureControl::PatternPixel(1, 200));
    rig.control.readGate.Release();

    // The first exposure left one line in this log, so the second image is out when the count
    // reaches 2.
    ASSERT_TRUE(log.WaitForCount("ExposureThreadTime", 2, TimeoutMs));
    EXPECT_EQ(thread->GetImageInfo()->GetWidth(), 32);
    EXPECT_EQ(thread->GetImageInfo()->GetXBin(), 2);
    EXPECT_NE(thread->GetImageBuffer(), buffer);
    // The first record is intact until the image after next.
    EXPECT_EQ(info->GetWidth(), 64);
}

// --- Failures ---

TEST_F(ExposureThreadPublicationTest, AFailedDownloadIsRetriedOnceThenReadAgainAndMarkedFailed)
{
    // reads counts SendReadCCD and downloadCalls counts DownloadExposure. A retry repeats both,
    // giving 2 and 2. After a second failure the download alone is called once more, giving 2 and
    // 3, and the image is still marked failed.
    struct Row
    {
        const char* name;
        std::vector<bool> downloads;
        bool published;
        size_t reads;
        size_t downloadCalls;
    };
    const std::vector<Row> rows = {
        {"false, then true: published", {false, true}, true, 2, 2},
        {"false twice: one more read under the lock, failed", {false, false}, false, 2, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A log for each row, so that the exact counts below start from zero.
        RecordingLog rowLog;
        ExposureThreadRig local;
        for (bool ok : row.downloads)
            local.control.PushDownload({ok, false, false, false});
        auto& own = local.MakeAndStart();
        ExposureStateTrail trail(&own);
        ASSERT_TRUE(local.StartExposure(1.0f));
        // Both waits are needed: a published image reports Idle before its line is written, and
        // the line of a failure does not by itself show that the state is back to Idle.
        ASSERT_TRUE(
            rowLog.WaitFor(row.published ? "ExposureThreadTime" : "Retry Failed!", TimeoutMs));
        ASSERT_TRUE(trail.WaitForIdle(1, TimeoutMs));

        EXPECT_EQ(rowLog.Count("Download Retrying!"), 1u);
        EXPECT_EQ(rowLog.Count("Retry Failed!"), row.published ? 0u : 1u);
        EXPECT_EQ(local.journal.Count("Control.SendReadCCD"), row.reads);
        const auto downloads = local.journal.Entries("Control.DownloadExposure");
        EXPECT_EQ(downloads.size(), row.downloadCalls);
        // Holds for the retry and the last read too, unlike the fix-ups, which run after the I/O
        // lock has been given up.
        for (const JournalEntry& download : downloads)
            EXPECT_TRUE(download.ioHeld);
        EXPECT_EQ(own.GetIsImageReady(), row.published);
        EXPECT_EQ(own.GetImageFailed(), !row.published);
        EXPECT_EQ(own.GetImageBuffer() != nullptr, row.published);
        EXPECT_EQ(own.GetExposureState(), ExposureState::Idle);
    }
}

TEST_F(ExposureThreadPublicationTest, ARetryAbortedOnTheWayIsNotFollowedByAThirdRead)
{
    struct Row
    {
        const char* name;
        bool shutdown;
        const char* lastLine;
    };
    for (const Row& row :
         {Row{"a cancel", false, "ET:Shutdown2"}, Row{"a shut-down", true, "ET:Shutdown"}}) {
        SCOPED_TRACE(row.name);
        RecordingLog rowLog;
        ExposureThreadRig local;
        local.control.PushDownload({false, false, false, false});
        // Made without being started, because the hook below needs the thread and must be in place
        // before the worker can reach a download.
        auto& own = local.Make();
        // The first download fails by itself; the abort comes while the retry runs.
        int calls = 0;
        local.control.onDownload = [&] {
            if (++calls != 2)
                return;
            // The hook runs inside the download, so the shut-down must not wait: the worker cannot
            // end before this call returns.
            if (row.shutdown)
                own.Shutdown(false);
            else
                ASSERT_TRUE(own.CancelExposure());
        };
        own.Start();
        ASSERT_TRUE(local.StartExposure(1.0f));
        // A cancel and a shut-down end on different lines. Waiting for the right one means the
        // abort has been dealt with before the checks that nothing more happened.
        ASSERT_TRUE(rowLog.WaitFor(row.lastLine, TimeoutMs));

        EXPECT_EQ(rowLog.Count("Download Retrying!"), 1u);
        EXPECT_EQ(rowLog.Count("Retry Failed!"), 0u);
        EXPECT_EQ(local.journal.Count("Control.DownloadExposure"), 2u);
        // An aborted exposure is neither ready nor failed, whereas two downloads that fail by
        // themselves set the failed flag.
        EXPECT_FALSE(own.GetImageFailed());
        EXPECT_FALSE(own.GetIsImageReady());
    }
}

TEST_F(ExposureThreadPublicationTest, AnInitTaskThatFailsOrThrowsEndsTheCycleIdle)
{
    struct Row
    {
        const char* name;
        bool throws;
        // An init task that returns false ends the cycle quietly; one that throws is caught and
        // reported once under "Perform Task".
        int reports;
    };
    for (const Row& row : {Row{"false", false, 0}, Row{"a throw", true, 1}}) {
        SCOPED_TRACE(row.name);
        ErrorReportProbe reports;
        ExposureThreadRig local;
        if (row.throws)
            local.control.onInit = [] { throw std::runtime_error("init"); };
        else
            local.control.PushInit(false);
        auto& own = local.MakeAndStart();
        ExposureStateTrail trail(&own);
        ASSERT_TRUE(local.StartExposure(1.0f));
        ASSERT_TRUE(trail.WaitForIdle(1, TimeoutMs)) << trail.Describe();

        // Nothing comes between Waiting and Idle, so the cycle ended before the exposure itself
        // began.
        EXPECT_EQ(trail.States(),
                  (std::vector<ExposureState>{ExposureState::Waiting, ExposureState::Idle}));
        EXPECT_EQ(reports.Count("Perform Task"), row.reports);
        EXPECT_EQ(local.journal.Count("Control.SendReadCCD"), 0u);
        EXPECT_FALSE(own.GetIsImageReady());
        EXPECT_FALSE(own.GetImageFailed());

        // The thread goes on: the next start is an exposure.
        local.control.onInit = nullptr;
        // A new trail, since the first has already counted an Idle and its wait would return at
        // once. The scripted false was used up by the first start, so this init succeeds.
        ExposureStateTrail next(&own);
        ASSERT_TRUE(local.StartExposure(1.0f));
        ASSERT_TRUE(next.WaitForIdle(1, TimeoutMs));
        EXPECT_TRUE(own.GetIsImageReady());
    }
}

}   // namespace
}   // namespace VexaTest
