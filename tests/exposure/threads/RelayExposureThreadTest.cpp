/*
 * Drives relay exposure threads against a scripted camera model, first through the shared contract
 * suite and then through cases of their own, for two rigs. A typical test sets a script, arms a
 * hold on one wrapper operation, starts through the rig, waits until the worker is parked there,
 * checks what is visible, then releases it and waits for Idle. The model's recorded operations
 * show what went over the wire, and the thread's getters show what was published. Scripts, holds
 * and state trails have to be in place before the start, because the worker runs on its own from
 * then on.
 */
#include <algorithm>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "exposure/buffers/IImageBuffer.h"
#include "exposure/buffers/ImageBufferAllocator.h"
#include "exposure/records/IImageInfo.h"
#include "exposure/records/VexaCameraExposureDetails.h"
#include "support/common/Eventually.h"
#include "support/common/RecordingLog.h"
#include "support/exposure/ExposureStateTrail.h"
#include "support/exposure/ExposureThreadContract.h"
#include "support/relay/RelayRigs.h"

namespace VexaTest {
namespace {

using State = VexaCore::ExposureState;
using Script = RelayCameraModel::Script;

// Ceiling in milliseconds for waits on the worker, so a hang becomes a failed test.
constexpr int kWaitMs = 10000;

// --- The contract, over both wrappers

// The thread as the contract drives it, its start being the one its camera calls (the legacy
// thread's own two-argument start); everything else goes to the thread.
template <class Rig>
class ThroughTheCamerasStart : public VexaCore::IManageableExposureThread
{
public:
    // The rig is borrowed and has to outlive this object.
    explicit ThroughTheCamerasStart(Rig* rig) : rig_(rig) {}
    // Looked up anew on each call: the adapter builds this object before its rig has made a
    // thread, so a pointer taken in the constructor would be too early.
    VexaCore::RelayExposureThread* T() { return rig_->Thread(); }
    State GetExposureState() override { return T()->GetExposureState(); }
    bool GetIsImageReady() override { return T()->GetIsImageReady(); }
    bool GetImageFailed() override { return T()->GetImageFailed(); }
    int GetImageDownloadPercent() override { return T()->GetImageDownloadPercent(); }
    const VexaCore::IImageInfo* GetImageInfo() override { return T()->GetImageInfo(); }
    const VexaCore::IImageBuffer* GetImageBuffer() override { return T()->GetImageBuffer(); }
    float GetLastExposureLength() override { return T()->GetLastExposureLength(); }
    const VexaCore::IVexaTime* GetExposureStartTime() override
    {
        return T()->GetExposureStartTime();
    }
    const VexaCore::IVexaTime* GetExposureEndTime() override { return T()->GetExposureEndTime(); }
    VexaCore::IEventHandler* ImageReadyChanged() override { return T()->ImageReadyChanged(); }
    VexaCore::IEventHandler* ExposureStateChanged() override { return T()->ExposureStateChanged(); }
    VexaCore::IEventHandler* DownloadPercentChanged() override
    {
        return T()->DownloadPercentChanged();
    }
    VexaCore::IEventHandler* ExposureStartTimeInfoChanged() override
    {
        return T()->ExposureStartTimeInfoChanged();
    }
    // The two flags are dropped, since the rig's start takes just the details and the length.
    bool StartExposure(VexaCore::IVexaCameraExposureDetails* details, float seconds, bool,
                       bool) override
    {
        return rig_->Start(details, seconds);
    }
    bool CancelExposure() override { return T()->CancelExposure(); }
    void SetPriority(int priority) override { T()->SetPriority(priority); }
    bool IsPerforming() override { return T()->IsPerforming(); }
    VexaCore::IWindowMessage* GetWindowMessage() override { return T()->GetWindowMessage(); }
    void Start() override { T()->Start(); }
    void Shutdown(bool wait) override { T()->Shutdown(wait); }
    void WaitForShutdown() override { T()->WaitForShutdown(); }

private:
    Rig* rig_;
};

// Gives the contract suite its hooks for one rig. A requested state is turned into a script plus a
// hold on the operation during which the worker is in that state; op_ remembers that operation for
// the later wait.
template <class Rig>
class RelayContractAdapter
{
public:
    void Start() { rig_.Make(); }
    VexaCore::IManageableExposureThread* Thread() { return &through_; }
    VexaCore::IVexaCameraExposureDetails* Details() { return &details_; }
    float Seconds() { return 0.0f; }
    // Idle is left out: a state is held by parking the worker inside a wrapper call, and an idle
    // thread makes none.
    std::vector<State> HoldableStates()
    {
        return {State::Waiting, State::Exposing, State::Downloading};
    }
    // Call before the start, so the worker meets the hold on its way. The current script is copied
    // and changed, which keeps a start result set earlier by EndWithImage or EndWithFailure.
    void Hold(State state)
    {
        Script script = rig_.model.GetScript();
        switch (state) {
            case State::Waiting:
                // Binning is the first operation of an exposure, sent ahead of StartExposure, so
                // the worker is still Waiting there.
                op_ = "Bin";
                rig_.model.Hold(op_);
                break;
            case State::Exposing:
                // Exposing is entered once the start has been answered, so parking the first state
                // poll is enough.
                script.states = {2, 2};
                op_ = "CameraState";
                rig_.model.Hold(op_);
                break;
            default:
                // The second poll: the first reported 4.
                script.states = {4, 4};
                op_ = "CameraState";
                // The skip of 1 lets the first poll through; its answer 4 moves the thread to
                // Downloading, and the second poll parks with that state showing.
                rig_.model.Hold(op_, 1);
                break;
        }
        rig_.model.SetScript(script);
    }
    bool WaitUntilHeld(State state, int timeoutMs)
    {
        // The state is read after the worker is known to be parked; read earlier, it could still
        // be a state on the way there.
        return rig_.model.WaitUntilHeld(op_, timeoutMs) &&
            rig_.Thread()->GetExposureState() == state;
    }
    void Release()
    {
        rig_.model.Release();
        Script script = rig_.model.GetScript();
        // One entry means one poll that finds the image not ready, then a ready image, so the
        // states chosen for the hold do not carry over to a later exposure.
        script.states = {2};
        rig_.model.SetScript(script);
    }
    // The ending is chosen by the camera's answer to StartExposure: 0 lets the cycle go on to an
    // image, while 7 fails it. Either has to be set before that call is answered.
    void EndWithImage() { SetStart(0); }
    void EndWithFailure() { SetStart(7); }
    bool WaitForWorkerEnd(int timeoutMs)
    {
        return Eventually([this] { return rig_.Thread()->HasStopped(); }, timeoutMs);
    }
    // The pointer handed out by Thread() still refers to through_ afterwards, but its calls need a
    // thread in the rig, so it must not be used again.
    void Destroy() { rig_.Reset(); }

private:
    void SetStart(int result)
    {
        Script script = rig_.model.GetScript();
        script.startResult = result;
        rig_.model.SetScript(script);
    }

