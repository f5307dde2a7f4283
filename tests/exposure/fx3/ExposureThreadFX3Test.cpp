/*
 * Drives the FX3 exposure thread over a fake device, exposure wait, log and power supply, and pins
 * what starts, cancels, triggers and shut-downs do to the registers, the states and the published
 * image. A test typically builds an Fx3ThreadRig, sets the camera, options or frame on it, calls
 * Start and then exposes through Expose or StartOne. The worker runs beside the test, so a test
 * that needs it at a known point holds a log line, the exposure wait or the device's reads, acts,
 * and releases it. The fast-mode callback records into one locked global list, which its test
 * clears for every case.
 */
#include "exposure/fx3/ExposureThreadFX3.h"

#include <gtest/gtest.h>

#include <cstring>
#include <latch>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "exposure/buffers/IImageBuffer.h"
#include "exposure/fixups/ImageSignature.h"
#include "exposure/fx3/ExposureThreadFX3PixelCorrectorE2V.h"
#include "platform/PlatformSleep.h"
#include "support/common/Eventually.h"
#include "support/exposure/ExposureStateTrail.h"
#include "support/exposure/Fx3ReadoutReference.h"
#include "support/exposure/Fx3ThreadRig.h"

using namespace VexaCore;
using VexaTest::Eventually;
using VexaTest::ExposureStateTrail;
using VexaTest::Fx3ThreadRig;
using State = VexaCore::ExposureState;