    // Declared before the rig and so destroyed after it: the details given to a start outlive the
    // worker. At two bytes a pixel, 100 x 50 makes an image of 10000 bytes.
    VexaCore::VexaCameraExposureDetails details_{0, 0, 100, 50, 1, 1};
    std::string op_;
    Rig rig_;
    ThroughTheCamerasStart<Rig> through_{&rig_};
};

using RelayAdapters =
    ::testing::Types<RelayContractAdapter<SkyloRelayRig>, RelayContractAdapter<USB1RelayRig>>;
INSTANTIATE_TYPED_TEST_SUITE_P(Relay, ExposureThreadContract, RelayAdapters);

// --- The relay behaviour, over both wrappers

template <class Rig>
class RelayExposureThreadTest : public ::testing::Test
{
protected:
    // Each test gets a rig of its own, so the exposure numbers passed to ExpectedImage count from
    // 1 in every test.
    void SetUp() override { rig.Make(); }
    VexaCore::RelayExposureThread* Thread() { return rig.Thread(); }
    void SetScript(const Script& script) { rig.model.SetScript(script); }
    bool StartOne() { return rig.Start(&details, 0.05f); }
    // One whole exposure from a start to its Idle.
    bool ExposeOnce()
    {
        // The trail has to listen before the start, or a quick exposure could be back at Idle
        // unseen. A failed exposure also ends Idle, so true here does not by itself mean an image.
        ExposureStateTrail trail(Thread());
        return StartOne() && trail.WaitForIdle(1, kWaitMs);
    }
    std::vector<unsigned char> PublishedBytes()
    {
        // The bytes are copied, so the result can be compared after later exposures have reused
        // the buffers. With nothing published the result is empty.
        const VexaCore::IImageBuffer* buffer = Thread()->GetImageBuffer();
        if (buffer == nullptr || buffer->Bytes() == nullptr)
            return {};
        return {buffer->Bytes(), buffer->Bytes() + buffer->NmrBytes()};
    }

    // Kept above the rig so that it is destroyed later and outlives the worker that was started
    // with it.
    VexaCore::VexaCameraExposureDetails details{10, 20, 100, 50, 1, 1};
    Rig rig;
};

using Rigs = ::testing::Types<USB1RelayRig, SkyloRelayRig>;
TYPED_TEST_SUITE(RelayExposureThreadTest, Rigs);

TYPED_TEST(RelayExposureThreadTest, OneExposureGoesOverTheWireInOrderAndPassesEachStateOnce)
{
    // The states are the camera's answers to successive polls, and the trail is what the thread
    // should report for them.
    struct Row
    {
        const char* name;
        std::vector<int> states;
        std::vector<State> trail;
    };
    // An answer of 2 keeps the thread Exposing and 4 makes it Downloading; the repeated 2 adds no
    // second Exposing to the trail. With no states the first ImageReady succeeds, so the camera
    // state is not asked and Downloading is skipped.
    const std::vector<Row> rows = {
        {"exposing then downloading",
         {2, 2, 4},
         {State::Waiting, State::Exposing, State::Downloading, State::Idle}},
        {"ready at once", {}, {State::Waiting, State::Exposing, State::Idle}},
    };
    // Both rows run on one rig, so the count goes on across them. The expected pixels are asked
    // for by exposure number, which ties the published image to this exposure and not to the one
    // before.
    int exposure = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Script script;
        script.states = row.states;
        this->SetScript(script);
        // Drops the operations of the previous row and of the rig's setup, as the comparison below
        // is with the whole list.
        this->rig.model.ClearOps();
        ExposureStateTrail trail(this->Thread());
        ASSERT_TRUE(this->StartOne());
        ASSERT_TRUE(trail.WaitForIdle(1, kWaitMs)) << trail.Describe();
        ++exposure;

        std::vector<std::string> expected = {"Bin", "Subframe", "SetPreview", "StartExposure"};
        // Each state stands for one round that found no image: ImageReady, then CameraState. For
        // {2, 2, 4} that gives 4 + 6 + 3 = 13 operations, and for the empty row 4 + 0 + 3 = 7.
        for (size_t i = 0; i < row.states.size(); ++i) {
            expected.push_back("ImageReady");
            expected.push_back("CameraState");
        }
        expected.insert(expected.end(), {"ImageReady", "GetImageData", "ImageBuffer"});
        EXPECT_EQ(this->rig.model.Ops(), expected);
        EXPECT_TRUE(this->rig.model.AllCallsCarriedHandle());
        EXPECT_EQ(trail.States(), row.trail) << trail.Describe();
        EXPECT_TRUE(this->Thread()->GetIsImageReady());
        EXPECT_FALSE(this->Thread()->GetImageFailed());

        const VexaCore::IImageInfo* info = this->Thread()->GetImageInfo();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->GetWidth(), 100);
        EXPECT_EQ(info->GetHeight(), 50);
        // 100 x 50 pixels at two bytes each.
        EXPECT_EQ(info->GetImageBufferSize(), 10000);
        EXPECT_EQ(this->Thread()->GetImageBuffer()->NmrBytes(), 10000);
        EXPECT_EQ(this->PublishedBytes(), this->rig.model.ExpectedImage(exposure, 100, 50));
        // A negative capacity marks the legacy rig, which has none to report; on the remote one it
        // must equal the image size exactly.
        if (this->rig.LastCapacity() >= 0) {
            EXPECT_EQ(this->rig.LastCapacity(), 10000);
        }
    }
}