namespace {

constexpr int Timeout = Fx3ThreadRig::TimeoutMs;
// The IMX428 rig's default request, (3, 5) 10 x 10: 12 values a row (odd start, two extra).
constexpr int Needed = 12 * 10;

// Returns a copy, so a test can still compare it after a later exposure. The size comes from the
// image info, which describes the cropped image and not the values read. Call it while the worker
// is Idle; a running cycle could publish another image between these calls.
std::vector<uint16_t> Published(ExposureThreadFX3& thread)
{
    const IImageBuffer* buffer = thread.GetImageBuffer();
    const int n = thread.GetImageInfo()->GetWidth() * thread.GetImageInfo()->GetHeight();
    return std::vector<uint16_t>(buffer->Pixels(), buffer->Pixels() + n);
}

// One exposure to its image, with the thread Idle again.
void Expose(Fx3ThreadRig& rig, float seconds = 0.05f)
{
    // A failed ASSERT in here leaves only this helper, and the calling test runs on. The wait for
    // Idle matters as much as the image, because a start is refused in any other state.
    ASSERT_TRUE(rig.StartOne(seconds));
    ASSERT_TRUE(rig.WaitForImage());
    ASSERT_TRUE(rig.WaitForState(State::Idle));
}

// The rows run in order on one rig, and each expects only what differs from the registers the rows
// before it left in the camera. Reordering them or making a new rig per row changes the expected
// lists.
TEST(ExposureThreadFX3Test, RegistersAreSentOnceAndThenOnlyWhenTheyChange)
{
    Fx3ThreadRig rig;
    rig.SetCountingFrame(Needed);
    rig.Start();
    const struct
    {
        const char* name;
        int xStart;
        float seconds;
        // In 0x403 the edges are what is left of the 16 x 16 window around the 10 x 10 request at
        // (3, 5): left 3, right 16 - 3 - 10 = 3, top 5, bottom 16 - 5 - 10 = 1. Moving the start
        // to 4 gives 4 and 2, with the window itself unchanged. The time is in milliseconds, so
        // 0.05 s is sent as 50.
        std::vector<std::string> expected;
    } rows[] = {
        {"the first exposure sends every register, then starts",
         3,
         0.05f,
         {"0x310 50", "0x401 0 16 0 16", "0x402 12 0 0 0", "0x403 3 3 5 1", "0x532 0", "0x533 1",
          "0x301"}},
        {"the same exposure again only starts", 3, 0.05f, {"0x301"}},
        {"a new time adds the exposure-time register", 3, 0.5f, {"0x310 500", "0x301"}},
        {"a move within the window sends only the edges", 4, 0.5f, {"0x403 4 2 5 1", "0x301"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this the list would still hold the registers of the rows before.
        rig.ClearJournal();
        rig.details.SetXStart(row.xStart);
        Expose(rig, row.seconds);
        EXPECT_EQ(rig.Registers(), row.expected);
    }
}

TEST(ExposureThreadFX3Test, ACycleReportsEachStateOnceAndPublishesTheCroppedImage)
{
    Fx3ThreadRig rig;
    rig.SetCountingFrame(Needed);
    rig.Start();
    // The stamp alters the lowest bit of the first pixels, so it is off wherever the image is
    // compared exactly.
    rig.Thread().SetInsertChecksum(false);
    ExposureStateTrail trail(&rig.Thread());
    Expose(rig);
    // Expose watches the thread's state and not the trail, so the trail's own Idle is awaited
    // before its list is compared.
    ASSERT_TRUE(trail.WaitForIdle(1, Timeout));
    EXPECT_EQ(
        trail.States(),
        (std::vector<State>{State::Waiting, State::Exposing, State::Downloading, State::Idle}));
    const IImageInfo* info = rig.Thread().GetImageInfo();
    EXPECT_EQ(info->GetWidth(), 10);
    EXPECT_EQ(info->GetHeight(), 10);
    EXPECT_EQ(info->GetXStart(), 3);
    // Counted in cropped pixels: 10 x 10 = 100, not the 120 values that were read.
    EXPECT_EQ(info->GetImageBufferSize(), 100);
    std::vector<uint16_t> frame(Needed);
    for (int i = 0; i < Needed; ++i)
        frame[i] = static_cast<uint16_t>(i + 1);
    // The odd start makes the read begin one column early, so the crop skips one value in each row
    // of 12: the first image row is 2 to 11 and the second 14 to 23.
    EXPECT_EQ(Published(rig.Thread()), VexaTest::ReferenceCrop(frame, 12, 1, 0, 10, 10));
    EXPECT_TRUE(rig.log.Contains("NmrPixelNeeded:     120"));
    EXPECT_EQ(rig.log.Count("SetExposureState"), 4u);
    // The hot pixel remover runs once and after the crop, as the width of 10 instead of 12 shows.
    ASSERT_EQ(rig.remover.Calls().size(), 1u);
    EXPECT_EQ(rig.remover.Calls()[0].width, 10);
    EXPECT_EQ(rig.wait.Requests(), std::vector<int>{50});
}

// Holds the worker twice. In the exposure wait the second start is refused at once; in the
// download a cancel leaves the state Aborting, and there the start polls before it gives up.
TEST(ExposureThreadFX3Test, AStartWhileBusyIsRefusedAndWhileAbortingOnlyAfterFiftyPolls)
{
    Fx3ThreadRig rig;
    rig.SetCountingFrame(Needed);
    rig.Start();

    rig.wait.Hold(true);
    ASSERT_TRUE(rig.StartOne());
    ASSERT_TRUE(rig.wait.WaitUntilWaiting(Timeout));
    {
        // The recorder collects this thread's sleeps, so an empty list proves that the refusal did
        // not poll.
        Platform::ScopedSleepRecorder sleeps;
        EXPECT_FALSE(rig.StartOne());
        EXPECT_TRUE(sleeps.Sleeps().empty());
    }
    EXPECT_TRUE(rig.log.Contains("Start Exposure Not Idle!!"));
    rig.wait.Hold(false);
    ASSERT_TRUE(rig.WaitForImage());
    ASSERT_TRUE(rig.WaitForState(State::Idle));

    // With the worker held here, the cancelled cycle cannot reach Idle, and the start has to use
    // up all its polls.
    rig.log.Hold("NO OB Correction!");
    ASSERT_TRUE(rig.StartOne());
    ASSERT_TRUE(rig.log.WaitUntilHeld(Timeout));
    ASSERT_TRUE(rig.Thread().CancelExposure());
    {
        Platform::ScopedSleepRecorder sleeps;
        EXPECT_FALSE(rig.StartOne());
        // Fifty polls of 100 ms, five seconds in all, recorded instead of slept. They are logged
        // as 0 to 49, which is why "Aborting 50" must be absent.
        EXPECT_EQ(sleeps.Sleeps(), std::vector<int>(50, 100));
    }
    EXPECT_TRUE(rig.log.Contains("... Aborting 0"));
    EXPECT_TRUE(rig.log.Contains("... Aborting 49"));
    EXPECT_FALSE(rig.log.Contains("... Aborting 50"));
    rig.log.Release();
    EXPECT_TRUE(rig.WaitForState(State::Idle));
}

// The last argument makes the start an overlapped one. The worker then waits the 200 ms of the
// exposure before it, while the reported length is the 0.7 s just asked for.
TEST(ExposureThreadFX3Test, AnOverlappedStartKeepsTheRequestedLength)
{
    Fx3ThreadRig rig;
    rig.SetCountingFrame(Needed);
    rig.Start();
    Expose(rig, 0.2f);
    ASSERT_TRUE(rig.Thread().StartExposure(&rig.details, 0.7f, false, true));
    ASSERT_TRUE(rig.WaitForImage());
    ASSERT_TRUE(rig.WaitForState(State::Idle));
    EXPECT_EQ(rig.wait.Requests(), (std::vector<int>{200, 200}));
    EXPECT_FLOAT_EQ(rig.Thread().GetLastExposureLength(), 0.7f);
}

// The trail is attached before the cancel, so even a brief passage through Aborting would show up
// in it.
TEST(ExposureThreadFX3Test, ACancelWhileIdleAnswersTrueAndChangesNothing)
{
    Fx3ThreadRig rig;
    rig.Start();
    ExposureStateTrail trail(&rig.Thread());
    EXPECT_TRUE(rig.Thread().CancelExposure());
    EXPECT_TRUE(trail.States().empty());
    EXPECT_EQ(rig.Thread().GetExposureState(), State::Idle);
}

// Where the worker stands when the cancel arrives: before it has taken up the start, at the
// beginning of the cycle, in the exposure wait, or at the start of the download.
enum class Moment
{
    BeforeWake,
    InInit,
    InWait,
    InDownload
};

// Before the wake a cancel drops the exposure whether or not the camera can abort, since no
// register has been sent. Later on, a camera that cannot abort delivers its frame although the
// state went to Aborting first. Only a cancel in the wait of a camera that can abort needs the
// stop, the 500 ms pause and the flush.
TEST(ExposureThreadFX3Test, ACancelEndsTheExposureWithoutAnImageWhereTheCameraAllowsIt)
{
    const struct
    {
        const char* name;
        Moment moment;
        bool canAbort;
        bool image;
        bool stopAndFlush;
    } rows[] = {
        {"before the wake", Moment::BeforeWake, true, false, false},
        {"before the wake, camera cannot abort", Moment::BeforeWake, false, false, false},
        {"in init: the cancel is not overwritten", Moment::InInit, true, false, false},
        {"in init, camera cannot abort: the frame completes", Moment::InInit, false, true, false},
        {"in the wait: stop, 500 ms, flush", Moment::InWait, true, false, true},
        {"in the wait, camera cannot abort: the frame completes", Moment::InWait, false, true,
         false},
        {"in the download", Moment::InDownload, true, false, false},
        {"in the download, camera cannot abort: the frame completes", Moment::InDownload, false,
         true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fx3ThreadRig rig;
        rig.camera.SetCanAbortExposureBeforeDownload(row.canAbort);
        rig.SetCountingFrame(Needed);
        // The holds are set before Start, so the worker cannot run past the chosen line before the
        // test gets there.
        if (row.moment == Moment::BeforeWake)
            rig.log.Hold("ET_ThreadMain 3");
        if (row.moment == Moment::InInit)
            rig.log.Hold("ET_ThreadMain 5");
        if (row.moment == Moment::InDownload)
            rig.log.Hold("NO OB Correction!");
        rig.wait.Hold(row.moment == Moment::InWait);
        rig.Start();
        // Here the worker stops before any exposure exists, so it has to be caught before the
        // start. The other moments are reached only after StartOne and are awaited below.
        if (row.moment == Moment::BeforeWake) {
            ASSERT_TRUE(rig.log.WaitUntilHeld(Timeout));
        }
        ASSERT_TRUE(rig.StartOne());
        if (row.moment == Moment::InWait) {
            ASSERT_TRUE(rig.wait.WaitUntilWaiting(Timeout));
        } else if (row.moment != Moment::BeforeWake) {
            ASSERT_TRUE(rig.log.WaitUntilHeld(Timeout));
        }
        // Attached while the worker is held, so the first state it can see is the Aborting set by
        // the cancel and not one from the start.
        ExposureStateTrail trail(&rig.Thread());
        ASSERT_TRUE(rig.Thread().CancelExposure());
        rig.log.Release();
        if (row.image) {
            EXPECT_TRUE(rig.WaitForImage());
        }
        ASSERT_TRUE(rig.WaitForState(State::Idle));
        // The worker's next turn has begun: whatever this cycle did is in the journal.
        ASSERT_TRUE(rig.log.WaitForCount("ET_ThreadMain 3", 2, Timeout));
        EXPECT_EQ(rig.Thread().GetIsImageReady(), row.image);
        ASSERT_FALSE(trail.States().empty());
        EXPECT_EQ(trail.States().front(), State::Aborting);
        const std::vector<int> sleeps = rig.WorkerSleeps();
        // The worker may sleep for other reasons, so only the 500 ms pauses are counted.
        EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 500), row.stopAndFlush ? 1 : 0);
        EXPECT_EQ(rig.journal.Count("FlushImageData"), row.stopAndFlush ? 1u : 0u);
        if (row.moment == Moment::BeforeWake) {
            EXPECT_TRUE(rig.Registers().empty());
        }
    }
}

// The worker is held early in the cycle, so the accepted exposure cannot finish and let a second
// starter in legitimately. The latch lets all eight threads go together once the last has arrived.
TEST(ExposureThreadFX3Test, OfStartersRacingFromIdleExactlyOneIsTaken)
{
    Fx3ThreadRig rig;
    rig.SetCountingFrame(Needed);
    rig.log.Hold("ET_ThreadMain 5");
    rig.Start();
    constexpr int Starters = 8;
    std::latch go(Starters);
    std::atomic<int> taken{0};
    std::vector<std::thread> starters;
    for (int i = 0; i < Starters; ++i)
        starters.emplace_back([&] {
            go.arrive_and_wait();
            taken += rig.StartOne() ? 1 : 0;
        });
    for (auto& t : starters)
        t.join();
    EXPECT_EQ(taken.load(), 1);
    rig.log.Release();
    EXPECT_TRUE(rig.WaitForImage());
}

// Sends 108 of the 120 values. The missing 12 are exactly the last row of the read, so the last
// image row must be zero, and the frame is still published but counted as bad.
TEST(ExposureThreadFX3Test, AShortDownloadIsZeroFilledCountedBadAndPublished)
{
    Fx3ThreadRig rig;
    rig.SetCountingFrame(Needed);
    rig.Start();
    rig.Thread().SetInsertChecksum(false);
    Expose(rig);
    // The search below takes the first counter line it finds, so the line of the good exposure
    // before must be gone.
    rig.log.Clear();
    std::vector<uint16_t> frame(Needed * 9 / 10);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint16_t>(i + 1);
    rig.device.SetFrame(frame);
    int good = 0, bad = 0, zero = 0;
    Expose(rig);
    // Builds the expected frame: the values that arrived, with zeros up to the full 120.
    frame.resize(Needed, 0);
    EXPECT_EQ(Published(rig.Thread()), VexaTest::ReferenceCrop(frame, 12, 1, 0, 10, 10));
    EXPECT_TRUE(rig.log.Contains("NmrPixelMissing:    12"));
    for (const std::string& line : rig.log.Lines())
        if (std::sscanf(line.c_str(), "Good Bad PixelsOK: %d %d %d", &good, &bad, &zero) == 3)
            break;
    // The counters are the process's: the bad one moved, the good one did not.
    const int badBefore = bad;
    rig.SetCountingFrame(Needed);
    rig.log.Clear();
    Expose(rig);
    int good2 = 0, bad2 = 0;
    for (const std::string& line : rig.log.Lines())
        if (std::sscanf(line.c_str(), "Good Bad PixelsOK: %d %d %d", &good2, &bad2, &zero) == 3)
            break;
    EXPECT_EQ(bad2, badBefore);
    // One good exposure lies between the two readings, so the good count rises by exactly one.
    EXPECT_EQ(good2, good + 1);
    EXPECT_GE(badBefore, 1);
}

// The first exposure provides an image that the failed one must leave alone. Both the buffer's
// address and its contents are compared, because the same address alone would not show that the
// pixels had been overwritten.
TEST(ExposureThreadFX3Test, ADownloadWithoutDataReconfiguresAndEndsAsFailedWithoutAnImage)
{
    Fx3ThreadRig rig;
    rig.SetCountingFrame(Needed);
    rig.Start();
    Expose(rig);
    const IImageBuffer* before = rig.Thread().GetImageBuffer();
    const std::vector<uint16_t> old = Published(rig.Thread());
    rig.device.SetFrame({});
    ExposureStateTrail trail(&rig.Thread());
    ASSERT_TRUE(rig.StartOne());
    // No image will come, so the end of the cycle is taken from the trail instead of from
    // WaitForImage.
    ASSERT_TRUE(trail.WaitForIdle(1, Timeout));
    EXPECT_EQ(rig.fpga.reconfigures.load(), 1);
    EXPECT_TRUE(rig.log.Contains("*** No Bytes Downloaded - Reset FX3 ***"));
    EXPECT_TRUE(rig.Thread().GetImageFailed());
    EXPECT_FALSE(rig.Thread().GetIsImageReady());
    EXPECT_EQ(rig.Thread().GetImageBuffer(), before);
    EXPECT_EQ(Published(rig.Thread()), old);
    // The next good exposure clears the failure.
    rig.SetCountingFrame(Needed);
    Expose(rig);
    EXPECT_FALSE(rig.Thread().GetImageFailed());
}

// In both cases the worker returns to the start of its turn without setting Idle, so further
// starts are refused. CancelExposure is what brings the state back, and it does so without
// producing an image.
TEST(ExposureThreadFX3Test, AFailedReadOrARefusedWaitLeavesTheStateUntilACancel)
{
    const struct
    {
        const char* name;
        bool refuseWait;
        State stuck;
    } rows[] = {
        {"a refused wait stays Exposing", true, State::Exposing},
        {"a cancelled triggered read stays in its download", false, State::TriggeredDownload},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fx3ThreadRig rig;
        rig.SetCountingFrame(Needed);
        rig.Start();
        if (row.refuseWait) {
            // The wait answers false at once, and the second "ET_ThreadMain 3" shows that the
            // worker has given up the cycle.
            rig.wait.SetAnswer(false);
            ASSERT_TRUE(rig.StartOne());
            ASSERT_TRUE(rig.log.WaitForCount("ET_ThreadMain 3", 2, Timeout));
        } else {
            Expose(rig);
            // The turn after the good exposure must be counted first; only then does a third line
            // prove that the worker has left the cancelled read.
            ASSERT_TRUE(rig.log.WaitForCount("ET_ThreadMain 3", 2, Timeout));
            rig.device.HoldReads(true);
            ASSERT_TRUE(rig.Thread().ArmExternalTrigger());
            ASSERT_TRUE(rig.device.WaitUntilReading(Timeout));
            ASSERT_TRUE(rig.Thread().DisarmExternalTrigger());
            ASSERT_TRUE(rig.log.WaitForCount("ET_ThreadMain 3", 3, Timeout));
        }
        EXPECT_EQ(rig.Thread().GetExposureState(), row.stuck);
        EXPECT_FALSE(rig.StartOne());
        ExposureStateTrail trail(&rig.Thread());
        EXPECT_TRUE(rig.Thread().CancelExposure());
        EXPECT_TRUE(trail.WaitForIdle(1, Timeout));
        EXPECT_FALSE(rig.Thread().GetIsImageReady());
    }
}

// The exception has to reach the caller and leave the rig without a thread, so there is nothing to
// shut down afterwards.
TEST(ExposureThreadFX3Test, AnImageManagerThatCannotBeMadeThrowsFromTheConstructor)
{
    Fx3ThreadRig rig;
    EXPECT_THROW(rig.Make(100000, 100000), std::bad_alloc);
    EXPECT_EQ(rig.thread, nullptr);
}

// --- Fast mode ---

struct FastCall
{
    // The arguments of one callback, with the first pixel read during the call, so nothing here
    // depends on the pixel pointer later.
    void* handle;
    int xStart, yStart, width, height, xBin, yBin;
    uint16_t first;
    std::thread::id thread;
};
// The callback is a plain function without a capture, so its records are global. It runs on
// another thread than the test that reads them, hence the lock.
std::mutex fastLock;
std::vector<FastCall> fastCalls;

void RecordFast(void* handle, int xStart, int yStart, int width, int height, int xBin, int yBin,
                void* pixels)
{
    std::lock_guard<std::mutex> hold(fastLock);
    fastCalls.push_back(FastCall{handle, xStart, yStart, width, height, xBin, yBin,
                                 static_cast<uint16_t*>(pixels)[0], std::this_thread::get_id()});
}

// Returns a copy made under the lock, so a test can walk through it while more frames arrive.
std::vector<FastCall> FastCalls()
{
    std::lock_guard<std::mutex> hold(fastLock);
    return fastCalls;
}

// The packed window of the IMX428 rig's request: 16 x 10 pixels, p = 100 + i, four pixels in
// three words.
std::vector<uint16_t> PackedWindow()
{
    std::vector<uint16_t> words;
    for (int i = 0; i < 160; i += 4) {
        // The first group is 100, 101, 102, 103, or 0x064 to 0x067, and gives the words 0x5064,
        // 0x6606 and 0x0670. The 160 pixels take 120 words. Pixel values must stay below 4096,
        // since each has 12 bits.
        const unsigned p0 = 100 + i, p1 = 101 + i, p2 = 102 + i, p3 = 103 + i;
        words.push_back(static_cast<uint16_t>(p0 | (p1 & 0xF) << 12));
        words.push_back(static_cast<uint16_t>(p1 >> 4 | (p2 & 0xFF) << 8));
        words.push_back(static_cast<uint16_t>(p2 >> 8 | p3 << 4));
    }
    return words;
}

// Fast mode repeats frames until it is cancelled. The 16-bit case starts at 2, the second value of
// the counting frame; the packed one is cropped from the whole 16-pixel row at column 3, so pixel
// 103 comes first, shifted up to 16 bits as 1648.
TEST(ExposureThreadFX3Test, FastModeHandsEachUnwaitedFrameToTheCallbackOnItsOwnThread)
{
    const struct
    {
        const char* name;
        bool packed;
        uint16_t first;
    } rows[] = {
        {"16-bit frames", false, 2},
        {"packed frames are unpacked and corrected there", true, (100 + 3) << 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        {
            // The records outlive a rig, so those of the case before have to go first.
            std::lock_guard<std::mutex> hold(fastLock);
            fastCalls.clear();
        }
        Fx3ThreadRig rig;
        if (row.packed) {
            // Both options are needed: one says that the frame arrives packed, the other scales
            // its 12-bit values by 16.
            rig.options.SetFlag(ExposureThreadFX3::BitSendModeOption, true);
            rig.options.SetFlag(ExposureThreadFX3::PadDataOption, true);
            rig.device.SetFrame(PackedWindow());
        } else {
            rig.SetCountingFrame(Needed);
        }
        rig.Start();
        ASSERT_TRUE(rig.Thread().SetFastCallback(&RecordFast));
        ExposureStateTrail trail(&rig.Thread());
        ASSERT_TRUE(rig.StartOne(0.05f, true));
        ASSERT_TRUE(Eventually([] { return FastCalls().size() >= 3; }, Timeout));
        ASSERT_TRUE(rig.Thread().CancelExposure());
        ASSERT_TRUE(rig.WaitForState(State::Idle));
        // No request at all means that fast mode skipped the exposure wait, although 0.05 s was
        // asked for.
        EXPECT_TRUE(rig.wait.Requests().empty());
        // The trail's second step is reported by the worker, so its thread id identifies the
        // worker in the checks below.
        const std::thread::id worker = trail.Steps().at(1).thread;
        for (const FastCall& call : FastCalls()) {
            EXPECT_EQ(call.xStart, 3);
            EXPECT_EQ(call.yStart, 5);
            EXPECT_EQ(call.width, 10);
            EXPECT_EQ(call.height, 10);
            EXPECT_EQ(call.xBin, 1);
            EXPECT_EQ(call.first, row.first);
            EXPECT_NE(call.thread, worker);
            EXPECT_NE(call.thread, std::this_thread::get_id());
        }
        // Hot pixels: on the worker for 16-bit frames; for packed ones always after unpacking,
        // on the callback's thread (the frame the cancel caught is unpacked by the worker).
        int onCallbackThread = 0;
        for (const auto& call : rig.remover.Calls()) {
            EXPECT_EQ(call.first, row.first);
            if (!row.packed) {
                EXPECT_EQ(call.thread, worker);
            }
            onCallbackThread += call.thread == FastCalls()[0].thread ? 1 : 0;
        }
        // For 16-bit frames the count stays at zero, because those calls were all on the worker;
        // for packed ones at least the three awaited frames must have been corrected on the
        // callback's thread.
        EXPECT_EQ(onCallbackThread >= 3, row.packed);
    }
}

// The normal exposure first shows that stamping is on, so the missing signature afterwards is due
// to fast mode and not to a setting.
TEST(ExposureThreadFX3Test, FastModeWithoutACallbackStillPublishesAndLeavesFramesUnstamped)
{
    Fx3ThreadRig rig;
    rig.corrector = std::make_unique<ExposureThreadFX3PixelCorrectorE2V>(64, 32, true);
    rig.details = VexaCameraExposureDetails(0, 0, 64, 32, 1, 1);
    rig.SetCountingFrame(64 * 32);
    rig.Start();
    Expose(rig);
    EXPECT_TRUE(VerifyImageSignature(rig.Thread().GetImageBuffer()->Pixels(), 64, 32));
    ASSERT_TRUE(rig.StartOne(0.05f, true));
    ASSERT_TRUE(rig.log.WaitForCount("ET_ThreadMain 9", 4, Timeout));
    ASSERT_TRUE(rig.Thread().CancelExposure());
    ASSERT_TRUE(rig.WaitForState(State::Idle));
    EXPECT_FALSE(VerifyImageSignature(rig.Thread().GetImageBuffer()->Pixels(), 64, 32));
    // The counting frame begins at 1 and this request crops nothing, so the first pixel shows the
    // raw value unchanged.
    EXPECT_EQ(rig.Thread().GetImageBuffer()->Pixels()[0], 1);
}

// --- External trigger ---

TEST(ExposureThreadFX3Test, AnArmedTriggerReadsTheTriggeredFrameWithoutProgrammingAnExposure)
{
    Fx3ThreadRig rig;
    rig.SetCountingFrame(Needed);
    rig.Start();
    // The trigger reads the subframe of the last start.
    Expose(rig);
    // Drops the registers and the download of the preparing exposure, so the checks below see the
    // triggered cycle alone.
    rig.ClearJournal();
    ExposureStateTrail trail(&rig.Thread());
    // Keeps the read open long enough for TriggeredDownload to be observed; without it the state
    // could already have moved on.
    rig.device.HoldReads(true);
    ASSERT_TRUE(rig.Thread().ArmExternalTrigger());
    ASSERT_TRUE(rig.device.WaitUntilReading(Timeout));
    EXPECT_EQ(rig.Thread().GetExposureState(), State::TriggeredDownload);
    rig.device.HoldReads(false);
    ASSERT_TRUE(rig.WaitForImage());
    ASSERT_TRUE(trail.WaitForIdle(1, Timeout));
    EXPECT_EQ(trail.States(),
              (std::vector<State>{State::Waiting, State::TriggeredDownload, State::Idle}));
    EXPECT_TRUE(rig.Registers().empty());
    // A triggered frame comes through ReadPixels, an exposure's frame through DownloadPixels. The
    // counts show that the two paths were not mixed.
    EXPECT_EQ(rig.journal.Count("ReadPixels"), 1u);
    EXPECT_EQ(rig.journal.Count("DownloadPixels"), 0u);
}

TEST(ExposureThreadFX3Test, AShutdownDuringAHeldTriggeredReadEndsTheRead)
{
    Fx3ThreadRig rig;
    rig.SetCountingFrame(Needed);
    rig.Start();
    Expose(rig);
    rig.device.HoldReads(true);
    ASSERT_TRUE(rig.Thread().ArmExternalTrigger());
    ASSERT_TRUE(rig.device.WaitUntilReading(Timeout));
    rig.Thread().Shutdown(true);
    // The read was cancelled, not left waiting while the camera frees the buffers.
    EXPECT_FALSE(rig.device.WaitUntilReading(0));
    EXPECT_TRUE(rig.log.Contains("ET_ThreadMain 3") || rig.log.Contains("Thread State"));
    // Deleting the thread after a shut-down must also work, with its worker already stopped.
    rig.thread.reset();
}

TEST(ExposureThreadFX3Test, DeletingTheThreadDuringAHeldTriggeredReadEndsTheReadFirst)
{
    Fx3ThreadRig rig;
    rig.SetCountingFrame(Needed);
    rig.Start();
    Expose(rig);
    rig.device.HoldReads(true);
    ASSERT_TRUE(rig.Thread().ArmExternalTrigger());
    ASSERT_TRUE(rig.device.WaitUntilReading(Timeout));
    // No Shutdown: the destructor cancels the read until the worker has left it, then joins.
    rig.thread.reset();
    EXPECT_FALSE(rig.device.WaitUntilReading(0));
    EXPECT_TRUE(rig.WaitForBodiesEnded(2));
}

// The line counts only if all seven marks can be read from it. Neighbouring marks may be equal, as
// a stage over the fake device can take no measurable time.
TEST(ExposureThreadFX3Test, TheTimingLineGivesEachStageOfTheCycle)
{
    Fx3ThreadRig rig;
    rig.SetCountingFrame(Needed);
    rig.Start();
    Expose(rig);
    ASSERT_TRUE(rig.log.WaitForCount("ThreadTime:", 1, Timeout));
    int marks[7] = {};
    for (const std::string& line : rig.log.Lines())
        if (std::sscanf(line.c_str(), "ThreadTime: %d %d %d %d %d %d %d", &marks[0], &marks[1],
                        &marks[2], &marks[3], &marks[4], &marks[5], &marks[6]) == 7)
            break;
    for (int i = 1; i < 7; ++i)
        EXPECT_LE(marks[i - 1], marks[i]) << i;
}

// The exposure after the restart proves that a shut-down leaves nothing behind that stops a new
// worker. The destructor then comes on top of two explicit stops.
TEST(ExposureThreadFX3Test, StopAndJoinIsIdempotentAndAStartedThreadCanBeStartedAgain)
{
    Fx3ThreadRig rig;
    rig.SetCountingFrame(Needed);
    rig.Start();
    rig.Thread().Shutdown(true);
    rig.Thread().Start();
    Expose(rig);
    rig.Thread().StopAndJoin();
    rig.Thread().StopAndJoin();
    rig.thread.reset();
}

// --- Camera variants ---

TEST(ExposureThreadFX3Test, ASetupFirstSensorIsPoweredOnlyWhileExposing)
{
    Fx3ThreadRig rig;
    rig.power.SetSetupFirst(true);
    rig.SetCountingFrame(Needed);
    rig.Start();
    // Waiting for the start of a turn before and after the exposure makes the list complete: down
    // while idle, up for the exposure, down again on the next turn.
    ASSERT_TRUE(rig.log.WaitForCount("ET_ThreadMain 3", 1, Timeout));
    Expose(rig);
    ASSERT_TRUE(rig.log.WaitForCount("ET_ThreadMain 3", 2, Timeout));
    EXPECT_EQ(rig.power.Calls(), (std::vector<std::string>{"down", "up", "down"}));
}

TEST(ExposureThreadFX3Test, AMarlCameraWaitsTwentyFiveMillisecondsMore)
{
    Fx3ThreadRig rig;
    rig.camera.SetDescription("Marl 1600");
    rig.SetCountingFrame(Needed);
    rig.Start();
    Expose(rig);
    // The fake exposure wait records its 50 ms separately, so the extra 25 ms is the only sleep of
    // the worker.
    EXPECT_EQ(rig.WorkerSleeps(), std::vector<int>{25});
    EXPECT_TRUE(rig.log.Contains("Waiting additional 25 ms for Marl camera"));
}

}   // namespace

namespace {

// A read wider than the image (an odd start past the edge) lands in the blocks' spare pixels;
// one wider than that is refused before anything is read.
TEST(ExposureThreadFX3Test, AReadBeyondTheImageFitsTheSparePixelsAndAnyLargerOneIsRefused)
{
    const struct
    {
        const char* name;
        int xStart, xNum;
        bool fits;
    } rows[] = {
        {"the full width at an odd start", 1, Fx3ThreadRig::Width, true},
        {"past the edge at an odd start", 9, Fx3ThreadRig::Width, true},
        {"wider than any window the settings accept", 1, 90, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fx3ThreadRig rig;
        rig.details =
            VexaCameraExposureDetails(row.xStart, 0, row.xNum, Fx3ThreadRig::Height, 1, 1);
        // Two values more per row than requested, as an odd start reads them.
        rig.SetCountingFrame((row.xNum + 2) * Fx3ThreadRig::Height);
        rig.Start();
        ASSERT_TRUE(rig.StartOne());
        ASSERT_TRUE(rig.log.WaitForCount("ET_ThreadMain 3", 2, Timeout));
        EXPECT_EQ(rig.Thread().GetIsImageReady(), row.fits);
        // The refused read is 92 values a row, the 90 asked for and two for the odd start, over 32
        // rows: 2944, against the 2560 that a block holds.
        EXPECT_EQ(rig.log.Contains("Image larger than buffer: 2944 > 2560"), !row.fits);
        EXPECT_EQ(rig.journal.Count("DownloadPixels"), row.fits ? 1u : 0u);
        // The refused frame is flushed instead of downloaded, so it cannot be taken for the next
        // one.
        EXPECT_EQ(rig.journal.Count("FlushImageData"), row.fits ? 0u : 1u);
        rig.Thread().CancelExposure();
    }
}

TEST(ExposureThreadFX3Test, SparePixelsLeaveTheImageSizesAsTheyAre)
{
    // 10 x 4 pixels of two bytes make 80 bytes, and the 64 spare pixels add 128. Only the capacity
    // may show the spare part; the published size must not.
    FX3ImageManager images(10, 4, false, 64);
    EXPECT_EQ(images.BufferSize(), 80);
    EXPECT_EQ(images.CapacityBytes(), 80 + 128);
    EXPECT_EQ(images.GetImageBuffer()->NmrBytes(), 80);
    // The whole capacity is the block's own (the sanitizer build would catch an overrun).
    std::memset(images.GetEditBytes(), 0xA5, static_cast<size_t>(images.CapacityBytes()));
    images.Switch();
    EXPECT_EQ(images.GetImageBuffer()->NmrBytes(), 80);
    // Byte 79 is the last of the image, so the switch has published the block that was just
    // filled.
    EXPECT_EQ(images.GetImageBuffer()->Bytes()[79], 0xA5);
}

}   // namespace