TYPED_TEST(RelayExposureThreadTest, ACancelAtEachMomentEndsIdleWithThePreviousImageIntact)
{
    ASSERT_TRUE(this->ExposeOnce());
    const std::vector<unsigned char> first = this->PublishedBytes();
    // Makes sure the later comparisons are with a real image and not between two empty vectors.
    ASSERT_EQ(first.size(), 10000u);

    struct Row
    {
        const char* name;
        std::vector<int> states;
        const char* heldOp;
        // How many calls of heldOp pass before one is parked.
        int skip;
        State held;
    };
    // The exposing and downloading rows have four states, more than the polls made before the
    // hold, so the image cannot become ready ahead of the cancel.
    const std::vector<Row> rows = {
        {"waiting, the binning call held", {2}, "Bin", 0, State::Waiting},
        {"exposing", {2, 2, 2, 2}, "CameraState", 0, State::Exposing},
        {"downloading", {4, 4, 4, 4}, "CameraState", 1, State::Downloading},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Script script;
        script.states = row.states;
        script.abortPolls = 3;
        this->SetScript(script);
        this->rig.model.ClearOps();
        this->rig.model.Hold(row.heldOp, row.skip);
        ExposureStateTrail trail(this->Thread());
        ASSERT_TRUE(this->StartOne());
        ASSERT_TRUE(this->rig.model.WaitUntilHeld(row.heldOp, kWaitMs));
        ASSERT_EQ(this->Thread()->GetExposureState(), row.held);

        // The cancel is given while the worker is parked, so it must return without waiting for
        // the worker. Releasing first would let the exposure run on and perhaps finish.
        EXPECT_TRUE(this->Thread()->CancelExposure());
        this->rig.model.Release();
        ASSERT_TRUE(trail.WaitForIdle(1, kWaitMs)) << trail.Describe();

        // This holds for the waiting row too: a cancel during the binning call does not skip the
        // start, so the camera is started once and then aborted once.
        EXPECT_EQ(this->rig.model.Count("StartExposure"), 1u);
        EXPECT_EQ(this->rig.model.Count("AbortExposure"), 1u);
        // Without a fetch nothing can replace the published image.
        EXPECT_EQ(this->rig.model.Count("GetImageData"), 0u);
        // Polled until the foreign camera reported idle: three 5s, then 0.
        const std::vector<std::string> ops = this->rig.model.Ops();
        // Counting begins at the abort, which leaves out the polls made while the exposure was
        // still running.
        const auto abort = std::find(ops.begin(), ops.end(), "AbortExposure");
        EXPECT_EQ(std::count(abort, ops.end(), "CameraState"), 4);
        EXPECT_EQ(trail.States().back(), State::Idle);
        EXPECT_FALSE(this->Thread()->GetIsImageReady());
        EXPECT_FALSE(this->Thread()->GetImageFailed());
        // The ready flag is down although the earlier image is still there: the flag speaks for
        // the latest exposure, the buffer for the last one that succeeded.
        EXPECT_EQ(this->PublishedBytes(), first);
    }
}

TYPED_TEST(RelayExposureThreadTest, ACancelOfAnIdleThreadSendsNothing)
{
    this->rig.model.ClearOps();
    // Having nothing to cancel counts as success.
    EXPECT_TRUE(this->Thread()->CancelExposure());
    EXPECT_EQ(this->Thread()->GetExposureState(), State::Idle);
    EXPECT_TRUE(this->rig.model.Ops().empty());
}

TYPED_TEST(RelayExposureThreadTest, AnAbortNeverConfirmedEndsAtTheLimitAndTheNextStartIsTaken)
{
    // Shortened so that the worker gives up on the confirmation after 30 ms instead of the default
    // limit.
    VexaCore::RelayExposureThread::SetAbortConfirmLimitMs(30);
    RecordingLog log;
    Script script;
    // The image must stay unready, so that the cancel is the one way out of this exposure.
    script.neverReady = true;
    script.abortNeverConfirmed = true;
    this->SetScript(script);
    this->rig.model.Hold("CameraState");
    ExposureStateTrail trail(this->Thread());
    ASSERT_TRUE(this->StartOne());
    ASSERT_TRUE(this->rig.model.WaitUntilHeld("CameraState", kWaitMs));
    EXPECT_TRUE(this->Thread()->CancelExposure());
    this->rig.model.Release();
    ASSERT_TRUE(trail.WaitForIdle(1, kWaitMs)) << trail.Describe();
    // The limit is static and would carry over to later tests. Idle has been seen by now, so the
    // worker no longer depends on the short value.
    VexaCore::RelayExposureThread::SetAbortConfirmLimitMs(
        VexaCore::RelayExposureThread::DefaultAbortConfirmLimitMs);
    // The 5 is the state the camera goes on reporting after the abort.
    EXPECT_TRUE(log.Contains("Relay abort not confirmed 5"));

    // A default script clears both flags; the next exposure then shows that giving up on the abort
    // left the thread usable.
    this->SetScript(Script{});
    EXPECT_TRUE(this->ExposeOnce());
    EXPECT_TRUE(this->Thread()->GetIsImageReady());
}

TYPED_TEST(RelayExposureThreadTest, AShutDownEndsTheThreadInsideAnUnconfirmedAbort)
{
    Script script;
    script.neverReady = true;
    script.abortNeverConfirmed = true;
    this->SetScript(script);
    ASSERT_TRUE(this->StartOne());
    ASSERT_TRUE(Eventually([&] { return this->rig.model.Count("CameraState") > 0; }, kWaitMs));
    EXPECT_TRUE(this->Thread()->CancelExposure());
    // Once the abort has been sent the worker is waiting for its confirmation, which is where the
    // shutdown has to reach it.
    ASSERT_TRUE(Eventually([&] { return this->rig.model.Count("AbortExposure") == 1; }, kWaitMs));
    // The abort limit is ten seconds: the worker ends long before it.
    this->Thread()->Shutdown(false);
    // Shutdown(false) does not wait for the worker, so its end is polled for. The 5000 ms stay
    // below the abort limit, which tells a shutdown that was noticed from a wait that merely ran
    // out.
    EXPECT_TRUE(Eventually([&] { return this->Thread()->HasStopped(); }, 5000));
}

TYPED_TEST(RelayExposureThreadTest, AShutDownEndsAnExposureThatIsNeverReady)
{
    Script script;
    script.neverReady = true;
    this->SetScript(script);
    ASSERT_TRUE(this->StartOne());
    ASSERT_TRUE(Eventually([&] { return this->rig.model.Count("CameraState") > 0; }, kWaitMs));
    // No cancel comes first: stopping has to break off the polling by itself, and the single abort
    // counted below shows that the camera is not left exposing.
    this->Thread()->StopAndJoin();
    EXPECT_TRUE(this->Thread()->HasStopped());
    EXPECT_EQ(this->rig.model.Count("AbortExposure"), 1u);
    this->Thread()->StopAndJoin();   // idempotent
}

TYPED_TEST(RelayExposureThreadTest, AStartWhileBusyIsRefusedAndSendsNothing)
{
    // Parks the first exposure before its start call, which keeps the thread busy for as long as
    // the checks need.
    this->rig.model.Hold("Bin");
    ASSERT_TRUE(this->StartOne());
    ASSERT_TRUE(this->rig.model.WaitUntilHeld("Bin", kWaitMs));
    const auto opsBefore = this->rig.model.Ops();
    const float length = this->Thread()->GetLastExposureLength();
    // Every value differs from the fixture's details, and 3.0 from its 0.05 seconds, so a refused
    // start that still stored its length would show.
    VexaCore::VexaCameraExposureDetails other{0, 0, 8, 8, 2, 2};
    EXPECT_FALSE(this->rig.Start(&other, 3.0f));
    EXPECT_EQ(this->Thread()->GetExposureState(), State::Waiting);
    EXPECT_EQ(this->Thread()->GetLastExposureLength(), length);
    EXPECT_EQ(this->rig.model.Ops(), opsBefore);
    // The worker has to leave the wrapper before the fixture destroys the rig, as a delete waits
    // for it.
    this->rig.model.Release();
}

TYPED_TEST(RelayExposureThreadTest, OfTwoSimultaneousStartsExactlyOneIsTaken)
{
    // The winner stays parked in its first call, so the other start cannot be accepted merely
    // because the first exposure was already over.
    this->rig.model.Hold("Bin");
    // Both threads meet here, which brings their two starts as close together as possible.
    std::latch go(2);
    std::atomic<int> taken{0};
    auto starter = [&] {
        go.arrive_and_wait();
        taken += this->StartOne() ? 1 : 0;
    };
    std::thread a(starter);
    std::thread b(starter);
    a.join();
    b.join();
    EXPECT_EQ(taken.load(), 1);
    ASSERT_TRUE(this->rig.model.WaitUntilHeld("Bin", kWaitMs));
    this->rig.model.Release();
    ASSERT_TRUE(Eventually([&] { return this->Thread()->GetIsImageReady(); }, kWaitMs));
    // Counted after the image has arrived, so a second accepted exposure cannot hide behind the
    // return values.
    EXPECT_EQ(this->rig.model.Count("StartExposure"), 1u);
}

TYPED_TEST(RelayExposureThreadTest, AFailedCyclePublishesNothingAndTheNextStartClearsTheFailure)
{
    ASSERT_TRUE(this->ExposeOnce());
    // The pointers show whether the published pair was swapped, and the copied bytes whether its
    // contents were overwritten.
    const VexaCore::IImageBuffer* published = this->Thread()->GetImageBuffer();
    const VexaCore::IImageInfo* publishedInfo = this->Thread()->GetImageInfo();
    std::vector<unsigned char> first = this->PublishedBytes();
    const bool remote = this->rig.LastCapacity() >= 0;

    struct Row
    {
        const char* name;
        Script script;
        bool failAllocation;
        bool remoteOnly;
        bool legacyOnly;
    };
    // Applies one change to a default script, so each row names just what makes it fail.
    auto with = [](auto change) {
        Script script;
        change(script);
        return script;
    };
    // The sizes cover zero, negative and overflowing products: 46341 x 46341 is 2147488281, above
    // the largest 32-bit int, 2147483647. The count rows are off by one pixel each way, 9998 and
    // 10002 bytes where 10000 are due.
    const std::vector<Row> rows = {
        {"start answered 7", with([](Script& s) { s.startResult = 7; }), false, false, false},
        {"width 0", with([](Script& s) { s.width = 0; }), false, false, false},
        {"height -1", with([](Script& s) { s.height = -1; }), false, false, false},
        {"46341 x 46341", with([](Script& s) { s.width = s.height = 46341; }), false, false, false},
        // Larger than any image before, so the back buffer must allocate.
        {"no image buffer", with([](Script& s) {
             // 300 x 200 at two bytes a pixel needs 120000 bytes, against 10000 for the images so
             // far.
             s.width = 300;
             s.height = 200;
         }),
         true, false, false},
        {"null pixels", with([](Script& s) { s.nullPixels = true; }), false, false, true},
        {"count 0", with([](Script& s) { s.zeroCount = true; }), false, true, false},
        {"count size - 2", with([](Script& s) { s.countDelta = -2; }), false, true, false},
        {"count size + 2", with([](Script& s) { s.countDelta = 2; }), false, true, false},
    };
    for (const Row& row : rows) {
        // The byte count is checked for the remote rig and the null pixel pointer for the legacy
        // one, so each rig skips the other's rows.
        if ((row.remoteOnly && !remote) || (row.legacyOnly && remote))
            continue;
        SCOPED_TRACE(row.name);
        RecordingLog log;
        this->SetScript(row.script);
        VexaCore::ImageBufferAllocator::Probe probe;
        // Armed before the start, since the back buffer is allocated while the worker handles the
        // exposure.
        if (row.failAllocation)
            probe.FailNext(1);
        ExposureStateTrail trail(this->Thread());
        ASSERT_TRUE(this->StartOne());
        ASSERT_TRUE(trail.WaitForIdle(1, kWaitMs)) << trail.Describe();

        EXPECT_TRUE(this->Thread()->GetImageFailed());
        EXPECT_FALSE(this->Thread()->GetIsImageReady());
        EXPECT_EQ(this->Thread()->GetExposureState(), State::Idle);
        EXPECT_EQ(this->Thread()->GetImageBuffer(), published);
        EXPECT_EQ(this->Thread()->GetImageInfo(), publishedInfo);
        EXPECT_EQ(this->PublishedBytes(), first);
        EXPECT_TRUE(log.Contains("Relay exposure failed: "));

        // A good exposure follows each failure, so every row also proves recovery and the next one
        // begins without a failure flag.
        this->SetScript(Script{});
        ASSERT_TRUE(this->StartOne());
        EXPECT_FALSE(this->Thread()->GetImageFailed()) << "the accepted start clears it";
        ASSERT_TRUE(Eventually([&] { return this->Thread()->GetIsImageReady(); }, kWaitMs));
        // The good exposure published a new pair, which becomes the baseline for the next row.
        published = this->Thread()->GetImageBuffer();
        publishedInfo = this->Thread()->GetImageInfo();
        first = this->PublishedBytes();
    }
}

TYPED_TEST(RelayExposureThreadTest, WhileTheNextImageIsFilledTheFirstPairStaysPublished)
{
    ASSERT_TRUE(this->ExposeOnce());
    const VexaCore::IImageInfo* firstInfo = this->Thread()->GetImageInfo();
    const VexaCore::IImageBuffer* firstBuffer = this->Thread()->GetImageBuffer();
    const std::vector<unsigned char> first = this->PublishedBytes();

    // The new size differs from 100 x 50 in both directions, so a mix of old and new values would
    // be noticed.
    Script bigger;
    bigger.width = 64;
    bigger.height = 300;
    this->SetScript(bigger);
    // Fetching the pixels is the last operation of the cycle. The worker is parked there with the
    // new size already known, so an info published ahead of its pixels would be caught.
    this->rig.model.Hold("ImageBuffer");
    ExposureStateTrail trail(this->Thread());
    ASSERT_TRUE(this->StartOne());
    ASSERT_TRUE(this->rig.model.WaitUntilHeld("ImageBuffer", kWaitMs));
    EXPECT_EQ(this->Thread()->GetImageInfo(), firstInfo);
    EXPECT_EQ(this->Thread()->GetImageBuffer(), firstBuffer);
    // Read through the old pointer, to show that the published info itself is not being rewritten
    // for the new image.
    EXPECT_EQ(firstInfo->GetWidth(), 100);
    EXPECT_EQ(firstInfo->GetHeight(), 50);
    EXPECT_EQ(this->PublishedBytes(), first);

    this->rig.model.Release();
    ASSERT_TRUE(trail.WaitForIdle(1, kWaitMs));
    const VexaCore::IImageInfo* second = this->Thread()->GetImageInfo();
    // Both pointers change together: the new image comes in another info and another buffer, not
    // in the first ones refilled.
    EXPECT_NE(second, firstInfo);
    EXPECT_NE(this->Thread()->GetImageBuffer(), firstBuffer);
    EXPECT_EQ(second->GetWidth(), 64);
    EXPECT_EQ(second->GetHeight(), 300);
    EXPECT_EQ(this->Thread()->GetImageBuffer()->NmrBytes(), 64 * 300 * 2);
    // The 2 is this test's second exposure, after the one made by ExposeOnce.
    EXPECT_EQ(this->PublishedBytes(), this->rig.model.ExpectedImage(2, 64, 300));
}

TYPED_TEST(RelayExposureThreadTest, ADeleteDuringAHeldWrapperCallWaitsForItsRelease)
{
    // Parks the worker inside a wrapper call, the moment at which destroying the thread under it
    // would do harm.
    this->rig.model.Hold("StartExposure");
    ASSERT_TRUE(this->StartOne());
    ASSERT_TRUE(this->rig.model.WaitUntilHeld("StartExposure", kWaitMs));
    std::atomic<bool> deleted{false};
    // Shows that the deleter is running and about to call Reset. It need not be inside Reset yet:
    // the check below holds at any moment before the release.
    std::latch deleting(1);
    std::thread deleter([&] {
        deleting.count_down();
        this->rig.Reset();
        deleted = true;
    });
    deleting.wait();
    // The deleter cannot finish while the worker is inside the wrapper.
    EXPECT_FALSE(deleted.load());
    // Must come before the join, or the deleter would wait for the worker and this thread for the
    // deleter.
    this->rig.model.Release();
    deleter.join();
    EXPECT_TRUE(deleted.load());
}

// --- The legacy thread's own start

TEST(ExposureThreadUSB1Test, TheGenericStartIsRefusedAndItsOwnStartWorks)
{
    // Not a typed test, because refusing the generic start is particular to the legacy thread.
    USB1RelayRig rig;
    VexaCore::RelayExposureThread* thread = rig.Make();
    VexaCore::VexaCameraExposureDetails details{0, 0, 100, 50, 1, 1};
    rig.model.ClearOps();
    // The refusal must leave no trace: the thread stays Idle, nothing goes over the wire, and the
    // thread's own start below still produces an image.
    EXPECT_FALSE(thread->StartExposure(&details, 0.0f, false, false));
    EXPECT_EQ(thread->GetExposureState(), State::Idle);
    EXPECT_TRUE(rig.model.Ops().empty());

    ExposureStateTrail trail(thread);
    EXPECT_TRUE(rig.Start(&details, 0.0f));
    ASSERT_TRUE(trail.WaitForIdle(1, kWaitMs));
    EXPECT_TRUE(thread->GetIsImageReady());
}

}   // namespace
}   // namespace VexaTest
